#include "dictation/DictationManager.h"

#include "DesktopDictation.h"
#include "SoundServer.h"
#include "TargetWindowProcess.h"
#include "WordAccuracy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <vector>

namespace {

const QString sentence = QStringLiteral("please make a shopping list of apples and pears");
const QString usersClipboard = QStringLiteral("the user's own copy");

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What another program reads from the clipboard now.
QString clipboardAsOthersSeeIt() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // This process may own the clipboard itself: it has to answer while it waits.
    for (int i = 0; i < 500 && !xclip.waitForFinished(10); ++i)
        QCoreApplication::processEvents();
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

} // namespace

// Holding the key, speaking and letting go on the real desktop: the words arrive in the window the user was in,
// and the user's clipboard is theirs again afterwards.
class tst_DictationEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The recordings' home folder: other test programs running at once empty theirs.
    QTemporaryDir m_home;
    QString m_speech;
    std::unique_ptr<SoundServer::SteadyMicrophone> m_microphone;

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QDir(DictationManager::dictationFolderPath()).removeRecursively();
        QCOMPARE(
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("mic")}),
            0);
        m_speech = m_dir.filePath(QStringLiteral("speech.wav"));
        QCOMPARE(QProcess::execute(QStringLiteral("flite"),
                                   {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"), sentence,
                                    QStringLiteral("-o"), m_speech}),
                 0);
        m_microphone = std::make_unique<SoundServer::SteadyMicrophone>();
        QVERIFY(m_microphone->isSteady());
    }

    void cleanupTestCase() { m_microphone.reset(); }

    void spokenWordsArriveInTheWindowTheUserWasIn_data() {
        QTest::addColumn<bool>("smartVoice");
        QTest::newRow("as heard") << false;
        QTest::newRow("smart voice") << true;
    }

    void spokenWordsArriveInTheWindowTheUserWasIn() {
        QFETCH(bool, smartVoice);
        const QString fieldPath = m_dir.filePath(QStringLiteral("field.txt"));
        QFile::remove(fieldPath);
        QProcess target;
        const quint64 targetWindow = startTargetWindow(target, fieldPath);
        QVERIFY(targetWindow);

        DesktopDictation world;
        world.dictation->setAutoPaste(true);
        world.dictation->setRestoreClipboard(true);
        world.dictation->setSmartVoiceEnabled(smartVoice);
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace.frontmostApplication() &&
                                     world.workspace.frontmostApplication()->windowId == targetWindow,
                                 10000);

        // Another program owns the clipboard, as after the user copied something elsewhere.
        QCOMPARE(QProcess::execute(QStringLiteral("sh"),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("printf %s \"$1\" | xclip -selection clipboard -i >/dev/null"),
                                    QStringLiteral("sh"), usersClipboard}),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardAsOthersSeeIt(), usersClipboard, 10000);

        world.dictation->beginDictation();
        QTRY_COMPARE_WITH_TIMEOUT(world.dictation->status(), DictationStatus::recording, 30000);
        QCOMPARE(
            QProcess::execute(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), m_speech}),
            0);
        QTest::qWait(300);
        world.dictation->endDictation();

        QTRY_VERIFY_WITH_TIMEOUT(!fileText(fieldPath).isEmpty(), 60000);
        // The paste is one insertion; give a partial write no chance to be read as the result.
        QTRY_COMPARE_WITH_TIMEOUT(world.dictation->status(), DictationStatus::idle, 30000);
        const QString field = fileText(fieldPath);
        qInfo("field: %s", qPrintable(QString(field).replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
        if (smartVoice) {
            QVERIFY2(field == QStringLiteral("Shopping List\n\n- Apples\n- Pears") ||
                         field.contains(QStringLiteral("- Apples\n- Pears")),
                     qPrintable(field));
        } else {
            QVERIFY2(wordAccuracy(sentence, field) >= 0.8, qPrintable(field));
            // Written as a sentence, in the field and in the history alike.
            QVERIFY2(field.at(0).isUpper() && field.endsWith(QLatin1Char('.')), qPrintable(field));
            QCOMPARE(world.dictation->items().first().text, field);
        }
        QTRY_COMPARE_WITH_TIMEOUT(clipboardAsOthersSeeIt(), usersClipboard, 10000);

        target.kill();
        target.waitForFinished();
    }

    // The data folder fills up while the key is held: the recording's file cannot be written, but the words heard
    // live reach the history and the clipboard, and the status says once that the recording could not be kept.
    void wordsHeardLiveSurviveAFullDataFolder() {
        const QString recordings = DictationManager::recordingsFolderPath();
        QVERIFY(QDir().mkpath(recordings));
        // A filesystem of four pages: the file's header and a few buffers fit, the rest of the recording does not.
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=16k,mode=0700"), QStringLiteral("stowly-full"), recordings}) != 0)
            QSKIP("mounting a small filesystem needs the right to mount");
        const auto unmount = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), recordings});
        });

        DesktopDictation world;
        world.dictation->setAutoPaste(false);
        world.dictation->setSmartVoiceEnabled(false);
        world.dictation->beginDictation();
        QTRY_COMPARE_WITH_TIMEOUT(world.dictation->status(), DictationStatus::recording, 30000);
        QCOMPARE(
            QProcess::execute(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), m_speech}),
            0);
        QTest::qWait(300);
        // The file gave out at the start; the recording went on for the words.
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        QVERIFY(QDir(recordings).entryList(QDir::Files | QDir::Hidden).isEmpty());
        world.dictation->endDictation();
        QTRY_VERIFY_WITH_TIMEOUT(!world.dictation->hasOperation(), 60000);

        qInfo("status: %s", qPrintable(world.dictation->errorMessage()));
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(),
                 QStringLiteral("The recording could not be written (No space left on device). Your words were "
                                "transcribed as you spoke and delivered."));
        QCOMPARE(world.dictation->items().size(), 1);
        const QString text = world.dictation->items().first().text;
        qInfo("kept: %s", qPrintable(text));
        QVERIFY2(wordAccuracy(sentence, text) >= 0.8, qPrintable(text));
        QTRY_COMPARE_WITH_TIMEOUT(clipboardAsOthersSeeIt(), text, 10000);
        QVERIFY(QDir(recordings).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // The sound server going away, or the microphone taken away, while the key is held: what was said until then is
    // transcribed, kept in the history and left on the clipboard, and the status says what happened. Lost at the very
    // start there is nothing to deliver and the status says why; lost as the key goes up, the dictation finishes as
    // ever. The next dictation records once the microphone is back.
    void wordsSaidBeforeTheMicrophoneWentAreDelivered_data() {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QString>("moment");
        QTest::newRow("server killed after the words") << "server killed"
                                                       << "after the words";
        QTest::newRow("microphone removed after the words") << "microphone removed"
                                                            << "after the words";
        QTest::newRow("server killed at the start") << "server killed"
                                                    << "start";
        QTest::newRow("server killed as the key goes up") << "server killed"
                                                          << "key up";
    }
    void wordsSaidBeforeTheMicrophoneWentAreDelivered() {
        QFETCH(QString, loss);
        QFETCH(QString, moment);
        SoundServer::Private server;
        QVERIFY2(server.isRunning(), server.output().constData());
        SoundServer::SteadyMicrophone microphone;
        QVERIFY(microphone.isSteady());
        DesktopDictation world;
        world.dictation->setAutoPaste(false);
        world.dictation->setSmartVoiceEnabled(false);
        world.dictation->beginDictation();
        QTRY_COMPARE_WITH_TIMEOUT(world.dictation->status(), DictationStatus::recording, 30000);
        if (moment != QLatin1String("start")) {
            QCOMPARE(QProcess::execute(QStringLiteral("paplay"),
                                       {QStringLiteral("-d"), QStringLiteral("micfeed"), m_speech}),
                     0);
        }
        if (loss == QLatin1String("server killed"))
            server.stop();
        else
            QVERIFY(server.unloadModule(QStringLiteral("source_name=mic")));
        // The key goes up before the controller heard of the loss.
        if (moment == QLatin1String("key up"))
            world.dictation->endDictation();
        QTRY_VERIFY_WITH_TIMEOUT(
            world.dictation->status() != DictationStatus::recording && !world.dictation->hasOperation(), 60000);

        const QString message = world.dictation->errorMessage();
        qInfo("status: %s", qPrintable(message));
        QVERIFY(QDir(DictationManager::recordingsFolderPath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (moment == QLatin1String("start")) {
            QCOMPARE(world.dictation->status(), DictationStatus::error);
            QVERIFY2(message.startsWith(QStringLiteral("The microphone stopped recording (")), qPrintable(message));
            QVERIFY2(message.endsWith(QStringLiteral(" The recording was too short. Try again.")) ||
                         message.endsWith(QStringLiteral(" No speech was detected.")),
                     qPrintable(message));
            QVERIFY(world.dictation->items().isEmpty());
        } else {
            QCOMPARE(world.dictation->items().size(), 1);
            const QString text = world.dictation->items().first().text;
            qInfo("kept: %s", qPrintable(text));
            QVERIFY2(wordAccuracy(sentence, text) >= 0.8, qPrintable(text));
            QTRY_COMPARE_WITH_TIMEOUT(clipboardAsOthersSeeIt(), text, 10000);
            if (moment == QLatin1String("key up")) {
                QVERIFY(world.dictation->status() != DictationStatus::error);
            } else {
                QCOMPARE(world.dictation->status(), DictationStatus::error);
                QVERIFY2(message.startsWith(QStringLiteral("The microphone stopped recording (")), qPrintable(message));
                QVERIFY2(message.endsWith(QStringLiteral(" What you said until then was transcribed and delivered.")),
                         qPrintable(message));
            }
        }
        // The release that follows finds nothing to end.
        world.dictation->endDictation();
        QCOMPARE(world.dictation->items().size(), moment == QLatin1String("start") ? 0 : 1);

        if (loss == QLatin1String("server killed")) {
            QVERIFY2(server.start(), server.output().constData());
        } else {
            QCOMPARE(QProcess::execute(QStringLiteral("pactl"),
                                       {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                        QStringLiteral("master=micfeed.monitor"), QStringLiteral("source_name=mic")}),
                     0);
            QCOMPARE(SoundServer::pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}), 0);
        }
        world.dictation->beginDictation();
        QTRY_COMPARE_WITH_TIMEOUT(world.dictation->status(), DictationStatus::recording, 30000);
        world.dictation->cancelDictation();
    }
};

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--target") == 0)
        return runTargetWindow<QPlainTextEdit>(argc, argv, QStringLiteral("Dictation target"), {360, 160},
                                               writingTo(QString::fromLocal8Bit(argv[2])));
    QApplication app(argc, argv);
    tst_DictationEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DictationEndToEnd.moc"
