// The Downloads list's cost per folder event: a folder of 5,000 entries listed again in full, each entry dated and
// the newest 80 kept (on the list's own thread), then on the main thread the entries new since the last listing
// read (size and the desktop theme's icon) and the Shelf tab's grid brought up to date. The time is from the event
// to the list brought up to date; "main_cpu_ms" is the main thread's CPU time per event.
#include "files/DownloadsManager.h"
#include "base/Lazy.h"
#include "files/FileShelfManager.h"
#include "files/FileShelfViewModel.h"
#include "platform/linux/PosixFolderContents.h"
#include "platform/linux/ThemeFileIcons.h"

#include "FakeClock.h"
#include "FakeFileIcons.h"
#include "FakeFolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

constexpr int folderSize = 5000;

// Names of the kinds a Downloads folder holds, so the icon lookups meet several types.
const char* const extensions[] = {"pdf", "zip", "png", "txt", "iso", "mp3", "deb", "tar.gz", "jpg", "html"};

// Made once and kept for later runs; every entry has a modification time of its own.
QString downloadsFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/stowly-bench-downloads-v1");
    QDir().mkpath(folder);
    for (int i = 0; i < folderSize; ++i) {
        const QString path = folder + QStringLiteral("/download %1.%2")
                                          .arg(i, 4, 10, QLatin1Char('0'))
                                          .arg(QLatin1String(extensions[i % std::size(extensions)]));
        if (QFile::exists(path))
            continue;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(100 + i % 900, 'x'));
        file.close();
        const timespec when = {time_t(1'760'000'000 + i * 60), 0};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    return folder;
}

// One watch event with the list shown on the Shelf tab. Argument 1: the desktop theme's icons; 0: a plain
// picture, to tell the listing's share from the icons'.
void BM_RelistPerEvent(benchmark::State& state) {
    const QString folder = downloadsFolder();
    platform::linux_::PosixFolderContents contents;
    FakeFolderWatcher watcher;
    platform::linux_::ThemeFileIcons themeIcons;
    FakeFileIcons plainIcons;
    const platform::FileIcons& icons =
        state.range(0) ? static_cast<const platform::FileIcons&>(themeIcons) : plainIcons;
    FakeClock clock;
    FileShelfManager shelf(plainIcons, clock);
    DownloadsManager* made = nullptr;
    Lazy<DownloadsManager> downloads([&] { return made = new DownloadsManager(contents, watcher, icons, folder); });
    FileShelfViewModel tab;
    tab.setShelf(&shelf);
    tab.setDownloads(&downloads);
    tab.selectSource(FileShelfViewModel::Source::downloads);
    // Waits in the event loop, without polling, until the listings started are in.
    const auto settle = [&made] {
        while (made->isListing()) {
            QEventLoop loop;
            QObject::connect(made, &DownloadsManager::filesChanged, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };
    settle();
    timespec before{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    for (auto _ : state) {
        benchmark::DoNotOptimize(watcher.fire(folder));
        settle();
    }
    timespec after{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    state.counters["main_cpu_ms"] =
        (double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6) /
        double(state.iterations());
    state.counters["entries"] = folderSize;
    state.counters["listed"] = double(made->fileCount());
    state.counters["tiles"] = tab.files()->rowCount();
    delete made;
}
BENCHMARK(BM_RelistPerEvent)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
