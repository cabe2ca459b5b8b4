// Scrolling the Shots tab through thousands of screenshots, as a user would with a wheel: the time each frame
// takes on the panel's thread (layout, tiles built, drawn), and how long a tile shows no picture after it came on
// screen. The tab is the real ScreenshotsView over a real screenshot list of 5,000 or 20,000 arrived screenshots
// (hard links to four small pictures of 800x500), drawn by Qt Quick's software renderer in an offscreen window of
// the panel's size; one frame is drawn every 16.7 ms, and between frames the event loop runs as it would.
#include "files/FileActions.h"
#include "files/ScreenshotManager.h"
#include "frame/QmlModule.h"

#include "FakeClock.h"
#include "FakeFolderWatcher.h"
#include "FakePasteboard.h"
#include "FakeScreenshotPreferences.h"
#include "Median.h"
#include "PanelWorld.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <map>
#include <unistd.h>

namespace {

// Builds one 800x500 test picture per variant in a temp folder kept across runs, reusing it if it
// already exists. Seeding the generator with the variant makes each variant's bars the same on
// every run. The red channel is shifted by variant: at x=400, variant 1 gives (127+60)%256 = 187.
// Saving to ".part" and then renaming means a run that finds the final name never sees a
// half-written file.
QString source(int variant) {
    const QString dir = QDir::tempPath() + QStringLiteral("/stowly-bench-arrivals-v1");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/scroll-800x500-%1.png").arg(variant);
    if (QFile::exists(path))
        return path;
    QImage image(800, 500, QImage::Format_RGB32);
    QRandomGenerator random{quint32(variant)};
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 255 / 800 + variant * 60) % 256, y * 255 / 500, 140);
    }
    QPainter painter(&image);
    painter.fillRect(QRect(100, 60, 600, 380), QColor(240, 240, 245));
    for (int row = 0; row < 30; ++row)
        painter.fillRect(QRect(110, 70 + row * 12, int(random.bounded(560)), 5), QColor(90, 90, 100));
    painter.end();
    image.save(path + QStringLiteral(".part"), "PNG");
    QFile::rename(path + QStringLiteral(".part"), path);
    return path;
}

// Depth-first walk over the whole item tree. It keeps descending below a match, so nested
// "thumbnail" items are collected as well.
void collectThumbnails(QQuickItem* item, std::vector<QQuickItem*>& found) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == QLatin1String("thumbnail"))
            found.push_back(child);
        collectThumbnails(child, found);
    }
}

