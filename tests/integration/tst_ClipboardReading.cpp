#include "clipboard/ClipboardManager.h"

#include "ClipboardPeers.h"
#include "X11ClipboardWorld.h"

#include <QGuiApplication>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

namespace {

// Every warning, from any thread, kept for the test to read; each is still printed.
QMutex g_warningsLock;
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg) {
        QMutexLocker lock(&g_warningsLock);
        g_warnings.append(message);
    }
    g_previousHandler(type, context, message);
}

QStringList warningsWith(const QString& part) {
    QMutexLocker lock(&g_warningsLock);
    return g_warnings.filter(part);
}

int warningsContaining(const QString& part) {
    return int(warningsWith(part).size());
}

} // namespace

// Reading the real X11 clipboard while other clients misbehave or send a lot: the main thread stays free.
class tst_ClipboardReading : public QObject {
    Q_OBJECT

    struct World : X11ClipboardWorld {
        using X11ClipboardWorld::X11ClipboardWorld;
        QString topText() const { return manager.items().isEmpty() ? QString() : manager.items()[0].content.text(); }
    };

    // Short waits, so that giving up on a silent owner takes a second rather than several.
    static platform::linux_::X11ClipboardReader::Limits quickLimits() {
        platform::linux_::X11ClipboardReader::Limits limits;
        limits.requestTimeoutMs = 300;
        limits.retryDelaysMs = {50, 100};
        return limits;
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        g_previousHandler = qInstallMessageHandler(keepWarnings);
    }

    void anOwnerThatDoesNotAnswerStallsNothing_data() {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<QString>("lastRequest");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("reportsPerCopy");
        QTest::newRow("never answers") << QByteArray(ClipboardPeers::silentOwner) << "request TARGETS"
                                       << "does not answer" << 0;
        QTest::newRow("answers only TARGETS") << QByteArray(ClipboardPeers::targetsOnlyOwner) << "request UTF8_STRING"
                                              << "image/png, UTF8_STRING did not arrive" << 1;
    }

    void anOwnerThatDoesNotAnswerStallsNothing() {
        QFETCH(QByteArray, role);
        QFETCH(QString, lastRequest);
        QFETCH(QString, report);
        QFETCH(int, reportsPerCopy);
        World world(quickLimits());
        // A text field, as on the Clip tab: Qt Quick's fields look at every clipboard change to know whether
        // they can paste.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextInput { text: \"search\" }", QUrl());
        const std::unique_ptr<QObject> field(component.create());
        QVERIFY2(field, qPrintable(component.errorString()));
        QVERIFY(ClipboardPeers::xclipCopy("before the owner", QStringLiteral("UTF8_STRING")));
        QTRY_COMPARE(world.topText(), QStringLiteral("before the owner"));
        const int reportsBefore = warningsContaining(report);
        const qint64 count = world.pasteboard.changeCount();
        ClipboardPeers::Heartbeat heartbeat;

        ClipboardPeers::Peer owner(role.constData());
        QVERIFY(owner.waitFor(QStringLiteral("ready")));
        // The owner's report of the request reaches this thread while the request is still unanswered, and the
        // event loop goes on turning while it waits.
        QVERIFY(owner.waitFor(lastRequest));
        const int ticks = heartbeat.ticks();
        QTRY_VERIFY(heartbeat.ticks() >= ticks + 20);
        QTRY_COMPARE(warningsContaining(report), reportsBefore + 1);
        // Given up on, the change counts as one that offered nothing.
        QTRY_COMPARE(world.pasteboard.changeCount(), count + 1);
        QCOMPARE(world.topText(), QStringLiteral("before the owner"));

        // A second copy by the same owner is tried again; a silent owner is not reported twice.
        const int requests = int(owner.lines().count(lastRequest));
        owner.copyAgain();
        QVERIFY(owner.waitFor(lastRequest, requests + 1));
        QTRY_COMPARE(world.pasteboard.changeCount(), count + 2);
        QCOMPARE(warningsContaining(report), reportsBefore + 1 + reportsPerCopy);

        // A copy by a client that answers is captured as usual.
        QVERIFY(ClipboardPeers::xclipCopy("after the owner", QStringLiteral("UTF8_STRING")));
        QTRY_COMPARE(world.topText(), QStringLiteral("after the owner"));
        QCOMPARE(world.manager.items().size(), 2);
        heartbeat.stop();
        std::cout << "longest main-thread block beside the owner: " << heartbeat.longestGapMs() << " ms" << std::endl;
    }

