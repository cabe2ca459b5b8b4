// The notch pill on a real X display (Xvfb under matchbox): where it sits, that it never takes the focus from the
// window the user types in, that the pointer moved onto it (XTest) opens the panel below and moving away folds it,
// that a file dragged onto it lands on the shelf, and that a still pointer costs no frames.
#include "frame/AppDelegate.h"
#include "files/FileShelfManager.h"
#include "frame/DropdownPanel.h"
#include "frame/PanelContentModel.h"
#include "notch/DropIntake.h"
#include "frame/QmlModule.h"
#include "notch/NotchWindow.h"
#include "platform/linux/MimeDropData.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtFrameClock.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11PointerMonitor.h"

#include "FakeAppSubsystems.h"
#include "FakeFileIcons.h"
#include "FakeStatusItem.h"
#include "PanelWorld.h"
#include "TargetWindowProcess.h"
#include "XTestPointer.h"
#include "Xdotool.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QTemporaryFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <cstring>
#include <thread>
#include <iostream>

namespace {

int runTarget(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Typing target"));
    auto* field = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(320, 80);
    window.show();
    field->setFocus();
    std::cout << "ready " << window.winId() << std::endl;
    return QApplication::exec();
}

// Moves the pointer as a mouse would, through XTest (a warp, as xdotool makes, is no move of the device), and waits
// until the display reports it there.
bool moveTo(const QPoint& at) {
    XTestPointer().moveTo(at);
    return QTest::qWaitFor([&] { return QCursor::pos() == at; }, 2000);
}

// Where the pointer monitor last reported the pointer. Its monitors hear each move in one call, so once this one
// has heard a position, every other monitor (the notch's, the delegate's) has reacted to it.
struct HeardPosition {
    QPoint last;
    std::vector<std::unique_ptr<platform::PointerMonitor::Monitor>> monitors;
    explicit HeardPosition(platform::PointerMonitor& pointer) {
        for (const auto scope : {platform::PointerMonitor::Scope::global, platform::PointerMonitor::Scope::local})
            monitors.push_back(pointer.addMoveMonitor(scope, [this](const QPoint& at) { last = at; }));
    }
};

// Counts the button releases a window receives.
struct Releases : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            ++count;
        return false;
    }
};

quint64 activeWindow() {
    QByteArray out;
    return xdotool({"getactivewindow"}, &out) ? out.trimmed().toULongLong() : 0;
}

// The notch as the screen reports it: 180 wide, the top bar's height but at least 25, at the top centre.
QRect expectedNotch(const platform::Screens& screens) {
    const auto screen = screens.builtInScreen();
    const int height = std::max(25, screen->topBarHeight());
    return QRect(screen->frame.center().x() + 1 - 90, screen->frame.top(), 180, height);
}

struct Seams {
    platform::linux_::QtClock clock;
    platform::linux_::QtScreens screens;
    platform::linux_::X11PointerMonitor pointer;
    platform::linux_::QtFrameClock frames;
    PanelWorld world{clock};
    Seams() { QVERIFY(pointer.start()); }
};

// The application's delegate with the real panel and notch pill.
struct App : Seams {
    FakeStatusItem statusItem;
    DropdownPanel* panel = nullptr;
    FakeAppSubsystems subsystems;
    std::unique_ptr<AppDelegate> delegate;
    App() {
        subsystems.panelMaker = [this] {
            auto made = std::make_unique<DropdownPanel>(clock, world.state, world.center, world.tabs());
            panel = made.get();
            return made;
        };
        subsystems.notchMaker = [this](std::function<void()> onHover) {
            return std::make_unique<NotchWindow>(NotchWindow::Seams{screens, pointer, frames}, notchWindowView(),
                                                 world.state, world.center, std::move(onHover));
        };
        delegate = std::make_unique<AppDelegate>(AppDelegate::Seams{statusItem, screens, nullptr, &pointer, &clock},
                                                 world.settings, subsystems);
        delegate->applicationDidFinishLaunching();
    }
};

