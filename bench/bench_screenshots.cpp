// Costs of the screenshot list at start-up: listing a folder of 200 4K screenshots and reading the newest 50 on the
// list's own threads; the time one thumbnail takes, of a 4K screenshot and of a flat 5600x5600 picture; and the
// memory each listed screenshot keeps.
#include "files/ScreenshotManager.h"
#include "platform/linux/InotifyFolderWatcher.h"

#include "FakeClock.h"
#include "FakePasteboard.h"
#include "FakeScreenshotPreferences.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int folderSize = 200;

// A 4K desktop: a smooth wallpaper, flat windows with lines of "text", and a photo with fine detail, so the PNG
// holds what real screenshots hold and does not compress to nothing.
QImage desktop(quint32 seed) {
    QImage image(3840, 2160, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 16 + seed) % 256, y / 9, (x + y) / 24 % 256);
    }
    QPainter painter(&image);
    for (int w = 0; w < 4; ++w) {
        const QRect window(200 + w * 700, 150 + w * 260, 1800, 1200);
        painter.fillRect(window, QColor(240 - w * 20, 240 - w * 10, 245));
        painter.fillRect(QRect(window.topLeft(), QSize(window.width(), 60)), QColor(50, 50, 60));
        for (int row = 0; row < 40; ++row)
            painter.fillRect(
                QRect(window.left() + 40, window.top() + 100 + row * 26, 200 + int(random.bounded(1400)), 14),
                QColor(90, 90, 100));
    }
    const QRect photo(2400, 1200, 1200, 800);
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = photo.left(); x <= photo.right(); ++x)
            line[x] = qRgb((x + int(random.bounded(40))) % 256, (y + int(random.bounded(40))) % 256, 120);
    }
    return image;
}

// The folder is made once and kept for later runs: encoding 200 4K PNGs takes a while.
QString screenshotFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/stowly-bench-screenshots-v1");
    QDir().mkpath(folder);
    QList<int> missing;
    for (int i = 0; i < folderSize; ++i) {
        if (!QFile::exists(folder + QStringLiteral("/Screenshot %1.png").arg(i, 3, 10, QLatin1Char('0'))))
            missing.append(i);
    }
    QtConcurrent::blockingMap(missing, [&folder](int i) {
        const QString path = folder + QStringLiteral("/Screenshot %1.png").arg(i, 3, 10, QLatin1Char('0'));
        desktop(quint32(i)).save(path + QStringLiteral(".part"), "PNG");
        QFile::rename(path + QStringLiteral(".part"), path);
    });
    return folder;
}

// A flat picture of 5600x5600: 120 KB of file, 125 MB once decoded whole.
QString flatPicture() {
    const QString path = QDir::tempPath() + QStringLiteral("/stowly-bench-flat-5600.png");
    if (!QFile::exists(path)) {
        QImage image(5600, 5600, QImage::Format_RGB32);
        image.fill(QColor(58, 110, 165));
        image.save(path + QStringLiteral(".part"), "PNG");
        QFile::rename(path + QStringLiteral(".part"), path);
    }
    return path;
}

// Makes a list over the folder and waits until it has read its pictures.
std::unique_ptr<ScreenshotManager> listed(platform::FolderWatcher& watcher, FakeScreenshotPreferences& preferences,
                                          FakePasteboard& pasteboard, FakeClock& clock) {
    auto manager = std::make_unique<ScreenshotManager>(watcher, preferences, pasteboard, clock);
    if (!QTest::qWaitFor([&manager] { return !manager->isReading(); }, 600000))
        std::fputs("bench_screenshots: the list did not finish reading\n", stderr);
    return manager;
}

// The resident set once the allocator has handed back what it keeps cached from freed memory: the decoded 4K
// pictures are freed at once, and only what stays in use is counted.
double residentKilobytes() {
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// The growth of the resident set per listed screenshot, with every list kept alive: what stays is thumbnails.
// It runs first, before other benchmarks leave freed memory behind whose return would be counted against it.
// Without the allocator's trim the figure moves by megabytes either way with what freed memory it keeps cached.
void BM_ResidentPerListedScreenshot(benchmark::State& state) {
    const QString folder = screenshotFolder();
    platform::linux_::InotifyFolderWatcher watcher;
    FakeScreenshotPreferences preferences(folder);
    FakePasteboard pasteboard;
    FakeClock clock;
    // A first list loads the image reader and starts the threads, which are paid once per process; the memory of
    // its decoding settles only by the next one, so the count starts after it.
    std::vector<std::unique_ptr<ScreenshotManager>> kept;
    kept.push_back(listed(watcher, preferences, pasteboard, clock));
    const double before = residentKilobytes();
    qsizetype count = 0;
    for (auto _ : state) {
        kept.push_back(listed(watcher, preferences, pasteboard, clock));
        count += kept.back()->items().size();
    }
    state.counters["KB per screenshot"] = (residentKilobytes() - before) / double(count);
    state.counters["thumbnail KB"] = ScreenshotManager::thumbnailSide * ScreenshotManager::thumbnailSide * 4 / 1024.0;
}
BENCHMARK(BM_ResidentPerListedScreenshot)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// From creating the list until its newest 50 are in, read on the list's own threads.
void BM_ListFolderOf200(benchmark::State& state) {
    const QString folder = screenshotFolder();
    platform::linux_::InotifyFolderWatcher watcher;
    FakeScreenshotPreferences preferences(folder);
    FakePasteboard pasteboard;
    FakeClock clock;
    qsizetype count = 0;
    for (auto _ : state) {
        const std::unique_ptr<ScreenshotManager> manager = listed(watcher, preferences, pasteboard, clock);
        count = manager->items().size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["listed"] = double(count);
}
BENCHMARK(BM_ListFolderOf200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One thumbnail, read on the calling thread: of a 4K screenshot (argument 0) and of a flat 5600x5600 picture (1).
void BM_ReadThumbnail(benchmark::State& state) {
    const QString path =
        state.range(0) == 0 ? screenshotFolder() + QStringLiteral("/Screenshot 000.png") : flatPicture();
    for (auto _ : state) {
        const std::optional<QImage> thumbnail = ScreenshotManager::readThumbnail(path);
        if (!thumbnail)
            state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail);
    }
}
BENCHMARK(BM_ReadThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
