// Costs of the clipboard history: an idle poll, adding to a full history holding large images, the memory a
// captured full-HD image takes, and, on the real X11 clipboard, what other clients cost the main thread and
// whether copies made beside another reader are all kept.
#include "clipboard/ClipboardListModel.h"
#include "clipboard/ClipboardManager.h"
#include "base/SettingsManager.h"
#include "platform/linux/QtPasteboard.h"

#include "ClipboardPeers.h"
#include "ClipboardWorld.h"
#include "X11ClipboardWorld.h"
#include "Resident.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <malloc.h>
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
bool onX11(benchmark::State& state) {
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        return true;
    state.SkipWithError("needs the xcb platform: run it through scripts/bench");
    return false;
}

void BM_PollWithoutChangeQtPasteboard(benchmark::State& state) {
    if (!onX11(state))
        return;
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
    // Made and let go while the clock is stopped: only the addition is timed.
    std::optional<ClipboardContent> content;
    std::optional<ClipboardItem> added;
    for (auto _ : state) {
        state.PauseTiming();
        // A distinct image each time: one pixel differs from the last.
        image.setPixel(n % 1920, 500, qRgb(n % 256, 7, 9));
        ++n;
        content = ClipboardContent::fromImage(image.copy());
        state.ResumeTiming();
        added = world.manager.addItem(*content, QStringLiteral("Viewer"));
        state.PauseTiming();
        world.manager.remove(added->id);
        added.reset();
        content.reset();
        world.manager.addItem(ClipboardContent::fromText(QStringLiteral("refill %1").arg(n)), std::nullopt);
        // The removed image's memory is handed back on a worker; that is no part of the next addition.
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
    state.counters["entries"] = world.manager.items().size();
}
// Each new picture's fingerprint takes a TIFF encoding while the clock is stopped: a fixed count keeps the run short.
BENCHMARK(BM_AddImageToFullHistory)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Makes what a large capture decodes on a worker arrive, as the event loop would.
void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The resident set that captured full-HD images take while the history holds them, read from the pasteboard as
// PNG or TIFF. The encoded copies are made before measuring. Each round starts from a trimmed heap, captures
// distinct images, and measures with all of them held; "held MB" is what the entries keep of them (the bytes
// they were copied as), for comparison.
void captureRss(benchmark::State& state, DataType type, const char* format) {
    World world;
    world.manager.startMonitoring();
    constexpr int captures = 8;
    QList<QByteArray> encoded;
    for (int i = 0; i < captures; ++i)
        encoded.append(encodedImage(screenImage(100 + i), format));
    double growth = 0;
    double held = 0;
    int captured = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.manager.clearAll();
        malloc_trim(0);
        const double before = residentMegabytes();
        state.ResumeTiming();
        for (const QByteArray& bytes : std::as_const(encoded)) {
            FakePasteboard::Contents contents;
            contents.data.insert(type, bytes);
            world.pasteboard.copy(contents);
            world.manager.checkPasteboard();
            settle();
        }
        state.PauseTiming();
        growth += residentMegabytes() - before;
        for (const ClipboardItem& item : world.manager.items())
            held += double(item.content.imageData().size()) / (1024.0 * 1024.0);
        captured += int(world.manager.items().size());
        state.ResumeTiming();
    }
    state.counters["MB per capture"] = captured ? growth / captured : 0;
    state.counters["held MB per capture"] = captured ? held / captured : 0;
    state.counters["captured"] = double(captured) / double(state.iterations());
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

// `count` pictures made by `picture` (from 0 on), written as PNG files into `dir`; their paths in order.
template <typename MakePicture> QStringList writePngs(const QTemporaryDir& dir, int count, MakePicture picture) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths.append(dir.filePath(QStringLiteral("%1.png").arg(i)));
        ClipboardPeers::writeFile(paths.last(), encodedImage(picture(i), "PNG"));
    }
    return paths;
}

// 20 distinct full-HD noise PNGs copied with xclip 1.5 s apart while another client reads every target of
// every change: how many the history kept, and the main thread's longest block meanwhile.
void BM_CopiesBesideAnotherReaderX11(benchmark::State& state) {
    if (!onX11(state))
        return;
    QTemporaryDir dir;
    const QStringList pngs = writePngs(dir, 20, [](int i) { return noiseImage(1920, 1080, quint32(500 + i)); });
    double kept = 0;
    qint64 longest = 0;
    for (auto _ : state) {
        X11ClipboardWorld world;
        ClipboardPeers::Peer other(ClipboardPeers::reader);
        other.waitFor(QStringLiteral("ready"));
        ClipboardPeers::Heartbeat heartbeat;
        for (const QString& png : std::as_const(pngs)) {
            ClipboardPeers::xclipCopyFile(png, QStringLiteral("image/png"));
            QTest::qWait(1500);
        }
        QTest::qWait(3000);
        heartbeat.stop();
        kept += double(world.manager.items().size());
        longest = std::max(longest, heartbeat.longestGapMs());
    }
    state.counters["kept of 20"] = kept / double(state.iterations());
    state.counters["longest block ms"] = double(longest);
}
BENCHMARK(BM_CopiesBesideAnotherReaderX11)->Iterations(1)->Unit(benchmark::kSecond);

