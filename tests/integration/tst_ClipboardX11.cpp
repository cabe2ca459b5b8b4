#include "clipboard/ClipboardManager.h"
#include "base/SettingsManager.h"
#include "files/ScreenshotManager.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11Workspace.h"

#include "FakeClock.h"
#include "FakeFolderWatcher.h"
#include "FakeScreenshotPreferences.h"
#include "FlatPng.h"
#include "MemoryUserDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <iostream>

namespace {

// Run as another process: puts a password manager's copy on the clipboard and serves it until killed.
int offerSecret(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("hunter2"));
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(mime);
    std::cout << "ready" << std::endl;
    return QGuiApplication::exec();
}

QMutex warningsLock;
QStringList warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const QMutexLocker locker(&warningsLock);
    warnings.append(message);
}

} // namespace

// Stowly against the real X11 clipboard and window manager, with other processes copying.
class tst_ClipboardX11 : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<platform::linux_::QtPasteboard> m_pasteboard;
    std::unique_ptr<platform::linux_::X11Workspace> m_workspace;
    FakeClock m_clock;
    MemoryUserDefaults m_defaults;
    std::unique_ptr<SettingsManager> m_settings;
    std::unique_ptr<ClipboardManager> m_manager;
    QProcess m_frontApp;

    // Copies with xclip from a file holding the bytes, offering one target, and waits until the clipboard's
    // owner has changed. xclip's server keeps its output open, so it goes to /dev/null.
    void xclipCopy(const QByteArray& bytes, const QString& target) {
        const QString path = m_dir.filePath(QStringLiteral("copy-%1").arg(QDateTime::currentMSecsSinceEpoch()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const qint64 before = m_pasteboard->changeCount();
        QProcess xclip;
        xclip.setStandardOutputFile(QProcess::nullDevice());
        xclip.setStandardErrorFile(QProcess::nullDevice());
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", target, "-i", path});
        QTRY_VERIFY(xclip.state() == QProcess::NotRunning);
        QCOMPARE(xclip.exitCode(), 0);
        QTRY_VERIFY(m_pasteboard->changeCount() > before);
    }

    // Reads the clipboard with xclip while this process answers its request.
    QByteArray xclipPaste(const QString& target) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", target});
        [&] { QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 10000); }();
        return xclip.readAllStandardOutput();
    }

    void poll() { m_clock.advance(0.5); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_pasteboard = std::make_unique<platform::linux_::QtPasteboard>();
        m_workspace = std::make_unique<platform::linux_::X11Workspace>();
        m_settings = std::make_unique<SettingsManager>(m_defaults);
        m_manager = std::make_unique<ClipboardManager>(*m_pasteboard, *m_workspace, m_clock, *m_settings);

        // Another application in front: its copies carry its name.
        m_frontApp.start(QStringLiteral("xlogo"), {});
        QVERIFY(m_frontApp.waitForStarted());
        QTRY_COMPARE(m_workspace->frontmostApplication().value_or(platform::RunningApplication{}).localizedName,
                     QStringLiteral("XLogo"));
    }

    void cleanupTestCase() {
        m_manager.reset();
        if (m_frontApp.state() != QProcess::NotRunning) {
            m_frontApp.kill();
            m_frontApp.waitForFinished();
        }
    }

    void capturesWhatOtherProcessesCopy() {
        xclipCopy("on the clipboard before the start", QStringLiteral("UTF8_STRING"));
        m_manager->startMonitoring();
        poll();
        QVERIFY(m_manager->items().isEmpty());

        xclipCopy("Hello from another process", QStringLiteral("UTF8_STRING"));
        poll();
        QCOMPARE(m_manager->items().size(), 1);
        QCOMPARE(m_manager->items()[0].content.kind(), ClipboardContent::Kind::Text);
        QCOMPARE(m_manager->items()[0].content.text(), QStringLiteral("Hello from another process"));
        QCOMPARE(m_manager->items()[0].sourceApp, std::optional<QString>("XLogo"));

        const QString first = m_dir.filePath(QStringLiteral("first file.txt"));
        const QString second = m_dir.filePath(QStringLiteral("second.txt"));
        xclipCopy(QUrl::fromLocalFile(first).toEncoded() + "\r\n" + QUrl::fromLocalFile(second).toEncoded() + "\r\n",
                  QStringLiteral("text/uri-list"));
        poll();
        QCOMPARE(m_manager->items().size(), 2);
        QCOMPARE(m_manager->items()[0].content.kind(), ClipboardContent::Kind::FileURL);
        QCOMPARE(m_manager->items()[0].content.fileURL(), QUrl::fromLocalFile(first));

        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(QColor(10, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
        xclipCopy(png, QStringLiteral("image/png"));
        poll();
        QCOMPARE(m_manager->items().size(), 3);
        QCOMPARE(m_manager->items()[0].content.kind(), ClipboardContent::Kind::Image);
        QCOMPARE(m_manager->items()[0].content.image().size(), QSize(64, 32));
        QCOMPARE(m_manager->items()[0].content.image().pixelColor(5, 5), QColor(10, 120, 200));

        xclipCopy(R"({\rtf1\ansi{\fonttbl\f0 Sans;}\f0 Some {\b bold} words\par})", QStringLiteral("text/rtf"));
        poll();
        QCOMPARE(m_manager->items().size(), 4);
        QCOMPARE(m_manager->items()[0].content.kind(), ClipboardContent::Kind::RTF);
        QCOMPARE(m_manager->items()[0].preview(), QStringLiteral("Some bold words"));

        // GNOME's file managers offer the copied files in a list of their own.
        const QString third = m_dir.filePath(QStringLiteral("third.txt"));
        xclipCopy("copy\n" + QUrl::fromLocalFile(third).toEncoded(), QStringLiteral("x-special/gnome-copied-files"));
        poll();
        QCOMPARE(m_manager->items().size(), 5);
        QCOMPARE(m_manager->items()[0].content.fileURL(), QUrl::fromLocalFile(third));
    }

    void aSecretIsNeverCaptured() {
        const int before = int(m_manager->items().size());
        const qint64 count = m_pasteboard->changeCount();
        QProcess helper;
        helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--offer-secret")});
        QVERIFY(helper.waitForStarted());
        QByteArray output;
        QTRY_VERIFY2((output += helper.readAllStandardOutput()).contains("ready"),
                     output + helper.readAllStandardError());
        QTRY_VERIFY(m_pasteboard->changeCount() > count);
        // The change is there and marked; its text is never even read.
        QVERIFY(m_pasteboard->isConcealed());
        QVERIFY(m_pasteboard->stringForType().isEmpty());
        poll();
        poll();
        QCOMPARE(m_manager->items().size(), before);
        for (const ClipboardItem& item : m_manager->items())
            QVERIFY(!item.preview().contains(QStringLiteral("hunter2")));
        helper.kill();
        helper.waitForFinished();
    }

    void anIdenticalCopyPromotes() {
        const ClipboardItem text = m_manager->items().last();
        QCOMPARE(text.content.text(), QStringLiteral("Hello from another process"));
        const qsizetype count = m_manager->items().size();
        xclipCopy("Hello from another process", QStringLiteral("UTF8_STRING"));
        poll();
        QCOMPARE(m_manager->items().size(), count);
        QCOMPARE(m_manager->items()[0].id, text.id);
    }

    void aCopyBackIsReadableByOthers() {
        const ClipboardItem image =
            *std::find_if(m_manager->items().begin(), m_manager->items().end(), [](const ClipboardItem& item) {
                return item.content.kind() == ClipboardContent::Kind::Image;
            });
        QVERIFY(m_manager->copyToPasteboard(image));
        QCOMPARE(m_manager->items()[0].id, image.id);
        const QByteArray pastedPng = xclipPaste(QStringLiteral("image/png"));
        const QImage pasted = QImage::fromData(pastedPng, "PNG");
        QCOMPARE(pasted.size(), QSize(64, 32));
        // Others get the very PNG that was copied, not a new encoding of it.
        QCOMPARE(pastedPng, image.content.imageData());
        QCOMPARE(pasted.pixelColor(1, 1), QColor(10, 120, 200));
        QVERIFY(!xclipPaste(QStringLiteral("image/tiff")).isEmpty());

        const ClipboardItem text =
            *std::find_if(m_manager->items().begin(), m_manager->items().end(), [](const ClipboardItem& item) {
                return item.content.kind() == ClipboardContent::Kind::Text;
            });
        const qsizetype count = m_manager->items().size();
        QVERIFY(m_manager->copyToPasteboard(text));
        const ClipboardItem copiedBack = m_manager->items()[0];
        QCOMPARE(copiedBack.id, text.id);
        QCOMPARE(xclipPaste(QStringLiteral("UTF8_STRING")), QByteArray("Hello from another process"));
        // The write was counted at once: the polls see no change, so the entry is not promoted again.
        m_clock.advance(5);
        QCOMPARE(m_manager->items().size(), count);
        QCOMPARE(m_manager->items()[0], copiedBack);
    }

    void ourOwnWindowDoesNotBecomeTheSource() {
        QWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto app = m_workspace->frontmostApplication();
        QVERIFY(app);
        QCOMPARE(app->localizedName, QStringLiteral("XLogo"));

        xclipCopy("copied while our window is active", QStringLiteral("UTF8_STRING"));
        poll();
        QCOMPARE(m_manager->items()[0].sourceApp, std::optional<QString>("XLogo"));
    }

    // A screenshot copied from the Shots tab is the file itself, under its own type alone, for every other program;
    // this process never asks itself for it, and the history takes it, as the bytes written, at the next tick.
    void aScreenshotCopyIsTheFileItself_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QImage noise(300, 200, QImage::Format_RGB32);
        QRandomGenerator random(5);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
        const auto encoded = [&noise](const char* format) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            noise.save(&buffer, format);
            return bytes;
        };
        QTest::newRow("PNG") << "Screenshot 1.png" << encoded("PNG") << "image/png";
        QTest::newRow("JPEG") << "Screenshot 1.jpg" << encoded("JPG") << "image/jpeg";
        QTest::newRow("TIFF") << "Screenshot 1.tiff" << encoded("TIFF") << "image/tiff";
        QTest::newRow("flat 5600 x 5600 PNG")
            << "Screenshot 1.png" << flatPng(QSize(5600, 5600), QColor(40, 40, 44)) << "image/png";
    }
    void aScreenshotCopyIsTheFileItself() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QTemporaryDir folder;
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        FakeFolderWatcher watcher;
        FakeScreenshotPreferences preferences(folder.path());
        ScreenshotManager shots(watcher, preferences, *m_pasteboard, m_clock);
        QTRY_COMPARE(shots.itemCount(), 1);
        m_manager->startMonitoring();
        m_manager->clearAll();
        {
            const QMutexLocker locker(&warningsLock);
            warnings.clear();
        }
        const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

        QSignalSpy copied(&shots, &ScreenshotManager::imageCopied);
        shots.copyImageToPasteboard(shots.items().first());
        QTRY_COMPARE(copied.count(), 1);
        QStringList images;
        for (const QByteArray& target : xclipPaste(QStringLiteral("TARGETS")).split('\n')) {
            if (target.startsWith("image/"))
                images.append(QString::fromLatin1(target.trimmed()));
        }
        QCOMPARE(images, QStringList{type});
        QCOMPARE(xclipPaste(type), bytes);
        // Nothing is converted for a program that asks for another type.
        QVERIFY(xclipPaste(QStringLiteral("image/bmp")).isEmpty());

        poll();
        QTRY_COMPARE(m_manager->items().size(), 1);
        const ClipboardContent& content = m_manager->items()[0].content;
        QCOMPARE(content.kind(), ClipboardContent::Kind::Image);
        QCOMPARE(content.imageData(), bytes);
        const QMutexLocker locker(&warningsLock);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--offer-secret") == 0)
        return offerSecret(argc, argv);
    QApplication app(argc, argv);
    tst_ClipboardX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ClipboardX11.moc"
