// Drops onto the open panel from another program, through the X server's drag-and-drop protocol (XDND): the
// pointer is driven with XTest from here, and a small program of its own starts the drag when its window is
// pressed, offering the formats a file manager, a browser or a terminal offers.
#include "clipboard/ClipboardManager.h"
#include "files/FileShelfManager.h"
#include "frame/DropdownPanel.h"
#include "base/NotificationCenter.h"
#include "frame/PanelContentModel.h"
#include "notch/DropIntake.h"
#include "platform/linux/MimeDropData.h"
#include "platform/linux/QtClock.h"

#include "PanelWorld.h"
#include "XTestPointer.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QRasterWindow>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>
#include <thread>

namespace {

const QRect panelFrame(700, 40, 380, 460);
const QRect sourceFrame(100, 300, 200, 150);

// Run as another process: a window at `sourceFrame`, outside the window manager's placement, that starts a drag
// of the formats given as "FORMAT BASE64" pairs when it is pressed. It stays until it is ended, as a real program
// does: the drop's data is read from it after the button went up.
class DragSourceWindow : public QRasterWindow {
public:
    explicit DragSourceWindow(QList<std::pair<QString, QByteArray>> payload) : m_payload(std::move(payload)) {}

protected:
    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_ready) {
            m_ready = true;
            std::cout << "ready" << std::endl;
        }
    }
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        for (const auto& [format, bytes] : m_payload)
            data->setData(format, bytes);
        // Qt lets the drag go once the drop is over.
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    }

private:
    QList<std::pair<QString, QByteArray>> m_payload;
    bool m_ready = false;
};

int dragSource(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QList<std::pair<QString, QByteArray>> payload;
    for (int i = 2; i + 1 < argc; i += 2)
        payload.append({QString::fromUtf8(argv[i]), QByteArray::fromBase64(argv[i + 1])});
    DragSourceWindow window(payload);
    window.setFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(sourceFrame);
    window.show();
    return QGuiApplication::exec();
}

} // namespace

class tst_DropOnPanel : public QObject {
    Q_OBJECT

    // The panel on the real platform, open at `panelFrame`, its drops going to the intake as at start-up.
    struct Fixture {
        platform::linux_::QtClock clock;
        PanelWorld world{clock};
        DropdownPanel panel{clock, world.state, world.center, world.tabs()};
        QTemporaryDir folder;
        QObject observer;
        int shelfRequests = 0;
        QList<bool> answers;

