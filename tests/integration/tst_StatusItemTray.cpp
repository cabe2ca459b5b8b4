// The status icon in a real tray (trayer under Xvfb), clicked through the X server like a user would.
#include "frame/AppDelegate.h"

#include "FakeAppSubsystems.h"
#include "FakePanelWindow.h"
#include "MemoryUserDefaults.h"
#include "base/SettingsManager.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/TrayStatusItem.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

// Output is discarded. A failed check here returns from this helper and records the failure, and
// the test goes on.
void xdotool(const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("xdotool"), args);
    QVERIFY2(p.waitForFinished(5000), "xdotool did not finish");
    QCOMPARE(p.exitCode(), 0);
}

void clickAt(const QPoint& at, int button) {
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)});
}

} // namespace

class tst_StatusItemTray : public QObject {
    Q_OBJECT
private slots:
    void clicksOnTheTrayIconToggleAndOpenTheMenu() {
        // Without a tray host on the display, the test stops here with a clear message.
        QVERIFY2(platform::linux_::TrayStatusItem().isTrayAvailable(), "no tray host on this display");

        MemoryUserDefaults defaults;
        SettingsManager settings(defaults);
        platform::linux_::TrayStatusItem statusItem;
        platform::linux_::QtScreens screens;
        FakePanelWindow* panel = nullptr;
        QStringList log;
        FakeAppSubsystems subsystems;
        subsystems.log = &log;
        // The delegate creates the panel through this factory, and `panel` keeps a pointer to it.
        // That pointer is null until the delegate asks for a panel.
        subsystems.panelMaker = [&] {
            auto p = std::make_unique<FakePanelWindow>();
            panel = p.get();
            return p;
        };
        AppDelegate delegate(AppDelegate::Seams{statusItem, screens}, settings, subsystems);
        delegate.applicationDidFinishLaunching();
        // Entries from the launch are dropped, so the checks below see only what the clicks log.
        log.clear();

        // The tray reports the icon's geometry only after it has embedded the icon, which can take
        // a while under Xvfb.
        QTRY_VERIFY_WITH_TIMEOUT(statusItem.buttonGeometry().has_value(), 10000);
        const QRect icon = *statusItem.buttonGeometry();
        QVERIFY2(icon.width() > 1, "the tray did not report where the icon is");

        // Left click: the panel opens centred under the icon at the top of the screen.
        clickAt(icon.center(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
        const QRect frame = panel->frame();
        const QRect visible = *screens.mainScreenVisibleFrame();
        QVERIFY2(frame.left() <= icon.center().x() && icon.center().x() <= frame.right(), "panel not under the icon");
        QVERIFY2(visible.contains(frame), "panel not inside the visible frame");
        QCOMPARE(frame.y(), visible.y());

        // Right click: the menu opens and names the open panel; "Settings..." runs its action after it closes.
        QStringList titles;
        // Scheduled before the right click, because the menu runs modally once it is open. After
        // 300 ms this reads the menu's entries, triggers Settings... and closes it. If no popup is
        // up yet, titles stays empty.
        QTimer::singleShot(300, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("Settings..."))
                    action->trigger();
            menu->close();
        });
        clickAt(icon.center(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(log, QStringList{"settings"}, 5000);
        QCOMPARE(titles, (QStringList{"Hide Stowly", "-", "Settings...", "-", "Quit Stowly"}));
        QVERIFY(panel->isVisible());

        // Left click again: the fold starts.
        clickAt(icon.center(), 1);
        // The panel only starts hiding here: the fake does not finish the hide until finishHide is
        // called.
        QTRY_COMPARE_WITH_TIMEOUT(panel->calls.last(), QString("hide"), 5000);

        // Two quick clicks on the closed panel: each one toggles it.
        panel->finishHide();
        panel->calls.clear();
        // Two clicks 80 ms apart must count as two toggles, show and then hide, not as one double
        // click.
        xdotool({"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y()), "click",
                 "--repeat", "2", "--delay", "80", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(panel->calls, (QStringList{"show", "hide"}), 5000);
    }
};

QTEST_MAIN(tst_StatusItemTray)
#include "tst_StatusItemTray.moc"