// 20 distinct full-HD PNGs copied with xclip one after the other, each captured before the next, with the Clip
// tab's list following the history and drawing each new row's thumbnail: the main thread's longest block.
void BM_ImageCaptureMainThreadX11(benchmark::State& state) {
    if (!onX11(state))
        return;
    constexpr int copies = 20;
    QTemporaryDir dir;
    const QStringList pngs = writePngs(dir, copies, [](int i) { return screenImage(quint32(700 + i)); });
    qint64 longest = 0;
    double kept = 0;
    for (auto _ : state) {
        X11ClipboardWorld world;
        ClipboardListModel list;
        list.setManager(&world.manager);
        // The view asks for the thumbnail of each row that appears.
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&list](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                list.data(list.index(row), ClipboardListModel::ThumbnailRole);
        });
        ClipboardPeers::Heartbeat heartbeat;
        for (int i = 0; i < copies; ++i) {
            ClipboardPeers::xclipCopyFile(pngs[i], QStringLiteral("image/png"));
            if (!QTest::qWaitFor([&] { return world.manager.items().size() == i + 1; }, 30000))
                state.SkipWithError("a copy was not captured");
        }
        heartbeat.stop();
        longest = std::max(longest, heartbeat.longestGapMs());
        kept += double(world.manager.items().size());
    }
    state.counters["kept of 20"] = kept / double(state.iterations());
    state.counters["longest block ms"] = double(longest);
    state.counters["PNG MB"] = QFile(pngs.first()).size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_ImageCaptureMainThreadX11)->Iterations(3)->Unit(benchmark::kSecond);

// A 100 MB text copied with xclip: the time until it is in the history and the main thread's longest block.
void BM_HugeTextX11(benchmark::State& state) {
    if (!onX11(state))
        return;
    QByteArray text(100 * 1024 * 1024, 'x');
    for (qsizetype i = 0; i < text.size(); i += 4099)
        text[i] = char('a' + i % 26);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.txt"));
    ClipboardPeers::writeFile(path, text);
    qint64 longest = 0;
    for (auto _ : state) {
        X11ClipboardWorld world;
        ClipboardPeers::Heartbeat heartbeat;
        ClipboardPeers::xclipCopyFile(path, QStringLiteral("UTF8_STRING"));
        const bool captured = QTest::qWaitFor([&] { return !world.manager.items().isEmpty(); }, 120000);
        heartbeat.stop();
        longest = std::max(longest, heartbeat.longestGapMs());
        if (!captured || world.manager.items()[0].content.text().size() != text.size())
            state.SkipWithError("the text was not captured whole");
    }
    state.counters["longest block ms"] = double(longest);
}
BENCHMARK(BM_HugeTextX11)->Iterations(1)->Unit(benchmark::kMillisecond);

// An owner that takes the clipboard and never answers, with the default request timing: the main thread's
// longest block until a later copy by xclip is in the history.
void BM_SilentOwnerX11(benchmark::State& state) {
    if (!onX11(state))
        return;
    qint64 longest = 0;
    for (auto _ : state) {
        X11ClipboardWorld world;
        ClipboardPeers::Heartbeat heartbeat;
        ClipboardPeers::Peer owner(ClipboardPeers::silentOwner);
        owner.waitFor(QStringLiteral("ready"));
        QTest::qWait(8000);
        ClipboardPeers::xclipCopy("after the silent owner", QStringLiteral("UTF8_STRING"));
        const bool captured = QTest::qWaitFor([&] { return !world.manager.items().isEmpty(); }, 120000);
        heartbeat.stop();
        longest = std::max(longest, heartbeat.longestGapMs());
        if (!captured)
            state.SkipWithError("the later copy was not captured");
    }
    state.counters["longest block ms"] = double(longest);
}
BENCHMARK(BM_SilentOwnerX11)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (const int status = ClipboardPeers::runClipboardPeer(argc, argv); status >= 0)
        return status;
    // The X11 benchmarks need the xcb platform (scripts/bench runs them in the private desktop); without a
    // display the others still run.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
