// The real stowly executable started, used and ended the ways a session ends it: its own display server stopped,
// a signal, a second start, no display at all. Each case runs stowly with private config and runtime folders.
#include "notes/NotesManager.h"
#include "platform/linux/SqliteUserDefaults.h"

#include "FakeClock.h"
#include "SoundServer.h"
#include "WordAccuracy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {

const QString kStowly = QStringLiteral(STOWLY_EXECUTABLE);

// Runs xdotool on the given display and returns its trimmed standard output, or nothing when it failed.
std::optional<QString> xdotool(const QString& display, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// An X server of the test's own, with a window manager so that the panel takes the keyboard focus; it can be
// stopped without disturbing the desktop the other tests run in.
class PrivateDisplay {
public:
    PrivateDisplay() {
        // Under the whole suite's load the window manager now and then cannot open a server that has already given
        // its number ("can't open display"), so another server is tried.
        for (int attempt = 0; attempt < 3 && !bringUp(); ++attempt) {
            for (QProcess* p : {&m_windowManager, &m_server}) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    ~PrivateDisplay() {
        for (QProcess* p : {&m_windowManager, &m_server}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QString name() const { return m_name; }
    // Why the display is not there, for a failing test's message.
    const char* failure() const { return m_failure.constData(); }
    void stop() {
        m_server.kill();
        m_server.waitForFinished(5000);
    }

private:
    bool bringUp() {
        m_name.clear();
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000)) {
            m_failure = "Xvfb did not start: " + m_server.errorString().toUtf8();
            return false;
        }
        // A loaded machine (the whole suite runs in parallel) can take many seconds to bring up a server.
        for (int i = 0; i < 300 && !m_server.canReadLine() && m_server.state() == QProcess::Running; ++i)
            m_server.waitForReadyRead(100);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty()) {
            m_failure = "Xvfb gave no display: " + m_server.readAllStandardError().right(400);
            return false;
        }
        m_name = QStringLiteral(":") + QString::fromLatin1(number);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        m_windowManager.setProcessEnvironment(env);
        m_windowManager.start(QStringLiteral("matchbox-window-manager"),
                              {QStringLiteral("-use_titlebar"), QStringLiteral("no")});
        m_windowManager.waitForStarted(5000);
        // Running once it has claimed the screen: from then on a window shown there gets the focus. Without it the
        // display counts as not started.
        const bool managed = QTest::qWaitFor(
            [&] {
                QProcess xprop;
                xprop.setProcessEnvironment(env);
                xprop.start(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
            },
            30000);
        if (!managed) {
            m_failure = "the window manager did not claim " + m_name.toUtf8() + ": " +
                        m_windowManager.readAllStandardError().right(400);
            m_name.clear();
            return false;
        }
        return true;
    }

    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
    QByteArray m_failure;
};

// One stowly process with folders of its own for settings, data and the runtime socket.
class Stowly {
public:
    explicit Stowly(const QString& display, const QString& base = QString()) {
        const QString root = base.isEmpty() ? m_folders.path() : base;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), display);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = root + QLatin1Char('/') + QString::fromLatin1(folder);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_env.insert(QString::fromLatin1(folder), path);
        }
        m_root = root;
        m_process.setProcessEnvironment(m_env);
    }
    ~Stowly() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    void start(const QStringList& args = {}) { m_process.start(kStowly, args); }
    QProcess& process() { return m_process; }
    QProcessEnvironment& environment() { return m_env; }
    QString root() const { return m_root; }
    QString settingsFolder() const { return m_root + QStringLiteral("/XDG_CONFIG_HOME/Stowly"); }
    qint64 pid() const { return m_process.processId(); }

    // A value as stowly's settings store holds it this moment, read without writing anything, while it runs too.
    QByteArray storedValue(const QString& key) const {
        QByteArray value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            db.setDatabaseName(settingsFolder() + QStringLiteral("/Stowly.sqlite3"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("SELECT value FROM defaults WHERE key = ?"));
                query.addBindValue(key);
                if (query.exec() && query.next())
                    value = query.value(0).toByteArray();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        return value;
    }

    // The notes as the next start of stowly finds them.
    QList<NoteDocument> notesAtNextStart() const {
        FakeClock clock;
        platform::linux_::SqliteUserDefaults defaults(settingsFolder(), clock);
        NotesManager notes(defaults, clock);
        return notes.notes();
    }

    // The bodies of the notes stowly has written to its settings store, read from a copy of its files as they are
    // this moment, so that reading writes nothing into the store, while it runs too.
    QStringList storedNoteBodies() const {
        QTemporaryDir copy;
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            const QString file = platform::linux_::SqliteUserDefaults::storeFileName + suffix;
            QFile::copy(settingsFolder() + QLatin1Char('/') + file, copy.filePath(file));
        }
        FakeClock clock;
        platform::linux_::SqliteUserDefaults defaults(copy.path(), clock);
        NotesManager notes(defaults, clock);
        QStringList bodies;
        for (const NoteDocument& note : notes.notes())
            bodies.append(note.body);
        return bodies;
    }

    // Every row of the settings store (key, then its kind and value), read without writing anything.
    QMap<QString, QVariantList> storedRows() const {
        QMap<QString, QVariantList> rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
            db.setDatabaseName(settingsFolder() + QStringLiteral("/Stowly.sqlite3"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery query(QStringLiteral("SELECT key, kind, value FROM defaults"), db);
                while (query.next())
                    rows.insert(query.value(0).toString(), {query.value(1), query.value(2)});
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("rows"));
        return rows;
    }

private:
    QTemporaryDir m_folders;
    QString m_root;
    QProcessEnvironment m_env;
    QProcess m_process;
};

// The geometry of the process's window of that size (the panel is 380 by 460), or nothing when none is mapped.
std::optional<QRect> windowGeometry(const QString& display, qint64 pid, const QString& size) {
    const QStringList windows =
        xdotool(display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(pid), QStringLiteral("--name"), QStringLiteral("Stowly")})
            .value_or(QString())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& window : windows) {
        // WINDOW=..., X=..., Y=..., WIDTH=..., HEIGHT=..., SCREEN=..., one a line.
        QMap<QString, int> shell;
        const QString lines = xdotool(display, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                  .value_or(QString());
        for (const QString& line : lines.split(QLatin1Char('\n')))
            shell.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        const QRect geometry(shell.value(QStringLiteral("X")), shell.value(QStringLiteral("Y")),
                             shell.value(QStringLiteral("WIDTH")), shell.value(QStringLiteral("HEIGHT")));
        if (QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height()) == size)
            return geometry;
    }
    return std::nullopt;
}

