// Costs of the clipboard history: an idle poll, adding to a full history holding large images, and the memory a
// captured full-HD image takes.
#include "clipboard/ClipboardManager.h"
#include "frame/SettingsManager.h"
#include "platform/linux/QtPasteboard.h"

#include "ClipboardWorld.h"

#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <unistd.h>

namespace {

using DataType = platform::Pasteboard::DataType;

using World = ClipboardWorld;

// A screen-sized picture that does not compress to nothing: a gradient with a band of noise.
QImage screenImage(quint32 seed) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = y % 100 < 10 ? random.generate() | 0xff000000u : qRgb(x / 8, y / 5, (x + y + seed) % 256);
    }
    return image;
}

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_PollWithoutChange(benchmark::State& state) {
    World world;
    world.manager.startMonitoring();
    world.pasteboard.copyText(QStringLiteral("seen"));
    world.manager.checkPasteboard();
    const int reads = world.pasteboard.contentReads;
    const int asks = world.workspace.asks;
    for (auto _ : state)
        world.manager.checkPasteboard();
    state.counters["content reads"] = world.pasteboard.contentReads - reads;
    state.counters["workspace asks"] = world.workspace.asks - asks;
}
BENCHMARK(BM_PollWithoutChange);

// The same over the X11 clipboard's counter: reading it is a member read, no round trip.
void BM_PollWithoutChangeQtPasteboard(benchmark::State& state) {
    platform::linux_::QtPasteboard pasteboard;
    FakeWorkspace workspace;
    FakeClock clock;
    MemoryUserDefaults defaults;
    SettingsManager settings(defaults);
    ClipboardManager manager(pasteboard, workspace, clock, settings);
    manager.startMonitoring();
    for (auto _ : state)
        manager.checkPasteboard();
    state.counters["workspace asks"] = workspace.asks;
}
BENCHMARK(BM_PollWithoutChangeQtPasteboard);

// A full history of 500 entries, 50 of them distinct full-HD images (pinned, so the trim keeps them), and one
// new entry that equals none of them. The new entry is taken out again between iterations, untimed.
void fillHistory(World& world) {
    world.settings.setMaxClipboardItems(500);
    for (int i = 0; i < 450; ++i)
        world.manager.addItem(ClipboardContent::fromText(QStringLiteral("entry number %1").arg(i)), std::nullopt);
    for (int i = 0; i < 50; ++i) {
        const ClipboardItem item = world.manager.addItem(ClipboardContent::fromImage(screenImage(i)), std::nullopt);
        world.manager.togglePin(item.id);
    }
}

void BM_AddTextToFullHistory(benchmark::State& state) {
    World world;
    fillHistory(world);
    int n = 0;
    for (auto _ : state) {
        const ClipboardContent content = ClipboardContent::fromText(QStringLiteral("new text %1").arg(n++));
        const ClipboardItem added = world.manager.addItem(content, QStringLiteral("Editor"));
        state.PauseTiming();
        world.manager.remove(added.id);
        world.manager.addItem(ClipboardContent::fromText(QStringLiteral("refill %1").arg(n)), std::nullopt);
        state.ResumeTiming();
    }
    state.counters["entries"] = world.manager.items().size();
}
BENCHMARK(BM_AddTextToFullHistory)->Unit(benchmark::kMicrosecond);

void BM_AddImageToFullHistory(benchmark::State& state) {
    World world;
    fillHistory(world);
    QImage image = screenImage(1000);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A distinct image each time: one pixel differs from the last.
        image.setPixel(n % 1920, 500, qRgb(n % 256, 7, 9));
        const QImage distinct = image.copy();
        ++n;
        const ClipboardContent content = ClipboardContent::fromImage(distinct);
        state.ResumeTiming();
        const ClipboardItem added = world.manager.addItem(content, QStringLiteral("Viewer"));
        state.PauseTiming();
        world.manager.remove(added.id);
        world.manager.addItem(ClipboardContent::fromText(QStringLiteral("refill %1").arg(n)), std::nullopt);
        state.ResumeTiming();
    }
    state.counters["entries"] = world.manager.items().size();
}
BENCHMARK(BM_AddImageToFullHistory)->Unit(benchmark::kMicrosecond);

// The growth of the resident set per captured full-HD image, read from the pasteboard as PNG or TIFF. The
// encoded copies are made before measuring; each capture is a distinct image and stays in the history.
void captureRss(benchmark::State& state, DataType type, const char* format) {
    World world;
    world.manager.startMonitoring();
    constexpr int captures = 8;
    QList<QByteArray> encoded;
    for (int i = 0; i < captures; ++i)
        encoded.append(encodedImage(screenImage(100 + i), format));
    double growth = 0;
    double largest = 0;
    int captured = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : std::as_const(encoded)) {
            FakePasteboard::Contents contents;
            contents.data.insert(type, bytes);
            world.pasteboard.copy(contents);
            const double before = residentMegabytes();
            world.manager.checkPasteboard();
            const double grown = residentMegabytes() - before;
            growth += grown;
            largest = std::max(largest, grown);
            ++captured;
        }
        state.PauseTiming();
        world.manager.clearAll();
        state.ResumeTiming();
    }
    state.counters["MB per capture"] = growth / captured;
    state.counters["largest MB"] = largest;
    state.counters["encoded MB"] = encoded.first().size() / (1024.0 * 1024.0);
}

void BM_CaptureImageRssPng(benchmark::State& state) {
    captureRss(state, DataType::PNG, "PNG");
}
BENCHMARK(BM_CaptureImageRssPng)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CaptureImageRssTiff(benchmark::State& state) {
    captureRss(state, DataType::TIFF, "TIFF");
}
BENCHMARK(BM_CaptureImageRssTiff)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
