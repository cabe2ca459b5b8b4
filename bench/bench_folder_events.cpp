// Big folders that keep changing, on the real folder watch, folder listing and clock, with the Shelf tab showing
// Downloads and the Shots tab's grid following the screenshot list: a writer thread puts a new file into each folder
// every 0.2 s for 10 s, while the main thread runs its event loop. What the user waits for: how long the main thread
// is kept from answering (its longest turn), and how long after a file is written its tile is in the list.
//
// Arguments: the entries of the Downloads folder and the screenshots of the screenshot folder (made once under the
// temporary folder and kept for later runs; each new run starts by taking out what an earlier one added).
//
// Counters: "longest_turn_ms" the longest run of the event loop without a pause, "turns_over_50ms" how many were
// longer than 50 ms, "main_cpu_s" the main thread's CPU time over the 10 s, "downloads_listed_max_ms" and
// "shots_listed_max_ms" the longest time from a file written to its tile listed (the screenshot list's own
// half-second delay included), "missing" files never listed within 3 s after the last write.
#include "base/Lazy.h"
#include "files/DownloadsManager.h"
#include "files/FileShelfManager.h"
#include "files/FileShelfViewModel.h"
#include "files/ScreenshotListModel.h"
#include "files/ScreenshotManager.h"
#include "files/ShelfFileListModel.h"
#include "files/ThumbnailCache.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/PosixFolderContents.h"
#include "platform/linux/QtClock.h"

#include "FakeFileIcons.h"
#include "FakePasteboard.h"
#include "FakeScreenshotPreferences.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int writes = 50;
constexpr int writeIntervalMs = 200;
constexpr int patienceMs = 3000;

QByteArray tinyPng() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes, qint64 modifiedSeconds) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (!bytes.isEmpty() && ::write(fd, bytes.constData(), size_t(bytes.size())) < 0) {
        ::close(fd);
        return;
    }
    if (modifiedSeconds > 0) {
        const timespec when = {time_t(modifiedSeconds), 0};
        const timespec times[2] = {when, when};
        ::futimens(fd, times);
    }
    ::close(fd);
}