        Fixture() {
            panel.setDropHandler([this](const QMimeData* data) {
                const platform::linux_::MimeDropData drop(data);
                answers.append(handleDrop(drop, world.fileShelf, world.clipboard));
                return answers.last();
            });
            world.center.addObserver(Notifications::switchToFileShelf, &observer,
                                     [this](const QVariant&) { ++shelfRequests; });
            for (const char* name : {"a.txt", "Report 2026.pdf"}) {
                QFile file(folder.filePath(QString::fromUtf8(name)));
                file.open(QIODevice::WriteOnly);
                file.write("contents");
            }
            panel.setExpandedFrame(panelFrame);
            panel.showAnimated();
        }
        QStringList shelfNames() const {
            QStringList names;
            for (const ShelfFile& file : world.fileShelf.files())
                names.append(file.name);
            return names;
        }
    };

private slots:
    // Each payload is what the dragging program offers, as "format" then bytes; "@" stands for the folder
    // holding a.txt and "Report 2026.pdf", "{host}" for this machine's name.
    void dropsFromOtherPrograms_data() {
        QTest::addColumn<QStringList>("payload");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("shelf");
        QTest::addColumn<QString>("clip");

        QTest::newRow("file manager, several files")
            << QStringList{"text/uri-list", "file://@/a.txt\r\nfile://@/Report%202026.pdf\r\n",
                           "x-special/gnome-icon-list", "file://@/a.txt\r\n"}
            << true << QStringList{"Report 2026.pdf", "a.txt"} << "";
        QTest::newRow("file manager naming the machine")
            << QStringList{"text/uri-list", "file://{host}@/Report%202026.pdf\r\n"} << true
            << QStringList{"Report 2026.pdf"} << "";
        // Qt's X11 layer offers every URI list as text/x-moz-url in UTF-16 as well, as browsers do.
        QTest::newRow("browser link") << QStringList{"text/uri-list",
                                                     "https://example.org/a%20b\r\n",
                                                     "_NETSCAPE_URL",
                                                     "https://example.org/a%20b\nExample page",
                                                     "text/plain;charset=utf-8",
                                                     "https://example.org/a%20b"}
                                      << true << QStringList{} << "https://example.org/a%20b";
        QTest::newRow("browser link to a file")
            << QStringList{"text/uri-list",         "file://@/a.txt\r\n",       "_NETSCAPE_URL",
                           "file://@/a.txt\na.txt", "text/plain;charset=utf-8", "file://@/a.txt"}
            << true << QStringList{"a.txt"} << "";
        QTest::newRow("terminal text of paths")
            << QStringList{"text/plain", "@/a.txt\r\n@/missing.txt\r\n@/Report 2026.pdf\r\n"} << true
            << QStringList{"Report 2026.pdf", "a.txt"} << "";
        QTest::newRow("text") << QStringList{"text/plain", "  Lunch at noon, room 4\r\n"} << true << QStringList{}
                              << "Lunch at noon, room 4";
        QTest::newRow("picture only") << QStringList{"image/png", "\x89PNG"} << false << QStringList{} << "";
    }
    void dropsFromOtherPrograms() {
        QFETCH(QStringList, payload);
        QFETCH(bool, taken);
        QFETCH(QStringList, shelf);
        QFETCH(QString, clip);
        Fixture f;
        QVERIFY(f.folder.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(f.panel.window()->isExposed(), 5000);
        // Until the unfold is over the panel's shape does not cover the point the drag goes to.
        QTRY_VERIFY_WITH_TIMEOUT(f.panel.window()->mask().contains(panelFrame.center() - panelFrame.topLeft()), 5000);

        QStringList arguments{QStringLiteral("--drag-source")};
        for (qsizetype i = 0; i + 1 < payload.size(); i += 2) {
            QString bytes = payload[i + 1];
            bytes.replace(QLatin1Char('@'), f.folder.path())
                .replace(QLatin1String("{host}"), QSysInfo::machineHostName());
            arguments << payload[i] << QString::fromLatin1(bytes.toUtf8().toBase64());
        }
        QProcess source;
        source.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(source.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += source.readAllStandardOutput()).contains("ready\n"), 10000);

        std::thread drag = XTestPointer::dragInBackground(sourceFrame.center(), panelFrame.center());
        const auto joinDrag = qScopeGuard([&drag] { drag.join(); });
        QTRY_COMPARE_WITH_TIMEOUT(f.answers.size(), 1, 15000);
        source.kill();
        source.waitForFinished();

        QCOMPARE(f.shelfRequests, 1);
        QCOMPARE(f.panel.contentModel()->activeTab(), StowlyTab::shelf);
        QCOMPARE(f.answers.first(), taken);
        QCOMPARE(f.shelfNames(), shelf);
        if (clip.isEmpty()) {
            QVERIFY(f.world.clipboard.items().isEmpty());
        } else {
            QCOMPARE(f.world.clipboard.items().size(), 1);
            QCOMPARE(f.world.clipboard.items().first().preview(), clip);
            QCOMPARE(f.world.clipboard.items().first().sourceApp, std::optional<QString>(QStringLiteral("Drop")));
        }
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--drag-source") == 0)
        return dragSource(argc, argv);
    QApplication app(argc, argv);
    tst_DropOnPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DropOnPanel.moc"
