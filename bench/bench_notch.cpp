// The work of one frame of the notch pill's hover animation on the main thread: the eased value, the window's new
// frame and shape, the pill's outline and row, and drawing the window with the software renderer. The pill runs
// back and forth between rest and full hover, one 60 Hz frame per iteration.
#include "frame/QmlModule.h"
#include "notch/NotchWindow.h"

#include "FakeClock.h"
#include "FakeFrameClock.h"
#include "FakePointerMonitor.h"
#include "FakeScreens.h"
#include "PanelWorld.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

namespace {

void BM_NotchAnimationFrame(benchmark::State& state) {
    FakeClock clock;
    PanelWorld world{clock};
    FakeScreens screens;
    screens.builtIn = QRect(0, 0, 1440, 900);
    FakePointerMonitor pointer;
    FakeFrameClock frames;
    NotchWindow notch({screens, pointer, frames}, notchWindowView(), world.state, world.center, {});
    auto* window = qobject_cast<QQuickWindow*>(notch.window());
    QCoreApplication::processEvents();
    qreal target = 1;
    for (auto _ : state) {
        if (frames.running() == 0) {
            notch.animateHover(target);
            target = 1 - target;
        }
        frames.advance(1.0 / 60.0);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->grabWindow());
    }
}
BENCHMARK(BM_NotchAnimationFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // On the display the tests use (scripts/bench runs every benchmark in a private desktop), drawn as Stowly draws.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    registerStowlyQmlModule();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
