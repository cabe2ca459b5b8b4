// Pictures of the panel as the X server shows it (window shape included), for scripts/panel-pictures: the unfold
// halfway, each tab, the "Copied" toast and the fold halfway, as panel-<stage>.png in the folder given. Run it
// under scripts/with-desktop.
#include "frame/DropdownPanel.h"

#include "frame/PanelContentModel.h"
#include "base/PanelState.h"

#include "FakeClock.h"
#include "PanelWorld.h"
#include "QuickTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <iostream>

namespace {

class Backdrop : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(96, 104, 120)); }
};

int fail(const QString& why) {
    std::cerr << "panel-pictures: " << why.toStdString() << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2)
        return fail(QStringLiteral("usage: panel_pictures FOLDER"));
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot make %1").arg(dir));

    // A mid-grey backdrop, so the panel's edges and cut corners show against it.
    Backdrop backdrop;
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.setFlag(Qt::FramelessWindowHint);
    backdrop.show();
    if (!QTest::qWaitForWindowExposed(&backdrop))
        return fail(QStringLiteral("the backdrop was never shown"));

    // Installed before the panel's window exists: the window's render loop would otherwise drive the animations in
    // real time, and the pictures would catch them half done.
    ManualAnimationDriver animations;
    animations.install();
    FakeClock clock;
    PanelWorld world(clock);
    PanelState& state = world.state;
    DropdownPanel panel(clock, state, world.center, world.tabs());
    auto* window = qobject_cast<QQuickWindow*>(panel.window());
    if (!window)
        return fail(QStringLiteral("the panel has no Qt Quick window"));
    const QRect frame(520, 0, 380, 460);
    const auto snap = [&](const QString& name) {
        QCoreApplication::processEvents();
        animations.step(0);
        QCoreApplication::processEvents();
        animations.step(500);
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        if (!swapped.wait(5000))
            return fail(QStringLiteral("no frame was drawn for %1").arg(name));
        // The screen as shown, so the shape's cut corners show what lies behind the panel.
        const QImage picture = QGuiApplication::primaryScreen()
                                   ->grabWindow(0, frame.x() - 20, 0, frame.width() + 40, frame.height() + 20)
                                   .toImage();
        const QString path = dir + QStringLiteral("/panel-") + name + QStringLiteral(".png");
        if (!picture.save(path))
            return fail(QStringLiteral("cannot write %1").arg(path));
        std::cout << "saved " << path.toStdString() << std::endl;
        return 0;
    };

    panel.setExpandedFrame(frame);
    panel.showAnimated();
    if (!QTest::qWaitFor([&] { return window->isExposed(); }, 5000))
        return fail(QStringLiteral("the panel was never shown"));
    clock.advance(0.12);
    if (snap(QStringLiteral("unfolding")) != 0)
        return 1;
    clock.advance(1);
    for (StowlyTab::Tab tab : StowlyTab::allCases()) {
        panel.contentModel()->selectTab(tab);
        if (snap(StowlyTab::rawValue(tab)) != 0)
            return 1;
    }
    panel.contentModel()->selectTab(StowlyTab::clipboard);
    state.flashCopy();
    if (snap(QStringLiteral("toast")) != 0)
        return 1;
    clock.advance(1);
    panel.hideAnimated();
    clock.advance(0.15);
    return snap(QStringLiteral("folding"));
}
