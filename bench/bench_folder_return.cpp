// A screenshot folder that goes away and comes back, on the real folder watch and the real clock: how long after
// the folder is there again with a new screenshot the list shows it, and whether the list emptied while the folder
// was gone. Each iteration is one cycle; the descriptors and kernel watches the process holds are counted before
// the first cycle and after the last, so that a cycle that leaks shows as a growing count.
//
// Counters: "listed" cycles whose new screenshot was listed within `patience` (the rest never were), "median_ms"
// and "max_ms" from the folder's return to the screenshot listed (the list's own half-second delay included),
// "emptied" cycles in which the list emptied while the folder was gone, "inotify_fds_added" and "watches_added"
// (inotify descriptors and kernel watches) after the last cycle. Run as root, chmod 000 takes nothing away.
#include "files/ScreenshotManager.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/QtClock.h"

#include "FakePasteboard.h"
#include "FakeScreenshotPreferences.h"
#include "InotifyCount.h"
#include "Median.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

// A cycle not done in this long counts as never.
constexpr int patience = 3000;

enum Kind { deleted, replacedByFile, linkLoop, renamedAway, parentDeleted, linkToOther, unreadable };

const char* const kindNames[] = {"deleted",        "replaced by a file", "a link to itself", "renamed away",
                                 "parent deleted", "a link elsewhere",   "chmod 000"};

// Runs the event loop until `done` holds; false when it does not within `patience`.
template <typename Done> bool waitFor(Done done) {
    QDeadlineTimer deadline(patience);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void writeScreenshot(const QString& path) {
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
}

void BM_FolderComesBack(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    state.SetLabel(kindNames[kind]);
    QTemporaryDir root;
    const QString parent = root.filePath(QStringLiteral("Pictures"));
    const QString folder = parent + QStringLiteral("/Screenshots");
    const QString away = root.filePath(QStringLiteral("away"));
    const QString other = root.filePath(QStringLiteral("other"));
    QDir().mkpath(folder);
    writeScreenshot(folder + QStringLiteral("/Screenshot start.png"));

    platform::linux_::InotifyFolderWatcher watcher;
    platform::linux_::QtClock clock;
    FakeScreenshotPreferences preferences(folder);
    FakePasteboard pasteboard;
    ScreenshotManager manager(watcher, preferences, pasteboard, clock);
    waitFor([&] { return manager.itemCount() == 1; });

    const int fds = inotifyDescriptors();
    const int watches = inotifyWatches();
    std::vector<double> times;
    int emptied = 0;
    int cycle = 0;
    for (auto _ : state) {
        ++cycle;
        switch (kind) {
        case deleted:
        case replacedByFile:
        case linkLoop:
        case linkToOther:
            QFile::remove(folder);
            QDir(folder).removeRecursively();
            if (kind == replacedByFile) {
                QFile file(folder);
                file.open(QIODevice::WriteOnly);
            } else if (kind == linkLoop) {
                QFile::link(QStringLiteral("Screenshots"), folder);
            }
            break;
        case renamedAway:
            QDir(away).removeRecursively();
            QDir().rename(folder, away);
            break;
        case parentDeleted:
            QDir(parent).removeRecursively();
            break;
        case unreadable:
            QFile::setPermissions(folder, {});
            break;
        }
        if (waitFor([&] { return manager.itemCount() == 0; }))
            ++emptied;

        const QString name = QStringLiteral("Screenshot %1.png").arg(cycle);
        QElapsedTimer back;
        back.start();
        QString target = folder;
        if (kind == unreadable) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            QFile::remove(folder);
            if (kind == linkToOther) {
                QDir(other).removeRecursively();
                QDir().mkpath(other);
                QDir().mkpath(parent);
                QFile::link(other, folder);
                target = other;
            } else {
                QDir().mkpath(folder);
            }
        }
        writeScreenshot(target + QLatin1Char('/') + name);
        // A folder back from chmod 000 brings back the screenshots it held as well.
        const bool listed = waitFor([&] {
            const QList<ScreenshotItem>& items = manager.items();
            return std::any_of(items.begin(), items.end(),
                               [&name](const ScreenshotItem& item) { return item.url.fileName() == name; });
        });
        const double ms = double(back.nsecsElapsed()) / 1e6;
        if (listed)
            times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        // The folder as it was, for the next cycle: it holds only the screenshot just listed.
        if (kind == linkToOther) {
            QFile::remove(folder);
            QDir().mkpath(folder);
            waitFor([&] { return manager.itemCount() == 0; });
        }
    }
    state.counters["listed"] = double(times.size());
    state.counters["never"] = double(cycle - int(times.size()));
    state.counters["emptied"] = emptied;
    state.counters["median_ms"] = median(times);
    state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    state.counters["inotify_fds_added"] = inotifyDescriptors() - fds;
    state.counters["watches_added"] = inotifyWatches() - watches;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
BENCHMARK(BM_FolderComesBack)
    ->DenseRange(deleted, unreadable)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderComesBack)
    ->Arg(deleted)
    ->Arg(parentDeleted)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
