// Drops of files onto the panel, from the drag's bytes to the shelf holding them.
//
// BM_DropOf1000Files*: reading the X11 formats, the intake's steps, and a shelf record (attributes and the desktop's
// icon) for every file; once as a file manager's URI list, once as a terminal's text of paths (every line checked
// for existence). Target: under 50 ms.
//
// BM_DropOnShelfTab/<files>/<existing>: a file manager's drop of 10,000 or 100,000 files (1: files that exist,
// 0: paths that do not) on the Shelf tab on screen, with the real clock, icons and event loop. Counters, in ms:
//   held      the drop itself: how long the drop event holds the main thread
//   answer    from the drop's end until an event queued then is handled: how soon the panel answers input
//   frame     from the drop's end until the tab has drawn a frame
//   stall     the longest time the event loop did not turn (a 1 ms heartbeat) until the shelf was complete
//   complete  from the drop's start until every record on the shelf has its size and icon
// The iteration time is `complete`. Targets: answer under 1 s for 10,000 files; for 100,000 the panel keeps
// answering (stall well under a second).
#include "clipboard/ClipboardManager.h"
#include "files/DownloadsManager.h"
#include "base/Lazy.h"
#include "base/NotificationCenter.h"
#include "files/FileActions.h"
#include "files/FileShelfManager.h"
#include "frame/QmlModule.h"
#include "notch/DropIntake.h"
#include "platform/linux/MimeDropData.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/ThemeFileIcons.h"

#include "ClipboardWorld.h"
#include "FakeWorkspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int smallDrop = 1000;
constexpr int largestDrop = 100000;

// The folder of dropped files, made once and kept for later runs: names with spaces and of many kinds, so the
// URLs carry percent-escapes and the icons differ.
QString dropFolder() {
    return QDir::tempPath() + QStringLiteral("/stowly-bench-drops-v1");
}

QString droppedFile(const QString& folder, int i) {
    static const QStringList kinds{"txt", "pdf", "png", "jpg", "odt", "zip", "mp3", "html", "cpp", "json"};
    return folder + QStringLiteral("/Dropped file %1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(kinds[i % 10]);
}

// The first `count` files of the folder, made when missing.
QStringList droppedFiles(int count) {
    const QString folder = dropFolder();
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = droppedFile(folder, i);
        if (!QFile::exists(path)) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("contents");
        }
        paths.append(path);
    }
    return paths;
}

// The same names in a folder that does not exist.
QStringList missingFiles(int count) {
    const QString folder = dropFolder() + QStringLiteral("-gone");
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths.append(droppedFile(folder, i));
    return paths;
}