// Another program's window that starts dragging a file as soon as it is pressed.
int runDragSource(int argc, char** argv) {
    QApplication app(argc, argv);
    class Source : public QWidget {
    public:
        QUrl file;

    protected:
        void mousePressEvent(QMouseEvent*) override {
            auto* drag = new QDrag(this);
            auto* data = new QMimeData;
            data->setUrls({file});
            drag->setMimeData(data);
            drag->exec(Qt::CopyAction);
        }
    } source;
    source.file = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
    source.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    source.setGeometry(100, 500, 200, 200);
    source.show();
    if (!QTest::qWaitForWindowExposed(&source))
        return 1;
    std::cout << "ready" << std::endl;
    return QApplication::exec();
}

} // namespace

class tst_NotchDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerStowlyQmlModule(); }

    void init() {
        // Every case starts with the pointer far from the notch.
        QVERIFY(moveTo(QPoint(700, 800)));
    }

    void thePillSitsAtTheTopCentre() {
        Seams s;
        NotchWindow notch({s.screens, s.pointer, s.frames}, notchWindowView(), s.world.state, s.world.center, {});
        const QRect expected = expectedNotch(s.screens);
        QTRY_VERIFY_WITH_TIMEOUT(notch.window()->isExposed(), 5000);
        QCOMPARE(notch.frame(), expected);
        // Where the X server has it, not just Qt's idea of it.
        QByteArray geometry;
        QVERIFY(xdotool({"getwindowgeometry", QString::number(notch.window()->winId())}, &geometry));
        QVERIFY2(geometry.contains(QStringLiteral("Position: %1,%2").arg(expected.x()).arg(expected.y()).toUtf8()),
                 geometry.constData());
        QVERIFY2(
            geometry.contains(QStringLiteral("Geometry: %1x%2").arg(expected.width()).arg(expected.height()).toUtf8()),
            geometry.constData());
    }

    void hoveringAndClickingThePillLeavesTheFocusWhereItIs() {
        Seams s;
        QProcess target;
        const quint64 targetWindow = startTargetWindow(target, QString());
        QVERIFY(targetWindow);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), targetWindow, 5000);

        NotchWindow notch({s.screens, s.pointer, s.frames}, notchWindowView(), s.world.state, s.world.center, {});
        QTRY_VERIFY_WITH_TIMEOUT(notch.window()->isExposed(), 5000);
        const QRect rest = notch.frame();
        QVERIFY(moveTo(rest.center()));
        QTRY_COMPARE_WITH_TIMEOUT(notch.hoverProgress(), 1.0, 5000);
        // A window manager that gives the focus on a click does so before the window sees the click.
        Releases releases;
        notch.window()->installEventFilter(&releases);
        QVERIFY(xdotool({"click", "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(releases.count, 1, 5000);
        QCOMPARE(activeWindow(), targetWindow);
        QVERIFY(!QGuiApplication::focusWindow());
        // The expanded pill: 20 wider, 8 taller, still centred and hanging from the top.
        QCOMPARE(notch.frame(), rest.adjusted(-10, 0, 10, 8));

        target.kill();
        target.waitForFinished();
    }

    void thePointerOnTheNotchOpensThePanelAndLeavingFoldsIt() {
        App app;
        auto& s = app;
        NotchHover& delegate = app.delegate->notchHover();
        DropdownPanel* panel = app.panel;
        NotchWindow* notch = delegate.notchWindow();
        QVERIFY(notch && panel);
        QTRY_VERIFY_WITH_TIMEOUT(notch->window()->isExposed(), 5000);

        QVERIFY(moveTo(notch->frame().center()));
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
        const QRect screen = *s.screens.builtInScreenFrame();
        QCOMPARE(panel->frame(), QRect(screen.center().x() + 1 - 190, screen.top(), 380, 460));
        QVERIFY(delegate.panelOpenedViaHover());

        // Down into the panel: it stays, no hide pending.
        HeardPosition heard(s.pointer);
        const QPoint inPanel(screen.center().x(), 300);
        QVERIFY(moveTo(inPanel));
        QTRY_COMPARE_WITH_TIMEOUT(heard.last, inPanel, 5000);
        QVERIFY(!delegate.isHoverHidePending());
        QVERIFY(delegate.panelOpenedViaHover());
        QVERIFY(panel->isVisible());
        // Away from both: it folds and leaves the screen, and the pill collapses.
        QVERIFY(moveTo(QPoint(100, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(notch->hoverProgress(), 0.0, 5000);
        QVERIFY(!delegate.panelOpenedViaHover());

        // The settings switch takes the pill away and brings it back.
        delegate.setNotchWindowEnabled(false);
        QVERIFY(!delegate.notchWindow());
        const QPoint onNotch(screen.center().x(), 5);
        QVERIFY(moveTo(onNotch));
        QTRY_COMPARE_WITH_TIMEOUT(heard.last, onNotch, 5000);
        QVERIFY(!panel->isVisible());
        QVERIFY(moveTo(QPoint(100, 800)));
        delegate.setNotchWindowEnabled(true);
        QVERIFY(delegate.notchWindow());
        QTRY_VERIFY_WITH_TIMEOUT(delegate.notchWindow()->window()->isExposed(), 5000);
        QVERIFY(moveTo(QPoint(screen.center().x(), 5)));
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
    }

    // A file dragged from another program onto the pill asks for the Shelf tab and opens the panel below, which
    // then lies over the pill and takes the drop into the same intake.
    void aFileDraggedOntoThePillLandsOnTheShelf() {
        App app;
        FakeFileIcons icons;
        FileShelfManager shelf(icons, app.clock);
        const auto intake = [&](const QMimeData* data) {
            const platform::linux_::MimeDropData drop(data);
            return handleDrop(drop, shelf, app.world.clipboard);
        };
        app.panel->setDropHandler(intake);
        NotchWindow* notch = app.delegate->notchHover().notchWindow();
        notch->setDropHandler(intake);
        QTRY_VERIFY_WITH_TIMEOUT(notch->window()->isExposed(), 5000);

        QTemporaryFile file;
        QVERIFY(file.open());
        QProcess source;
        source.setStandardErrorFile(QProcess::nullDevice());
        source.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--drag-source"), file.fileName()});
        QVERIFY(source.waitForStarted());
        while (!source.canReadLine() && source.waitForReadyRead(10000)) {
        }
        QCOMPARE(source.readLine().trimmed(), QByteArray("ready"));

        std::thread drag = XTestPointer::dragInBackground(QPoint(200, 600), notch->frame().center());
        QTRY_COMPARE_WITH_TIMEOUT(shelf.fileCount(), 1, 15000);
        drag.join();
        QCOMPARE(shelf.files().front().url, QUrl::fromLocalFile(file.fileName()));
        // The drag asked for the Shelf tab on its way in and opened the panel from the notch, on that tab.
        QVERIFY(app.panel->isVisible());
        QVERIFY(app.delegate->notchHover().panelOpenedViaHover());
        QCOMPARE(app.panel->contentModel()->activeTab(), StowlyTab::shelf);

        source.kill();
        source.waitForFinished();
    }

    void aStillPointerCostsNoFrames() {
        Seams s;
        NotchWindow notch({s.screens, s.pointer, s.frames}, notchWindowView(), s.world.state, s.world.center, {});
        QTRY_VERIFY_WITH_TIMEOUT(notch.window()->isExposed(), 5000);
        QVERIFY(moveTo(notch.frame().center()));
        QTRY_COMPARE_WITH_TIMEOUT(notch.hoverProgress(), 1.0, 5000);
        // The animation made frames, and once it ended the frame timer stopped.
        QVERIFY(s.frames.framesRun() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!s.frames.isRunning(), 5000);

        const quint64 frames = s.frames.framesRun();
        const quint64 moves = s.pointer.movesSeen();
        QTest::qWait(1000);
        QCOMPARE(s.frames.framesRun(), frames);
        QCOMPARE(s.pointer.movesSeen(), moves);
        QVERIFY(!s.frames.isRunning());
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--target") == 0)
        return runTarget(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--drag-source") == 0)
        return runDragSource(argc, argv);
    QApplication app(argc, argv);
    tst_NotchDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_NotchDesktop.moc"