    // An owner that sends an image in pieces without end, or stops sending midway: the image is given up, once,
    // and reported with the owner and the type; the copy's text is still kept.
    void aTransferThatDoesNotEndIsGivenUp_data() {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<QString>("report");
        QTest::newRow("sends without end") << QByteArray(ClipboardPeers::endlessOwner)
                                           << "holds more than the 4 MB one read may take: image/png given up";
        QTest::newRow("stops midway") << QByteArray(ClipboardPeers::stallingOwner) << "image/png did not arrive";
    }

    void aTransferThatDoesNotEndIsGivenUp() {
        QFETCH(QByteArray, role);
        QFETCH(QString, report);
        constexpr qsizetype limit = 4 * 1024 * 1024;
        platform::linux_::X11ClipboardReader::Limits limits = quickLimits();
        limits.readLimitBytes = limit;
        World world(limits);
        const qint64 count = world.pasteboard.changeCount();
        const int reportsBefore = warningsContaining(report);

        ClipboardPeers::Peer owner(role.constData());
        QVERIFY(owner.waitFor(QStringLiteral("ready")));
        const QString window = owner.lines().first();
        QVERIFY(window.startsWith(QStringLiteral("window 0x")));
        QTRY_COMPARE_WITH_TIMEOUT(world.topText(), QStringLiteral("caption"), 20000);
        QCOMPARE(world.manager.items().size(), 1);
        QCOMPARE(world.pasteboard.changeCount(), count + 1);
        const QStringList reports = warningsWith(report);
        QCOMPARE(reports.size(), reportsBefore + 1);
        QVERIFY2(reports.last().contains(window), qPrintable(reports.last()));

        // The transfer is over for this side: the owner is asked for no further piece, and what was taken stayed
        // within the limit.
        const qsizetype pieces = owner.lines().count(QStringLiteral("piece"));
        QVERIFY(pieces > 0);
        QVERIFY2(pieces * 64 * 1024 <= limit + 64 * 1024, qPrintable(QString::number(pieces)));
        QTest::qWait(500);
        QCOMPARE(owner.lines().count(QStringLiteral("piece")), pieces);
        QCOMPARE(warningsContaining(report), reportsBefore + 1);
    }

    void aHugeTextArrivesWhole() {
        World world;
        QByteArray text(100 * 1024 * 1024, 'x');
        for (qsizetype i = 0; i < text.size(); i += 4099)
            text[i] = char('a' + i % 26);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.txt"));
        QVERIFY(ClipboardPeers::writeFile(path, text));
        ClipboardPeers::Heartbeat heartbeat;
        QVERIFY(ClipboardPeers::xclipCopyFile(path, QStringLiteral("UTF8_STRING")));
        QTRY_VERIFY_WITH_TIMEOUT(!world.manager.items().isEmpty(), 60000);
        heartbeat.stop();
        QCOMPARE(world.manager.items()[0].content.text().size(), text.size());
        QVERIFY(world.manager.items()[0].content.text() == QString::fromLatin1(text));
        std::cout << "longest main-thread block with a 100 MB text: " << heartbeat.longestGapMs() << " ms" << std::endl;
    }
};

int main(int argc, char** argv) {
    if (const int status = ClipboardPeers::runClipboardPeer(argc, argv); status >= 0)
        return status;
    QGuiApplication app(argc, argv);
    tst_ClipboardReading test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ClipboardReading.moc"
