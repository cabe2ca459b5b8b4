// Pictures of the panel as the X server shows it (window shape included): set STOWLY_SNAP_DIR to a folder and run
// under scripts/with-desktop. Saves the unfold halfway, each tab, the "Copied" toast and the fold halfway.
#include "frame/DropdownPanel.h"

#include "frame/PanelContentModel.h"
#include "frame/PanelState.h"

#include "PanelWorld.h"
#include "FakeClock.h"
#include "QuickTestHelpers.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

class Backdrop : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(96, 104, 120)); }
};

} // namespace

class tst_PanelView : public QObject {
    Q_OBJECT
private slots:
    void snapshots() {
        const QString dir = qEnvironmentVariable("STOWLY_SNAP_DIR");
        if (dir.isEmpty())
            QSKIP("set STOWLY_SNAP_DIR to save pictures of the panel");
        QDir().mkpath(dir);

        // A mid-grey backdrop, so the panel's edges and cut corners show against it.
        Backdrop backdrop;
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        backdrop.setFlag(Qt::FramelessWindowHint);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

        // Installed before the panel's window exists: the window's render loop would otherwise drive the
        // animations in real time, and the pictures would catch them half done.
        ManualAnimationDriver animations;
        animations.install();
        FakeClock clock;
        PanelWorld world(clock);
        PanelState& state = world.state;
        DropdownPanel panel(clock, state, world.tabs());
        auto* window = qobject_cast<QQuickWindow*>(panel.window());
        QVERIFY(window);
        const QRect frame(520, 0, 380, 460);
        const auto snap = [&](const QString& name) {
            QCoreApplication::processEvents();
            animations.step(0);
            QCoreApplication::processEvents();
            animations.step(500);
            QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(swapped.wait(5000));
            // The screen as shown, so the shape's cut corners show what lies behind the panel.
            const QImage picture = QGuiApplication::primaryScreen()
                                       ->grabWindow(0, frame.x() - 20, 0, frame.width() + 40, frame.height() + 20)
                                       .toImage();
            QVERIFY(picture.save(dir + "/panel-" + name + ".png"));
        };

        panel.setExpandedFrame(frame);
        panel.showAnimated();
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 5000);
        clock.advance(0.12);
        snap("unfolding");
        clock.advance(1);
        for (StowlyTab::Tab tab : StowlyTab::allCases()) {
            panel.contentModel()->selectTab(tab);
            snap(StowlyTab::rawValue(tab));
        }
        panel.contentModel()->selectTab(StowlyTab::clipboard);
        state.flashCopy();
        snap("toast");
        clock.advance(1);
        panel.hideAnimated();
        clock.advance(0.15);
        snap("folding");
    }
};

QTEST_MAIN(tst_PanelView)
#include "tst_PanelView.moc"
