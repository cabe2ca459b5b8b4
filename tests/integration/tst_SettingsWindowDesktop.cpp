// The settings window on a real desktop: a switch clicked through the X server, as a user clicks it, is in the
// settings file afterwards.
#include "frame/SettingsWindowController.h"

#include "clipboard/ClipboardManager.h"
#include "dictation/DictationManager.h"
#include "dictation/DictationModel.h"
#include "base/SettingsManager.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SqliteUserDefaults.h"

#include "FakeAccessibilityTrust.h"
#include "FakeAudioCapture.h"
#include "FakeKeystrokes.h"
#include "FakePasteboard.h"
#include "FakePermissions.h"
#include "FakeTranscriptionPipeline.h"
#include "FakeWorkspace.h"
#include "QuickTestHelpers.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// Runs xdotool with its errors discarded and waits up to 10 s. It returns the trimmed output, or
// an empty string when the process times out or exits with a nonzero code, so a window that is not
// found shows up as a failed id comparison.
QString xdotool(const QStringList& args) {
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(u"xdotool"_s, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class tst_SettingsWindowDesktop : public QObject {
    Q_OBJECT
private slots:
    void aClickedSwitchReachesTheSettingsFile() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // Both XDG homes point into the temporary directory before any store is made, so the
        // settings file is created there. settingsFile is then
        // <home>/config/Stowly/<storeFileName>, and the comparison below checks that the store
        // uses the same path.
        qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_s).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath(u"data"_s).toLocal8Bit());
        const QString settingsFile =
            home.filePath(u"config/Stowly/"_s) + platform::linux_::SqliteUserDefaults::storeFileName;
        platform::linux_::QtClock clock;
        {
            // Everything in this block, including this store, is destroyed at its end, before the
            // file is read back by a second store.
            platform::linux_::SqliteUserDefaults defaults(clock);
            QCOMPARE(defaults.filePath(), settingsFile);
            FakePasteboard pasteboard;
            FakeWorkspace workspace;
            SettingsManager settings(defaults);
            ClipboardManager clipboard(pasteboard, workspace, clock, settings);
            FakePermissions permissions;
            FakeAudioCapture capture;
            FakeTranscriptionPipelineLoader loader;
            DictationModel model(loader, DictationManager::dictationFolderPath());
            FakeKeystrokes keystrokes;
            FakeAccessibilityTrust trust;
            DictationManager dictation(defaults, clock, pasteboard, clipboard, workspace, permissions, capture,
                                       {model, keystrokes, trust});
            // The switch starts on, so a single click has to turn it off.
            QVERIFY(dictation.smartVoiceEnabled());
            platform::linux_::QtScreens screens;
            Lazy<DictationManager> lazyDictation([&] { return &dictation; });
            SettingsWindowController controller(settings, lazyDictation, trust, screens, u"Right Ctrl"_s);

            controller.show({});
            QQuickView* window = controller.window();
            QVERIFY(QTest::qWaitForWindowActive(window, 5000));
            // The window manager knows it by its title.
            const QString id = xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Stowly Settings$"_s});
            // The one visible window with exactly this title has to be this view's own X window,
            // and not some other window.
            QCOMPARE(id, QString::number(window->winId()));

            QQuickItem* toggle = findItem(window->rootObject(), u"smartVoiceToggle"_s);
            QVERIFY(toggle);
            // The point is 12 px in from the toggle's left edge, halfway down. It is mapped from
            // the scene to screen coordinates, because xdotool moves the real pointer on the
            // screen.
            const QPoint at = window->mapToGlobal(toggle->mapToScene(QPointF(12, toggle->height() / 2)).toPoint());
            xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
            // Polled, because the click reaches the window asynchronously through the X server.
            QTRY_VERIFY_WITH_TIMEOUT(!dictation.smartVoiceEnabled(), 5000);
            QCOMPARE(toggle->property("checked").toBool(), false);
        }
        // Waits for any task still on the global pool, so none is running while the file is read
        // back.
        QThreadPool::globalInstance()->waitForDone();

        // Read back from the file by a store of its own, as the next start would.
        platform::linux_::SqliteUserDefaults stored(clock);
        // The key has to be in the file itself, not only read as a default.
        QVERIFY(stored.contains(DictationManager::smartVoiceKey));
        QCOMPARE(stored.boolValue(DictationManager::smartVoiceKey), false);
        // A key that was not clicked still reads true, so the click changed only the smart voice
        // key.
        QCOMPARE(stored.boolValue(DictationManager::autoPasteKey), true);
    }
};

QTEST_MAIN(tst_SettingsWindowDesktop)
#include "tst_SettingsWindowDesktop.moc"