// Whether a window of the process with that size is mapped on the display.
bool showsWindow(const QString& display, qint64 pid, const QString& size) {
    return windowGeometry(display, pid, size).has_value();
}

// How many pixels of that part of the screen are white or nearly so. Nothing of the grey desktop is that bright;
// in the dark panel only text is, until a light menu opens over it.
int whitePixels(const QString& display, const QRect& area) {
    QProcess grab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    grab.setProcessEnvironment(env);
    grab.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                QStringLiteral("png:-")});
    if (!grab.waitForFinished(10000) || grab.exitCode() != 0)
        return 0;
    const QImage picture = QImage::fromData(grab.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    int white = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            white += qGray(line[x]) >= 240 ? 1 : 0;
    }
    return white;
}

} // namespace

class tst_StowlyProcess : public QObject {
    Q_OBJECT
private slots:
    // Text typed into the panel waits a moment before it is written; however the process is ended within that
    // moment, the text is in the settings store afterwards and the process has exited rather than crashed.
    void typedNoteSurvivesTheEnd_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("display server stopped") << "display" << 1;
        QTest::newRow("SIGTERM") << "SIGTERM" << 0;
        QTest::newRow("SIGINT") << "SIGINT" << 0;
        QTest::newRow("SIGHUP") << "SIGHUP" << 0;
    }
    void typedNoteSurvivesTheEnd() {
        QFETCH(QString, ending);
        QFETCH(int, exitCode);
        PrivateDisplay display;
        QVERIFY2(!display.name().isEmpty(), display.failure());
        // No tray runs on this display, so the panel opens at start and takes the focus.
        Stowly stowly(display.name());
        stowly.start();
        QVERIFY(stowly.process().waitForStarted(5000));
        const QString pid = QString::number(stowly.pid());
        QTRY_COMPARE_WITH_TIMEOUT(
            xdotool(display.name(), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
                .value_or(QString()),
            pid, 15000);

        QVERIFY(xdotool(display.name(), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                         QStringLiteral("hello")}));
        // Long enough for a busy stowly to take in the keys the server has already sent it (keys still on their way
        // when the display goes are not the user's text yet), short of the half second after which the text would
        // be written anyway.
        QTest::qWait(250);
        if (ending == QLatin1String("display"))
            display.stop();
        else
            ::kill(pid_t(stowly.pid()), ending == QLatin1String("SIGTERM")  ? SIGTERM
                                        : ending == QLatin1String("SIGINT") ? SIGINT
                                                                            : SIGHUP);

        QVERIFY(stowly.process().waitForFinished(15000));
        QCOMPARE(stowly.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(stowly.process().exitCode(), exitCode);
        QVERIFY2(stowly.storedNoteBodies().contains(QStringLiteral("\u2022 hello")),
                 qPrintable(stowly.storedNoteBodies().join(QLatin1Char('|'))));
    }

    // A recording under way when the display goes away or the process is killed: what was heard is in the store
    // afterwards. Losing the display puts the transcript on the recording's note before the process ends, with its
    // message and status 1, words the recogniser was still decoding included (a short phrase just spoken is decoded
    // only once it is over); a kill leaves the words heard up to a few seconds before it, and the next start puts
    // them on the note.
    void recordingSurvivesTheEnd_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("lastWords");
        QTest::newRow("meeting, display server stopped") << "Meeting"
                                                         << "display" << false;
        QTest::newRow("voice note, display server stopped") << "Voice Note"
                                                            << "display" << false;
        QTest::newRow("voice note, display server stopped while the last words are decoded") << "Voice Note"
                                                                                             << "display" << true;
        QTest::newRow("meeting, SIGKILL") << "Meeting"
                                          << "SIGKILL" << false;
    }
    void recordingSurvivesTheEnd() {
        QFETCH(QString, kind);
        QFETCH(QString, ending);
        QFETCH(bool, lastWords);
        const QString spoken = QStringLiteral("remember to call the dentist about the appointment on friday");
        const QString shortPhrase = QStringLiteral("buy milk and eggs");
        QTemporaryDir sounds;
        const QString speech = sounds.filePath(QStringLiteral("speech.wav"));
        const QString lastSpeech = sounds.filePath(QStringLiteral("last.wav"));
        for (const auto& [text, file] : {std::pair{spoken, speech}, std::pair{shortPhrase, lastSpeech}}) {
            QCOMPARE(
                QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"),
                                                            QStringLiteral("-t"), text, QStringLiteral("-o"), file}),
                0);
        }
        SoundServer::SteadyMicrophone microphone;
        QVERIFY(microphone.isSteady());
        PrivateDisplay display;
        QVERIFY2(!display.name().isEmpty(), display.failure());
        Stowly stowly(display.name());
        stowly.start();
        QVERIFY(stowly.process().waitForStarted(5000));
        std::optional<QRect> panel;
        QTRY_VERIFY_WITH_TIMEOUT((panel = windowGeometry(display.name(), stowly.pid(), QStringLiteral("380x460"))),
                                 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            xdotool(display.name(), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
                .value_or(QString()),
            QString::number(stowly.pid()), 15000);

        // A key typed into the panel makes a quick note and shows it on the Note tab, whose header has the record
        // menu 56 pixels from the panel's right edge and 61 from its top; its entries are chosen from the keyboard.
        QVERIFY(xdotool(display.name(), {QStringLiteral("type"), QStringLiteral("x")}));
        QTRY_VERIFY_WITH_TIMEOUT(stowly.storedNoteBodies().contains(QStringLiteral("\u2022 x")), 10000);
        QVERIFY(xdotool(display.name(),
                        {QStringLiteral("mousemove"), QString::number(panel->right() + 1 - 56),
                         QString::number(panel->top() + 61), QStringLiteral("click"), QStringLiteral("1")}));
        // The menu is a light plate over the dark panel, far larger than the tag that later names the button.
        QTRY_VERIFY_WITH_TIMEOUT(whitePixels(display.name(), *panel) > 10000, 10000);
        QStringList keys{QStringLiteral("key"), QStringLiteral("Down")};
        if (kind == QLatin1String("Meeting"))
            keys.append(QStringLiteral("Down"));
        keys.append(QStringLiteral("Return"));
        QVERIFY(xdotool(display.name(), keys));
        const QString heading = kind + QStringLiteral(" \u2014 ");
        const auto recordingNote = [&stowly, &heading] {
            for (const QString& body : stowly.storedNoteBodies()) {
                if (body.startsWith(heading))
                    return body;
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!recordingNote().isEmpty(), 20000);

        QProcess played;
        played.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), speech});
        QVERIFY(played.waitForFinished(30000));
        QCOMPARE(played.exitCode(), 0);
        // The words reach the store while the recording runs.
        QTRY_VERIFY_WITH_TIMEOUT(
            wordAccuracy(spoken, QString::fromUtf8(stowly.storedValue(NotesManager::recordingKey))) >= 0.8, 15000);
        if (lastWords) {
            played.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), lastSpeech});
            QVERIFY(played.waitForFinished(30000));
            QCOMPARE(played.exitCode(), 0);
        }

        if (ending == QLatin1String("display"))
            display.stop();
        else
            ::kill(pid_t(stowly.pid()), SIGKILL);
        QVERIFY(stowly.process().waitForFinished(15000));
        if (ending == QLatin1String("display")) {
            QCOMPARE(stowly.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(stowly.process().exitCode(), 1);
            const QString errors = QString::fromLocal8Bit(stowly.process().readAllStandardError());
            QVERIFY2(errors.contains(QStringLiteral("Stowly: the connection to the X11 display was lost. Pending "
                                                    "notes and settings were written; Stowly is quitting.\n")),
                     qPrintable(errors));
            // On the note itself, as a stop would have left it.
            QString body = recordingNote();
            qInfo("stored: %s", qPrintable(QString(body).replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
            QVERIFY2(wordAccuracy(spoken, body) >= 0.8, qPrintable(body));
            if (!stowly.storedValue(NotesManager::recordingKey).isEmpty()) {
                // The recogniser had not caught up by the end (a busy machine): the audio it had not decoded is kept
                // with the words (in the file it was written to as it was heard), and the next start decodes it and
                // completes the note.
                QVERIFY(stowly.storedValue(NotesManager::recordingKey).contains("\"audioFile\""));
                PrivateDisplay again;
                QVERIFY2(!again.name().isEmpty(), again.failure());
                Stowly next(again.name(), stowly.root());
                next.start();
                QVERIFY(next.process().waitForStarted(5000));
                QTRY_VERIFY_WITH_TIMEOUT(next.storedValue(NotesManager::recordingKey).isEmpty() &&
                                             next.storedValue(NotesManager::recoveringKey).isEmpty(),
                                         120000);
                ::kill(pid_t(next.pid()), SIGTERM);
                QVERIFY(next.process().waitForFinished(15000));
                body = recordingNote();
                qInfo("after the next start: %s",
                      qPrintable(QString(body).replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
            }
            if (lastWords)
                QVERIFY2(wordAccuracy(shortPhrase, body) >= 0.75, qPrintable(body));
            QVERIFY(stowly.storedValue(NotesManager::recordingKey).isEmpty());
        }
        bool found = false;
        for (const NoteDocument& note : stowly.notesAtNextStart()) {
            if (!note.body.startsWith(heading))
                continue;
            found = true;
            qInfo("at the next start: %s", qPrintable(note.rawTranscript.value_or(QString())));
            QVERIFY2(wordAccuracy(spoken, note.rawTranscript.value_or(QString())) >= 0.8, qPrintable(note.body));
            QVERIFY(note.body.endsWith(note.polishedTranscript.value_or(QString())));
        }
        QVERIFY(found);
    }

    // A named pipe that passes for a screenshot, in the screenshot folder or on the Desktop (where screenshots are
    // looked for when there is no screenshot folder), there at start or made while Stowly runs. Opening it would
    // wait for a writer for good; Stowly never opens it, so it starts, opens its panel, answers a second start and
    // ends at SIGTERM as ever.
    void pipeAmongTheScreenshots_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("atStart");
        QTest::newRow("screenshot folder, at start") << "Pictures/Screenshots" << true;
        QTest::newRow("Desktop, at start") << "Desktop" << true;
        QTest::newRow("screenshot folder, while running") << "Pictures/Screenshots" << false;
        QTest::newRow("Desktop, while running") << "Desktop" << false;
    }
    void pipeAmongTheScreenshots() {
        QFETCH(QString, folder);
        QFETCH(bool, atStart);
        PrivateDisplay display;
        QVERIFY2(!display.name().isEmpty(), display.failure());
        Stowly stowly(display.name());
        const QString home = stowly.root() + QStringLiteral("/home");
        const QString shots = home + QLatin1Char('/') + folder;
        QVERIFY(QDir().mkpath(shots));
        QVERIFY(QImage(64, 40, QImage::Format_RGB32).save(shots + QStringLiteral("/Screenshot 1.png")));
        const QByteArray pipe = QFile::encodeName(shots + QStringLiteral("/Screenshot 2.png"));
        if (atStart)
            QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        stowly.environment().insert(QStringLiteral("HOME"), home);
        stowly.process().setProcessEnvironment(stowly.environment());
        stowly.start();
        QVERIFY(stowly.process().waitForStarted(5000));
        // No tray runs on this display, so the panel opens once start-up is done and takes the focus.
        QTRY_COMPARE_WITH_TIMEOUT(
            xdotool(display.name(), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
                .value_or(QString()),
            QString::number(stowly.pid()), 15000);
        if (!atStart) {
            QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
            // A new screenshot is read half a second after its folder event; nothing outside shows that it was
            // tried, so give it a while.
            QTest::qWait(2000);
        }

        Stowly second(display.name(), stowly.root());
        second.environment().insert(QStringLiteral("HOME"), home);
        second.process().setProcessEnvironment(second.environment());
        second.start();
        QVERIFY(second.process().waitForFinished(15000));
        QCOMPARE(second.process().exitCode(), 0);

        ::kill(pid_t(stowly.pid()), SIGTERM);
        QVERIFY(stowly.process().waitForFinished(5000));
        QCOMPARE(stowly.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(stowly.process().exitCode(), 0);
    }

    // A thumbnail cache Stowly cannot use (a file where one of its folders belongs) costs every start the reading
    // of every screenshot again: it is said once, on standard error, naming the folder, and Stowly runs on.
    void unusableThumbnailCacheIsToldOnce_data() {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("a file for the cache") << "thumbnails";
        QTest::newRow("a file for its large pictures") << "thumbnails/large";
    }
    void unusableThumbnailCacheIsToldOnce() {
        QFETCH(QString, blocked);
        PrivateDisplay display;
        QVERIFY2(!display.name().isEmpty(), display.failure());
        Stowly stowly(display.name());
        const QString home = stowly.root() + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Pictures/Screenshots")));
        for (const char* name : {"Screenshot 1.png", "Screenshot 2.png"})
            QVERIFY(QImage(64, 40, QImage::Format_RGB32)
                        .save(home + QStringLiteral("/Pictures/Screenshots/") + QLatin1String(name)));
        const QString cache = stowly.environment().value(QStringLiteral("XDG_CACHE_HOME"));
        const QString blocker = cache + QLatin1Char('/') + blocked;
        QVERIFY(QDir().mkpath(QFileInfo(blocker).path()));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        stowly.environment().insert(QStringLiteral("HOME"), home);
        stowly.process().setProcessEnvironment(stowly.environment());
        stowly.start();
        QVERIFY(stowly.process().waitForStarted(5000));
        QString errors;
        const auto told = [&] {
            errors += QString::fromLocal8Bit(stowly.process().readAllStandardError());
            return errors.split(u'\n').filter(QStringLiteral("thumbnail")).size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(told() > 0, 15000);
        // Both screenshots have been read by now, and another one arrives: still said once.
        QVERIFY(
            QImage(64, 40, QImage::Format_RGB32).save(home + QStringLiteral("/Pictures/Screenshots/Screenshot 3.png")));
        QTest::qWait(2000);
        ::kill(pid_t(stowly.pid()), SIGTERM);
        QVERIFY(stowly.process().waitForFinished(5000));
        QCOMPARE(stowly.process().exitCode(), 0);
        QCOMPARE(told(), 1);
        QVERIFY2(errors.contains(cache + QStringLiteral("/thumbnails")), qPrintable(errors));
    }

    // A second start on the same display opens the running instance's panel and ends at once with success; the
    // running instance goes on. One killed outright leaves its lock and socket behind, and the next start still
    // becomes the instance.
    void secondStartOpensTheRunningPanel() {
        const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
        QTemporaryDir folders;
        Stowly first(display, folders.path());
        first.start();
        QVERIFY(first.process().waitForStarted(5000));
        // With the desktop's tray the panel stays closed at start; the status icon shows when it is up.
        QTRY_VERIFY_WITH_TIMEOUT(showsWindow(display, first.pid(), QStringLiteral("22x22")), 15000);
        QVERIFY(!showsWindow(display, first.pid(), QStringLiteral("380x460")));

        Stowly second(display, folders.path());
        second.start();
        QVERIFY(second.process().waitForFinished(15000));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(showsWindow(display, first.pid(), QStringLiteral("380x460")), 10000);
        QCOMPARE(first.process().state(), QProcess::Running);

        first.process().kill();
        QVERIFY(first.process().waitForFinished(5000));
        Stowly third(display, folders.path());
        third.start();
        QVERIFY(third.process().waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(showsWindow(display, third.pid(), QStringLiteral("22x22")), 15000);
        QCOMPARE(third.process().state(), QProcess::Running);
    }

    // Two sessions of one user (a local desktop and a remote one) share one settings store, which only one Stowly at
    // a time may write. A start on the second display while Stowly runs on the first says why it will not run (on
    // standard error and in a window of its own) and ends with status 1, having written nothing; the first goes on,
    // and nothing typed in either session is lost. Once the first has ended, even killed outright, a start on the
    // second display runs and finds the first one's notes.
    void secondSessionOnTheSameStore() {
        PrivateDisplay local;
        QVERIFY2(!local.name().isEmpty(), local.failure());
        PrivateDisplay remote;
        QVERIFY2(!remote.name().isEmpty(), remote.failure());
        QTemporaryDir folders;
        // No tray runs on these displays, so the panel opens at start and takes the focus; typing makes a note.
        const auto typeInto = [](Stowly& stowly, const QString& display, const QString& text) {
            const QString pid = QString::number(stowly.pid());
            if (!QTest::qWaitFor(
                    [&] {
                        return xdotool(display, {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
                                   .value_or(QString()) == pid;
                    },
                    15000))
                return false;
            return xdotool(display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
                .has_value();
        };
        const auto bodiesHold = [](const QStringList& bodies, const QStringList& words) {
            const QString all = bodies.join(QLatin1Char('|'));
            return std::all_of(words.begin(), words.end(), [&](const QString& w) { return all.contains(w); });
        };

        Stowly first(local.name(), folders.path());
        first.start();
        QVERIFY(first.process().waitForStarted(5000));
        QVERIFY(typeInto(first, local.name(), QStringLiteral("alpha")));
        QTRY_VERIFY_WITH_TIMEOUT(bodiesHold(first.storedNoteBodies(), {QStringLiteral("alpha")}), 10000);
        const auto rowsBefore = first.storedRows();

        Stowly second(remote.name(), folders.path());
        second.start();
        QVERIFY(second.process().waitForStarted(5000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += second.process().readAllStandardError()).contains(local.name().toUtf8()),
                                 15000);
        QVERIFY2(said.contains("already running") && said.contains(QFile::encodeName(first.settingsFolder())),
                 said.constData());
        // Its message is a window on its own display, closed by the user.
        QTRY_VERIFY_WITH_TIMEOUT(xdotool(remote.name(), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--pid"), QString::number(second.pid())})
                                     .has_value(),
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            xdotool(remote.name(), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
                    .value_or(QString()) == QString::number(second.pid()),
            10000);
        QVERIFY(xdotool(remote.name(), {QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(second.process().waitForFinished(10000));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 1);
        QCOMPARE(first.storedRows(), rowsBefore);
        QCOMPARE(first.process().state(), QProcess::Running);

        QVERIFY(typeInto(first, local.name(), QStringLiteral("gamma")));
        QTRY_VERIFY_WITH_TIMEOUT(bodiesHold(first.storedNoteBodies(), {QStringLiteral("gamma")}), 10000);
        first.process().kill();
        QVERIFY(first.process().waitForFinished(5000));

        Stowly third(remote.name(), folders.path());
        third.start();
        QVERIFY(third.process().waitForStarted(5000));
        QVERIFY(typeInto(third, remote.name(), QStringLiteral("beta")));
        QTest::qWait(250);
        ::kill(pid_t(third.pid()), SIGTERM);
        QVERIFY(third.process().waitForFinished(15000));
        QCOMPARE(third.process().exitCode(), 0);
        const QStringList bodies = third.storedNoteBodies();
        QVERIFY2(bodiesHold(bodies, {QStringLiteral("alpha"), QStringLiteral("gamma"), QStringLiteral("beta")}),
                 qPrintable(bodies.join(QLatin1Char('|'))));
    }

    // The panel draws with Qt Quick's software renderer, so no OpenGL driver is loaded even once the panel has been
    // shown; a backend the user chose still wins.
    void openGLDriverOnlyWhenAskedFor_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("driverLoaded");
        QTest::newRow("default") << ""
                                 << "" << false;
        QTest::newRow("QSG_RHI_BACKEND=opengl") << "QSG_RHI_BACKEND"
                                                << "opengl" << true;
    }
    void openGLDriverOnlyWhenAskedFor() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, driverLoaded);
        const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
        QTemporaryDir folders;
        Stowly stowly(display, folders.path());
        // The test runner asks for the software renderer itself; stowly must choose on its own here.
        stowly.environment().remove(QStringLiteral("QT_QUICK_BACKEND"));
        if (!variable.isEmpty())
            stowly.environment().insert(variable, value);
        stowly.process().setProcessEnvironment(stowly.environment());
        stowly.start();
        QVERIFY(stowly.process().waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(showsWindow(display, stowly.pid(), QStringLiteral("22x22")), 15000);
        Stowly opener(display, folders.path());
        opener.start();
        QVERIFY(opener.process().waitForFinished(15000));
        std::optional<QRect> panel;
        QTRY_VERIFY_WITH_TIMEOUT((panel = windowGeometry(display, stowly.pid(), QStringLiteral("380x460"))), 10000);
        // Once the panel has drawn its tabs (the selected one's title is white), the renderer stowly chose has been
        // loaded.
        QTRY_VERIFY_WITH_TIMEOUT(whitePixels(display, *panel) > 0, 10000);

        QFile maps(QStringLiteral("/proc/%1/maps").arg(stowly.pid()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QString mapped = QString::fromLocal8Bit(maps.readAll());
        // Mesa's drivers are "<name>_dri.so", loaded through the vendor library "libGLX_<vendor>".
        const bool loaded = mapped.contains(QStringLiteral("_dri.so")) || mapped.contains(QStringLiteral("libGLX_"));
        QCOMPARE(loaded, driverLoaded);
    }

    // Without a usable display stowly says so in one line and ends with status 1, not with the toolkit's abort.
    void noDisplayIsReported_data() {
        QTest::addColumn<QString>("display");
        QTest::newRow("DISPLAY not set") << "";
        QTest::newRow("no server there") << ":4093";
    }
    void noDisplayIsReported() {
        QFETCH(QString, display);
        Stowly stowly(display);
        if (display.isEmpty())
            stowly.environment().remove(QStringLiteral("DISPLAY"));
        stowly.process().setProcessEnvironment(stowly.environment());
        stowly.start();
        QVERIFY(stowly.process().waitForFinished(15000));
        QCOMPARE(stowly.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(stowly.process().exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(stowly.process().readAllStandardError());
        QVERIFY2(errors.startsWith(QStringLiteral("Stowly needs an X11 display: ")), qPrintable(errors));
        QCOMPARE(errors.count(QLatin1Char('\n')), 1);
    }
};

QTEST_GUILESS_MAIN(tst_StowlyProcess)
#include "tst_StowlyProcess.moc"
