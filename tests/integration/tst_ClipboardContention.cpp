/*
 * Runs the clipboard manager on X11 while a second process reads every change. It copies twenty
 * PNG images and twenty texts in turn through xclip. It then checks that the history keeps all
 * forty, newest first, with each image equal to the file copied. The same executable also serves
 * as that peer process, and main chooses which role to play.
 */
#include "clipboard/ClipboardManager.h"

#include "ClipboardPeers.h"
#include "ClipboardWorld.h"
#include "X11ClipboardWorld.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

// Copies made while another client reads every target of every change, as clipboard managers do: both read the
// same owner at the same moment, and the history still keeps every copy, in order.
class tst_ClipboardContention : public QObject {
    Q_OBJECT

private slots:
    // The test needs the xcb platform, so any other platform fails here at the start.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void everyCopyIsKeptBesideAnotherReader() {
        X11ClipboardWorld world;
        QTemporaryDir dir;
        QStringList images;
        for (int i = 0; i < 20; ++i) {
            images.append(dir.filePath(QStringLiteral("%1.png").arg(i)));
            QVERIFY(
                ClipboardPeers::writeFile(images.last(), encodedImage(noiseImage(1920, 1080, quint32(i + 1)), "PNG")));
        }
        // The reader must report ready before the first copy, or it could miss the first change.
        ClipboardPeers::Peer other(ClipboardPeers::reader);
        QVERIFY(other.waitFor(QStringLiteral("ready")));
        ClipboardPeers::Heartbeat heartbeat;
        QStringList expected;
        for (int i = 0; i < 20; ++i) {
            QVERIFY(ClipboardPeers::xclipCopyFile(images[i], QStringLiteral("image/png")));
            // The peer's change count is cumulative: after round i's image it has seen 2i+1
            // changes, so round 0 waits for 1 and round 19 for 39.
            QVERIFY2(other.waitFor(QStringLiteral("change"), 2 * i + 1, 30000), "the other reader saw no change");
            QTRY_VERIFY_WITH_TIMEOUT(world.manager.items().size() == 2 * i + 1, 30000);
            QCOMPARE(world.manager.items()[0].content.kind(), ClipboardContent::Kind::Image);
            // Prepend, because the history lists the newest item first.
            expected.prepend(QStringLiteral("Image"));

            const QString text = QStringLiteral("text number %1").arg(i);
            QVERIFY(ClipboardPeers::xclipCopy(text.toUtf8(), QStringLiteral("UTF8_STRING")));
            QVERIFY(other.waitFor(QStringLiteral("change"), 2 * i + 2, 30000));
            QTRY_VERIFY_WITH_TIMEOUT(world.manager.items().size() == 2 * i + 2, 30000);
            expected.prepend(text);
        }
        heartbeat.stop();
        QStringList previews;
        for (const ClipboardItem& item : world.manager.items())
            previews.append(item.preview());
        QCOMPARE(previews, expected);
        // Each image is the one copied, in its place.
        for (int i = 0; i < 20; ++i) {
            QFile file(images[i]);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The history holds 40 items, newest first, so image i sits at index 39 - 2i. Image 0
            // is at 39, the oldest slot, and image 19 is at 1, just under the last text.
            QCOMPARE(world.manager.items()[39 - 2 * i].content.image(), QImage::fromData(file.readAll(), "PNG"));
        }
        std::cout << "longest main-thread block with 40 copies: " << heartbeat.longestGapMs() << " ms" << std::endl;
    }
};

int main(int argc, char** argv) {
    // A non-negative status means this process was started as a clipboard peer. It exits with that
    // status and runs no tests.
    if (const int status = ClipboardPeers::runClipboardPeer(argc, argv); status >= 0)
        return status;
    QGuiApplication app(argc, argv);
    tst_ClipboardContention test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ClipboardContention.moc"
