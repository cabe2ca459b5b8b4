// The drop-down panel under a real window manager (matchbox on Xvfb): it takes the focus when shown, folds away
// when another program's window takes it, stays while a window of its own has it, and acts on a first click.
#include "frame/DropdownPanel.h"

#include "frame/DropHostingView.h"
#include "frame/PanelContentModel.h"
#include "base/PanelState.h"
#include "platform/linux/QtClock.h"

#include "PanelWorld.h"
#include "Xdotool.h"
#include "QuickTestHelpers.h"
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {

bool clickAt(const QPoint& at) {
    return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

const QRect frame(700, 0, 380, 460);

} // namespace

class tst_PanelFocus : public QObject {
    Q_OBJECT

    struct Fixture {
        platform::linux_::QtClock clock;
        PanelWorld world{clock};
        DropdownPanel panel{clock, world.state, world.center, world.tabs()};
    };

private slots:
    void showingTakesTheFocus() {
        Fixture f;
        QSignalSpy becameKey(&f.panel, &DropdownPanel::didBecomeKey);
        f.panel.setExpandedFrame(frame);
        f.panel.showAnimated();
        QCOMPARE(becameKey.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.panel.window(), 5000);
        // The X server's own focus, not just Qt's idea of it.
        QByteArray active;
        QVERIFY(xdotool({"getactivewindow"}, &active));
        QCOMPARE(active.trimmed().toULongLong(), f.panel.window()->winId());
        QCOMPARE(f.panel.frame(), frame);
        QCOMPARE(becameKey.count(), 1);
    }

    void draggingTheCornerResizes() {
        Fixture f;
        f.panel.setExpandedFrame(frame);
        f.panel.showAnimated();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.panel.window(), 5000);
        // Until the unfold ends the window's shape does not reach the corner yet.
        QTRY_COMPARE_WITH_TIMEOUT(f.panel.revealProgress(), 1.0, 5000);
        const QPoint corner = frame.topLeft() + QPoint(frame.width() - 8, frame.height() - 8);
        QVERIFY(xdotool({"mousemove", QString::number(corner.x()), QString::number(corner.y())}));
        QTRY_VERIFY_WITH_TIMEOUT(QCursor::pos() == corner, 5000);
        QVERIFY(xdotool({"mousedown", "1"}));
        QVERIFY(xdotool({"mousemove", QString::number(corner.x() + 60), QString::number(corner.y() + 40)}));
        QVERIFY(xdotool({"mouseup", "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(f.panel.frame(), QRect(frame.topLeft(), QSize(440, 500)), 5000);
    }

    void anotherProgramTakingTheFocusFoldsThePanel() {
        Fixture f;
        f.panel.setExpandedFrame(frame);
        f.panel.showAnimated();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.panel.window(), 5000);

        bool visibleOnResign = false;
        int generationOnResign = 0;
        connect(&f.panel, &DropdownPanel::didResignKey, this, [&] {
            visibleOnResign = f.panel.isVisible();
            generationOnResign = f.panel.animationGeneration();
        });

        QProcess other;
        other.setStandardOutputFile(QProcess::nullDevice());
        other.setStandardErrorFile(QProcess::nullDevice());
        other.start(QStringLiteral("xlogo"), {"-geometry", "300x200+100+500"});
        QVERIFY(other.waitForStarted());
        QVERIFY(xdotool({"search", "--sync", "--onlyvisible", "--class", "xlogo"}));
        // The user clicks into the other program's window, away from the panel.
        QVERIFY(clickAt(QPoint(250, 600)));

        QTRY_VERIFY_WITH_TIMEOUT(!f.panel.isKeyWindow(), 5000);
        // The fold was under way before the loss was announced, and the window was still on screen.
        QVERIFY(visibleOnResign);
        QCOMPARE(generationOnResign, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!f.panel.isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.panel.window()->isExposed(), 5000);

        other.kill();
        other.waitForFinished();
    }

    // The status menu opened over the open panel grabs the keyboard; the panel stays key and open under it, and so
    // does the menu.
    void statusMenuOverThePanelLeavesItOpen() {
        Fixture f;
        f.panel.setExpandedFrame(frame);
        f.panel.showAnimated();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.panel.window(), 5000);
        QSignalSpy resigned(&f.panel, &DropdownPanel::didResignKey);

        QMenu menu;
        menu.addAction(QStringLiteral("Hide Stowly"));
        menu.popup(QPoint(20, 20));
        QTRY_VERIFY_WITH_TIMEOUT(menu.windowHandle() && QGuiApplication::focusWindow() == menu.windowHandle(), 5000);
        QCOMPARE(resigned.count(), 0);
        QVERIFY(f.panel.isKeyWindow());
        QCOMPARE(f.panel.animationGeneration(), 1);

        // Escape closes the menu and the focus comes back to the panel, which never stopped being key.
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu.isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.panel.window(), 5000);
        QCOMPARE(resigned.count(), 0);
        QVERIFY(f.panel.isVisible());
        QCOMPARE(f.panel.animationGeneration(), 1);
    }

    void ownWindowKeepsThePanelAndAFirstClickActs() {
        Fixture f;
        f.panel.setExpandedFrame(frame);
        f.panel.showAnimated();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.panel.window(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(f.panel.window()->isExposed(), 5000);
        QSignalSpy resigned(&f.panel, &DropdownPanel::didResignKey);

        QWindow dialog;
        dialog.setTransientParent(f.panel.window());
        dialog.setGeometry(100, 100, 240, 120);
        dialog.show();
        dialog.requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &dialog, 5000);
        QCOMPARE(resigned.count(), 1);
        QCOMPARE(f.panel.animationGeneration(), 1);
        QVERIFY(f.panel.isVisible());

        // A click on the Note tab of the panel, which is not the focused window: it acts at once.
        QQuickItem* note = findItem(f.panel.hostingView(), QStringLiteral("tabButtonNote"));
        QVERIFY(note);
        const QPoint centre =
            f.panel.window()->mapToGlobal(note->mapToScene(QPointF(note->width() / 2, note->height() / 2)).toPoint());
        QVERIFY(clickAt(centre));
        QTRY_COMPARE_WITH_TIMEOUT(f.panel.contentModel()->activeTab(), StowlyTab::notes, 5000);
        QVERIFY(f.panel.isVisible());
        QCOMPARE(f.panel.animationGeneration(), 1);
    }
};

QTEST_MAIN(tst_PanelFocus)
#include "tst_PanelFocus.moc"
