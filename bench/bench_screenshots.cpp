// Costs of the screenshot list at start-up: listing a folder of 200 4K screenshots and reading the newest 50 on the
// list's own threads; the time one thumbnail takes, of a 4K screenshot and of a flat 5600x5600 picture; the
// memory each listed screenshot keeps; and the memory of thousands of screenshots arriving at once.
#include "files/ScreenshotManager.h"
#include "files/ScreenshotThumbnails.h"
#include "platform/linux/InotifyFolderWatcher.h"

#include "FakeClock.h"
#include "FakeFolderWatcher.h"
#include "FakePasteboard.h"
#include "FakeScreenshotPreferences.h"
#include "Resident.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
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
    return residentMegabytes() * 1024.0;
}

// The growth of the resident set per listed screenshot, with every list kept alive: the list keeps no pixels.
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
}
BENCHMARK(BM_ResidentPerListedScreenshot)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of the whole process, every thread, in milliseconds.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// From creating the list until its newest 50 are in, read on the list's own threads: as at a first start, with
// the desktop's thumbnail cache empty (argument 0), and as at every later start, with the cache that an earlier
// start filled (1). "CPU ms" is the CPU time of every thread of the process per start.
void BM_ListFolderOf200(benchmark::State& state) {
    const QString folder = screenshotFolder();
    const bool warm = state.range(0) == 1;
    const QString thumbnails = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails");
    platform::linux_::InotifyFolderWatcher watcher;
    FakeScreenshotPreferences preferences(folder);
    FakePasteboard pasteboard;
    FakeClock clock;
    if (warm)
        listed(watcher, preferences, pasteboard, clock);
    qsizetype count = 0;
    double cpu = 0;
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            QDir(thumbnails).removeRecursively();
            state.ResumeTiming();
        }
        const double before = processCpuMs();
        const std::unique_ptr<ScreenshotManager> manager = listed(watcher, preferences, pasteboard, clock);
        cpu += processCpuMs() - before;
        count = manager->items().size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["listed"] = double(count);
    state.counters["CPU ms"] = cpu / double(state.iterations());
}
BENCHMARK(BM_ListFolderOf200)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One thumbnail, read on the calling thread: of a 4K screenshot (argument 0) and of a flat 5600x5600 picture (1).
void BM_ReadThumbnail(benchmark::State& state) {
    const QString path =
        state.range(0) == 0 ? screenshotFolder() + QStringLiteral("/Screenshot 000.png") : flatPicture();
    for (auto _ : state) {
        const std::optional<QImage> thumbnail = ScreenshotThumbnails::read(path, 200);
        if (!thumbnail)
            state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail);
    }
}
BENCHMARK(BM_ReadThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A small screenshot: a window with lines of "text" on a gradient, and a noisy corner, so it compresses as real
// ones do. Four variants, every arriving file a hard link to one of them.
QString arrivalSource(QSize size, int variant) {
    const QString dir = QDir::tempPath() + QStringLiteral("/stowly-bench-arrivals-v1");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(variant);
    if (QFile::exists(path))
        return path;
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random{quint32(variant)};
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255 / size.width() + variant * 40) % 256, y * 255 / size.height(), 140);
    }
    QPainter painter(&image);
    const QRect window(size.width() / 8, size.height() / 8, size.width() * 3 / 4, size.height() * 3 / 4);
    painter.fillRect(window, QColor(240, 240, 245));
    for (int row = 0; row < window.height() / 12; ++row)
        painter.fillRect(QRect(window.left() + 8, window.top() + 8 + row * 12,
                               int(random.bounded(std::max(1, window.width() - 16))), 5),
                         QColor(90, 90, 100));
    for (int y = size.height() * 3 / 4; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = size.width() * 3 / 4; x < size.width(); ++x)
            line[x] = qRgb(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)));
    }
    painter.end();
    image.save(path + QStringLiteral(".part"), "PNG");
    QFile::rename(path + QStringLiteral(".part"), path);
    return path;
}

// Screenshots arriving by the thousand while the list runs (a folder synced or restored): `count` files (hard links
// to four small pictures of 800x500, or of 64x64) appear in the watched folder at once; one folder event, the half
// second, and every read done. The growth of the resident set over the list at rest before they came; the Shots
// tab is never shown.
void BM_ArrivingScreenshots(benchmark::State& state) {
    const int count = int(state.range(0));
    const QSize size = state.range(1) == 0 ? QSize(800, 500) : QSize(64, 64);
    QStringList sources;
    for (int variant = 0; variant < 4; ++variant)
        sources.append(arrivalSource(size, variant));
    double above = 0;
    double peak = 0;
    qsizetype listed = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        FakeFolderWatcher watcher;
        FakeScreenshotPreferences preferences(folder.path());
        FakePasteboard pasteboard;
        FakeClock clock(QDateTime::currentDateTimeUtc());
        auto manager = std::make_unique<ScreenshotManager>(watcher, preferences, pasteboard, clock);
        if (!QTest::qWaitFor([&manager] { return !manager->isReading(); }, 60000))
            state.SkipWithError("the empty folder was not listed");
        QTest::qWait(200);
        const double idle = residentMegabytes();
        for (int i = 0; i < count; ++i) {
            const QString name = folder.filePath(QStringLiteral("Screenshot %1.png").arg(i, 5, 10, QLatin1Char('0')));
            if (::link(QFile::encodeName(sources[i % 4]).constData(), QFile::encodeName(name).constData()) != 0)
                QFile::copy(sources[i % 4], name);
        }
        watcher.fire(folder.path());
        // The folder is listed off the main thread; the half second runs from when the listing is in.
        while (manager->isReading()) {
            QTest::qWait(20);
            peak = std::max(peak, residentMegabytes() - idle);
        }
        clock.advance(ScreenshotManager::addDelay);
        while (manager->isReading()) {
            QTest::qWait(50);
            peak = std::max(peak, residentMegabytes() - idle);
        }
        QTest::qWait(200);
        above = residentMegabytes() - idle;
        peak = std::max(peak, above);
        listed = manager->items().size();
    }
    state.counters["listed"] = double(listed);
    state.counters["RSS MB above idle"] = above;
    state.counters["peak MB above idle"] = peak;
}
BENCHMARK(BM_ArrivingScreenshots)
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({5000, 1})
    ->Args({20000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Thumbnails made here go to a cache of the benchmark's own, never the user's.
    QTemporaryDir cache;
    if (qEnvironmentVariableIsEmpty("STOWLY_BENCH_KEEP_CACHE"))
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