// A folder of `count` entries named by `name`, made once; what earlier runs added ("new ...") is taken out.
QString folderOf(const QString& kind, int count, const std::function<QString(int)>& name, const QByteArray& bytes) {
    const QString folder = QDir::tempPath() + QStringLiteral("/stowly-bench-events-%1-%2").arg(kind).arg(count);
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    for (const QString& added : dir.entryList({QStringLiteral("*new *")}, QDir::Files))
        dir.remove(added);
    const QString done = folder + QStringLiteral("/.complete");
    if (QFile::exists(done))
        return folder;
    for (int i = 0; i < count; ++i)
        writeFile(folder + QLatin1Char('/') + name(i), bytes, 1'700'000'000 + i);
    writeFile(done, {}, 0);
    return folder;
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool listsDownload(const ShelfFileListModel& tiles, const QString& name) {
    const QList<ShelfFile>& files = tiles.files();
    return std::any_of(files.begin(), files.end(), [&name](const ShelfFile& file) { return file.name == name; });
}

bool listsShot(const ScreenshotListModel& tiles, const QString& name) {
    const QList<ScreenshotItem>& items = tiles.rows();
    return std::any_of(items.begin(), items.end(),
                       [&name](const ScreenshotItem& item) { return item.url.fileName() == name; });
}

void BM_BigFoldersChanging(benchmark::State& state) {
    const int downloadsCount = int(state.range(0));
    const int shotsCount = int(state.range(1));
    const QByteArray png = tinyPng();
    const QString downloadsFolder = folderOf(
        QStringLiteral("downloads"), downloadsCount,
        [](int i) { return QStringLiteral("download %1.zip").arg(i, 7, 10, QLatin1Char('0')); }, QByteArray());
    const QString shotsFolder = folderOf(
        QStringLiteral("shots"), shotsCount,
        [](int i) { return QStringLiteral("Screenshot %1.png").arg(i, 7, 10, QLatin1Char('0')); }, png);
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));

    for (auto _ : state) {
        platform::linux_::InotifyFolderWatcher watcher;
        platform::linux_::PosixFolderContents contents;
        platform::linux_::QtClock clock;
        FakeFileIcons icons;
        FakePasteboard pasteboard;
        FakeScreenshotPreferences preferences(shotsFolder);
        FileShelfManager shelf(icons, clock);
        Lazy<DownloadsManager> downloads(
            [&] { return new DownloadsManager(contents, watcher, icons, downloadsFolder); });
        FileShelfViewModel shelfTab;
        shelfTab.setShelf(&shelf);
        shelfTab.setDownloads(&downloads);
        ScreenshotManager shots(watcher, preferences, pasteboard, clock);
        ScreenshotListModel shotsTab;
        shotsTab.setManager(&shots);

        // Start-up: the screenshot list's first listing, and the Downloads list made by the Shelf tab.
        QElapsedTimer startup;
        startup.start();
        shelfTab.selectSource(FileShelfViewModel::Source::downloads);
        const double startupBlockMs = double(startup.nsecsElapsed()) / 1e6;
        QDeadlineTimer ready(60'000);
        while ((shots.isReading() || shotsTab.rowCount() < std::min(shotsCount, ScreenshotManager::listingLimit) ||
                shelfTab.files()->rowCount() < std::min(downloadsCount, DownloadsManager::listingLimit)) &&
               !ready.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double readyMs = double(startup.nsecsElapsed()) / 1e6;

        // The writer: one new file in each folder every 0.2 s, its time of writing kept.
        std::vector<qint64> writtenAt(writes, -1);
        std::mutex writtenLock;
        QElapsedTimer clockOfRun;
        clockOfRun.start();
        std::atomic_bool stop = false;
        std::thread writer([&] {
            for (int i = 0; i < writes && !stop; ++i) {
                const qint64 due = qint64(i) * writeIntervalMs * 1'000'000;
                while (clockOfRun.nsecsElapsed() < due)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const qint64 now = clockOfRun.nsecsElapsed();
                writeFile(downloadsFolder + QStringLiteral("/download new %1.zip").arg(i), QByteArray("x"), 0);
                writeFile(shotsFolder + QStringLiteral("/Screenshot new %1.png").arg(i), png, 0);
                std::lock_guard lock(writtenLock);
                writtenAt[i] = now;
            }
        });

        std::vector<double> downloadsListed(writes, -1);
        std::vector<double> shotsListed(writes, -1);
        double longestTurnMs = 0;
        int turnsOver50 = 0;
        const double cpuBefore = threadCpuSeconds();
        const qint64 end = qint64(writes) * writeIntervalMs * 1'000'000 + qint64(patienceMs) * 1'000'000;
        int pendingDownloads = writes;
        int pendingShots = writes;
        while (clockOfRun.nsecsElapsed() < end && (pendingDownloads > 0 || pendingShots > 0)) {
            const qint64 before = clockOfRun.nsecsElapsed();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const qint64 after = clockOfRun.nsecsElapsed();
            const double turnMs = double(after - before) / 1e6;
            longestTurnMs = std::max(longestTurnMs, turnMs);
            if (turnMs > 50)
                ++turnsOver50;
            std::vector<qint64> written;
            {
                std::lock_guard lock(writtenLock);
                written = writtenAt;
            }
            for (int i = 0; i < writes; ++i) {
                if (written[i] < 0)
                    continue;
                if (downloadsListed[i] < 0 &&
                    listsDownload(*shelfTab.files(), QStringLiteral("download new %1.zip").arg(i))) {
                    downloadsListed[i] = double(after - written[i]) / 1e6;
                    --pendingDownloads;
                }
                if (shotsListed[i] < 0 && listsShot(shotsTab, QStringLiteral("Screenshot new %1.png").arg(i))) {
                    shotsListed[i] = double(after - written[i]) / 1e6;
                    --pendingShots;
                }
            }
            QThread::usleep(500);
        }
        const double cpu = threadCpuSeconds() - cpuBefore;
        stop = true;
        writer.join();

        const auto longest = [](const std::vector<double>& times) {
            return times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
        };
        state.SetIterationTime(double(clockOfRun.nsecsElapsed()) / 1e9);
        state.counters["downloads"] = downloadsCount;
        state.counters["screenshots"] = shotsCount;
        state.counters["startup_block_ms"] = startupBlockMs;
        state.counters["ready_ms"] = readyMs;
        state.counters["longest_turn_ms"] = longestTurnMs;
        state.counters["turns_over_50ms"] = turnsOver50;
        state.counters["main_cpu_s"] = cpu;
        state.counters["downloads_listed_max_ms"] = longest(downloadsListed);
        state.counters["shots_listed_max_ms"] = longest(shotsListed);
        state.counters["missing"] = pendingDownloads + pendingShots;
        shots.stopReading();
    }
}
BENCHMARK(BM_BigFoldersChanging)
    ->Args({5000, 1000})
    ->Args({100'000, 20'000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Waits until the list's top item is made of the file at `path` as it is now: the milliseconds since `since` when
// it is, their negative once patienceMs has passed without.
double waitForTopItem(const ScreenshotManager& shots, const QString& path, const QElapsedTimer& since) {
    const std::optional<ThumbnailCache::Stamp> stamp = ThumbnailCache::stampOf(path);
    QDeadlineTimer patience(patienceMs);
    while (!patience.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (shots.itemCount() > 0 && stamp && shots.items().first().thumbnail == *stamp)
            return double(since.nsecsElapsed()) / 1e6;
        QThread::usleep(500);
    }
    return -double(since.nsecsElapsed()) / 1e6;
}

// A screenshot written again under its name, over and over (a tool that saves under a fixed name), on the real
// watch and clock: in place (argument 0) or renamed over (1). Each iteration writes a new picture and waits until
// the list's top item is made of it. Counters: "followed" rewrites shown within 3 s, "median_ms" and "max_ms" from
// the write to the new item (the list's own half-second delay included).
void BM_ScreenshotWrittenAgain(benchmark::State& state) {
    const bool renamed = state.range(0) == 1;
    state.SetLabel(renamed ? "renamed over" : "in place");
    QTemporaryDir folder;
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    const QString path = folder.filePath(QStringLiteral("Screenshot.png"));
    const auto picture = [](int i) {
        QImage image(64 + i % 7, 40, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 37 % 360, 200, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    writeFile(path, picture(0), 0);
    platform::linux_::InotifyFolderWatcher watcher;
    platform::linux_::QtClock clock;
    FakePasteboard pasteboard;
    FakeScreenshotPreferences preferences(folder.path());
    ScreenshotManager shots(watcher, preferences, pasteboard, clock);
    QDeadlineTimer ready(5000);
    while (shots.itemCount() < 1 && !ready.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        ++round;
        QElapsedTimer since;
        since.start();
        if (renamed) {
            const QString scratch = folder.filePath(QStringLiteral(".scratch"));
            writeFile(scratch, picture(round), 0);
            ::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData());
        } else {
            writeFile(path, picture(round), 0);
        }
        const double ms = waitForTopItem(shots, path, since);
        if (ms >= 0)
            times.push_back(ms);
        state.SetIterationTime(std::abs(ms) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    state.counters["followed"] = double(times.size());
    state.counters["rewrites"] = round;
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
    state.counters["items"] = shots.itemCount();
    shots.stopReading();
}
BENCHMARK(BM_ScreenshotWrittenAgain)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The ways a screenshot may be written again besides one write at a time, on the real watch and clock: 100 writes in
// place in a burst (argument 0), 100 renamed over it in a burst (1), a slow writer filling it in four writes over a
// second (2), a truncation, a pause, then the write (3), and a write of a picture of the same size (4). Each
// iteration waits until the list's top item is made of the file's last picture. Counters: "followed" iterations
// whose last picture was shown within 3 s of the last write, "median_ms" and "max_ms" from the last write to the new
// item, "items" the list's size at the end (1: each older tile made way).
void BM_ScreenshotRewriteKinds(benchmark::State& state) {
    const int kind = int(state.range(0));
    static const char* const labels[] = {"100 in place", "100 renamed over", "slow writer", "truncated, then written",
                                         "same size"};
    state.SetLabel(labels[kind]);
    QTemporaryDir folder;
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    const QString path = folder.filePath(QStringLiteral("Screenshot.png"));
    // Pictures of one size whose files differ only in their content when `sameSize` holds.
    const auto picture = [](int i, bool sameSize) {
        QImage image(sameSize ? 64 : 64 + i % 7, 40, QImage::Format_RGB32);
        image.fill(sameSize ? QColor(i % 256, 100, 100) : QColor::fromHsv(i * 37 % 360, 200, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    writeFile(path, picture(0, kind == 4), 0);
    platform::linux_::InotifyFolderWatcher watcher;
    platform::linux_::QtClock clock;
    FakePasteboard pasteboard;
    FakeScreenshotPreferences preferences(folder.path());
    ScreenshotManager shots(watcher, preferences, pasteboard, clock);
    const auto turnFor = [](int ms) {
        QDeadlineTimer until(ms);
        while (!until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    QDeadlineTimer ready(5000);
    while (shots.itemCount() < 1 && !ready.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        switch (kind) {
        case 0:
        case 1:
            for (int i = 0; i < 100; ++i) {
                ++round;
                if (kind == 1) {
                    const QString scratch = folder.filePath(QStringLiteral(".scratch"));
                    writeFile(scratch, picture(round, false), 0);
                    ::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData());
                } else {
                    writeFile(path, picture(round, false), 0);
                }
                // The event loop turns now and then, as a busy main thread would.
                if (i % 10 == 0)
                    QCoreApplication::processEvents();
            }
            break;
        case 2: {
            const QByteArray bytes = picture(++round, false);
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            const qsizetype part = bytes.size() / 4 + 1;
            for (qsizetype at = 0; at < bytes.size(); at += part) {
                if (::write(fd, bytes.constData() + at, size_t(std::min(part, bytes.size() - at))) < 0)
                    break;
                turnFor(300);
            }
            ::close(fd);
            break;
        }
        case 3:
            ::truncate(QFile::encodeName(path).constData(), 0);
            turnFor(700);
            writeFile(path, picture(++round, false), 0);
            break;
        default:
            writeFile(path, picture(++round, true), 0);
            break;
        }
        since.start();
        const double ms = waitForTopItem(shots, path, since);
        if (ms >= 0)
            times.push_back(ms);
        state.SetIterationTime(std::abs(ms) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    state.counters["followed"] = double(times.size());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
    state.counters["items"] = shots.itemCount();
    shots.stopReading();
}
BENCHMARK(BM_ScreenshotRewriteKinds)->DenseRange(0, 4)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Ten times the folders (a million entries made on disk the first time): only when asked for.
    if (qEnvironmentVariableIsSet("STOWLY_BENCH_TENFOLD")) {
        BENCHMARK(BM_BigFoldersChanging)
            ->Args({1'000'000, 200'000})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