QByteArray uriList(const QStringList& paths) {
    QByteArray list;
    for (const QString& path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    return list;
}

void runDrops(benchmark::State& state, const QMimeData& data) {
    const platform::linux_::ThemeFileIcons icons;
    ClipboardWorld world;
    qsizetype shelved = 0;
    for (auto _ : state) {
        FileShelfManager shelf(icons, world.clock);
        const platform::linux_::MimeDropData drop(&data);
        benchmark::DoNotOptimize(handleDrop(drop, shelf, world.manager));
        // What the shelf reads after the drop counts too.
        while (std::any_of(shelf.files().cbegin(), shelf.files().cend(),
                           [](const ShelfFile& file) { return file.icon.isNull(); }))
            world.clock.advance(0);
        shelved = shelf.files().size();
    }
    state.counters["files"] = double(shelved);
    if (shelved != smallDrop)
        state.SkipWithError("not every file reached the shelf");
}

void BM_DropOf1000FilesAsUriList(benchmark::State& state) {
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList(droppedFiles(smallDrop)));
    runDrops(state, data);
}
BENCHMARK(BM_DropOf1000FilesAsUriList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DropOf1000FilesAsTextLines(benchmark::State& state) {
    QMimeData data;
    data.setData(QStringLiteral("text/plain;charset=utf-8"), droppedFiles(smallDrop).join(QLatin1Char('\n')).toUtf8());
    runDrops(state, data);
}
BENCHMARK(BM_DropOf1000FilesAsTextLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Shelf tab in a window of the panel's size, over a shelf on the real clock and the desktop's icons.
struct ShelfTab {
    platform::linux_::QtClock clock;
    platform::linux_::ThemeFileIcons icons;
    FileShelfManager shelf{icons, clock};
    ClipboardWorld clipboard;
    FakeWorkspace workspace;
    FileActions fileActions{workspace};
    Lazy<DownloadsManager> downloads{[] { return nullptr; }};
    NotificationCenter center;
    QQuickView view;

    ShelfTab() {
        registerStowlyQmlModule();
        view.setInitialProperties({{QStringLiteral("shelf"), QVariant::fromValue<QObject*>(&shelf)},
                                   {QStringLiteral("downloads"), QVariant::fromValue<QObject*>(&downloads)},
                                   {QStringLiteral("fileActions"), QVariant::fromValue<QObject*>(&fileActions)},
                                   {QStringLiteral("notificationCenter"), QVariant::fromValue<QObject*>(&center)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(380, 420);
        view.setSource(QUrl(QStringLiteral("qrc:/Stowly/FileShelfView.qml")));
        view.show();
    }

    bool complete() const {
        return std::all_of(shelf.files().cbegin(), shelf.files().cend(),
                           [](const ShelfFile& file) { return !file.icon.isNull(); });
    }
};

// Runs the event loop until `done` holds, turning it at least once.
template <typename Done> void spinUntil(Done done) {
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (!done());
}

void BM_DropOnShelfTab(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool existing = state.range(1) != 0;
    static ShelfTab tab;
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList(existing ? droppedFiles(count) : missingFiles(count)));

    std::vector<double> held, answer, frame, stall, complete;
    qsizetype shelved = 0;
    for (auto _ : state) {
        tab.shelf.clearAll();
        spinUntil([] { return true; });

        bool framed = false;
        const QMetaObject::Connection swapped =
            QObject::connect(&tab.view, &QQuickWindow::frameSwapped, [&framed] { framed = true; });
        QElapsedTimer clock;
        clock.start();
        const platform::linux_::MimeDropData drop(&data);
        handleDrop(drop, tab.shelf, tab.clipboard.manager);
        const double dropped = double(clock.nsecsElapsed()) / 1e6;
        held.push_back(dropped);

        bool answered = false;
        QTimer::singleShot(0, [&] {
            answered = true;
            answer.push_back(double(clock.nsecsElapsed()) / 1e6 - dropped);
        });
        double longest = 0;
        double lastBeat = double(clock.nsecsElapsed()) / 1e6;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            longest = std::max(longest, now - lastBeat);
            lastBeat = now;
        });
        heartbeat.start();
        tab.view.update();
        spinUntil([&] {
            if (framed && frame.size() < held.size())
                frame.push_back(double(clock.nsecsElapsed()) / 1e6 - dropped);
            return answered && framed && tab.complete();
        });
        const double done = double(clock.nsecsElapsed()) / 1e6;
        heartbeat.stop();
        QObject::disconnect(swapped);
        stall.push_back(longest);
        complete.push_back(done);
        state.SetIterationTime(done / 1000);
        shelved = tab.shelf.files().size();
    }
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["held"] = middle(held);
    state.counters["answer"] = middle(answer);
    state.counters["frame"] = middle(frame);
    state.counters["stall"] = middle(stall);
    state.counters["complete"] = middle(complete);
    state.counters["files"] = double(shelved);
    if (existing && shelved != count)
        state.SkipWithError("not every file reached the shelf");
}
BENCHMARK(BM_DropOnShelfTab)
    ->ArgNames({"files", "existing"})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({largestDrop, 1})
    ->Args({largestDrop, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