// Takes its own copy to sort, so the caller's order is kept. The index is floor(p*n), clamped to
// n-1. With 200 values, p=0.95 picks index 190, and p=1.0 gives 200, clamped to 199, which is the
// maximum. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void BM_ScrollShots(benchmark::State& state) {
    const int count = int(state.range(0));
    QStringList sources;
    for (int variant = 0; variant < 4; ++variant)
        sources.append(source(variant));
    std::vector<double> frames;
    std::vector<double> waits;
    int tiles = 0;
    int neverShown = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        FakeFolderWatcher watcher;
        FakeScreenshotPreferences preferences(folder.path());
        FakePasteboard pasteboard;
        FakeClock clock(QDateTime::currentDateTimeUtc());
        PanelWorld world(clock);
        ScreenshotManager manager(watcher, preferences, pasteboard, clock);
        // Names are zero-padded to five digits (e.g. "Screenshot 00042.png"), so name order
        // matches arrival order. Hard links avoid copying thousands of files; a plain copy is used
        // only when link() fails.
        for (int i = 0; i < count; ++i) {
            const QString name = folder.filePath(QStringLiteral("Screenshot %1.png").arg(i, 5, 10, QLatin1Char('0')));
            if (::link(QFile::encodeName(sources[i % 4]).constData(), QFile::encodeName(name).constData()) != 0)
                QFile::copy(sources[i % 4], name);
        }
        // Waits up to 60 s for the manager to finish its first read. Then the watcher is fired and
        // the fake clock is moved past addDelay, and a second wait of up to 600 s covers the read
        // that follows.
        if (!QTest::qWaitFor([&manager] { return !manager.isReading(); }, 60000))
            state.SkipWithError("not listed");
        watcher.fire(folder.path());
        clock.advance(ScreenshotManager::addDelay);
        if (!QTest::qWaitFor([&manager] { return !manager.isReading(); }, 600000))
            state.SkipWithError("not read");

        QQuickView view;
        view.setColor(Qt::black);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(380, 460);
        // Set before setSource, so the QML root has these objects when it is created.
        view.setInitialProperties({{QStringLiteral("manager"), QVariant::fromValue(&manager)},
                                   {QStringLiteral("panelState"), QVariant::fromValue(&world.state)},
                                   {QStringLiteral("fileActions"), QVariant::fromValue(&world.fileActions)}});
        view.setSource(QUrl(QStringLiteral("qrc:/Stowly/ScreenshotsView.qml")));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            state.SkipWithError("no window");
        QQuickItem* grid = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("shotGrid"));
        // Draws one untimed frame, so the first measured frame does not include the first layout.
        view.grabWindow();

        QElapsedTimer clockOn;
        clockOn.start();
        // `since` is the time in ms when the tile was first seen visible. The QPointer becomes
        // null once the item is destroyed, which is how removed tiles are found.
        struct Seen {
            QPointer<QQuickItem> item;
            double since;
            bool shown = false;
        };
        std::map<QQuickItem*, Seen> pending;
        // Three stretches: from the top, from the middle (a jump, as dragging the scroll bar does), and near the
        // end; 40 points a frame, a fast wheel.
        for (const double start : {0.0, 0.5, 0.9}) {
            // Starts at a fraction of the scrollable range: contentHeight 100000 with height 460
            // puts the middle stretch at 49770.
            const double top = start * (grid->property("contentHeight").toDouble() - grid->height());
            for (int frame = 0; frame < 500; ++frame) {
                // Deadline for this frame, 16.67 ms after it starts.
                const double due = clockOn.nsecsElapsed() / 1e6 + 1000.0 / 60.0;
                grid->setProperty("contentY", top + frame * 40.0);
                QElapsedTimer took;
                took.start();
                view.grabWindow();
                // grabWindow renders synchronously, so its duration covers layout, tile creation
                // and drawing for this frame.
                frames.push_back(took.nsecsElapsed() / 1e6);
                const double now = clockOn.nsecsElapsed() / 1e6;
                std::vector<QQuickItem*> shown;
                collectThumbnails(grid, shown);
                for (QQuickItem* item : shown) {
                    if (!item->isVisible())
                        continue;
                    auto found = pending.find(item);
                    // The map is keyed by the raw address, and a new item can reuse a destroyed
                    // item's address. An entry whose QPointer is null is stale, so it is replaced
                    // and counted as a new tile.
                    if (found == pending.end() || !found->second.item) {
                        if (found != pending.end())
                            pending.erase(found);
                        found = pending.emplace(item, Seen{item, now, false}).first;
                        ++tiles;
                    }
                }
                for (auto it = pending.begin(); it != pending.end();) {
                    Seen& seen = it->second;
                    if (!seen.item) {
                        // Gone; perhaps before its picture came.
                        neverShown += seen.shown ? 0 : 1;
                        it = pending.erase(it);
                        continue;
                    }
                    // The wait is only checked once per frame, so it is measured to frame
                    // resolution (about 17 ms).
                    if (!seen.shown && !seen.item->property("image").value<QImage>().isNull()) {
                        waits.push_back(now - seen.since);
                        seen.shown = true;
                    }
                    ++it;
                }
                // Sleeping through QTest::qWait keeps the event loop running, so picture loading
                // and timers still progress. A late frame still processes pending events once
                // before the next frame.
                const double left = due - clockOn.nsecsElapsed() / 1e6;
                if (left > 0)
                    QTest::qWait(int(left));
                else
                    QCoreApplication::processEvents();
            }
        }
    }
    // Collected over all three stretches at once, so each counter mixes top, middle and end
    // scrolling.
    state.counters["frame median ms"] = median(frames);
    state.counters["frame p95 ms"] = percentile(frames, 0.95);
    state.counters["picture wait median ms"] = median(waits);
    state.counters["picture wait p95 ms"] = percentile(waits, 0.95);
    state.counters["picture wait max ms"] = percentile(waits, 1.0);
    state.counters["tiles"] = tiles;
    state.counters["left unshown"] = neverShown;
}
BENCHMARK(BM_ScrollShots)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication exists to take effect. The cache points at a fresh temp
    // folder, so anything written under XDG_CACHE_HOME starts empty on every run.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QGuiApplication app(argc, argv);
    // Registered before any view loads the qrc QML that depends on it.
    registerStowlyQmlModule();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
