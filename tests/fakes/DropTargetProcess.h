#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPoint>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "XTestPointer.h"

#include <cstdio>

// The other end of a drag out of the panel: a 300x300 window of another process that takes any drop and prints
// the text/uri-list it received, one "DROP uri uri ..." line per drop. A test program runs it from its main() when
// started with "--drop-target X Y" (startDropTarget does that).
inline int runDropTarget(int argc, char** argv) {
    QApplication app(argc, argv);
    class Target : public QWidget {
    protected:
        void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
        void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
        void dropEvent(QDropEvent* event) override {
            QList<QByteArray> uris;
            for (const QByteArray& line : event->mimeData()->data(QStringLiteral("text/uri-list")).split('\n')) {
                const QByteArray uri = line.trimmed();
                if (!uri.isEmpty() && !uri.startsWith('#'))
                    uris.append(uri);
            }
            std::printf("DROP %s\n", uris.join(' ').constData());
            std::fflush(stdout);
            event->acceptProposedAction();
        }
    } target;
    target.setAcceptDrops(true);
    target.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    target.setGeometry(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt(), 300, 300);
    target.setStyleSheet(QStringLiteral("background: #336"));
    target.show();
    if (!QTest::qWaitForWindowExposed(&target))
        return 1;
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}

inline bool isDropTargetCall(int argc, char** argv) {
    return argc >= 4 && qstrcmp(argv[1], "--drop-target") == 0;
}

// Starts this test program again as a drop target with its top-left corner at `at`; true once its window shows.
inline bool startDropTarget(QProcess& target, QPoint at) {
    target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    target.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--drop-target"), QString::number(at.x()), QString::number(at.y())});
    if (!target.waitForStarted())
        return false;
    while (!target.canReadLine() && target.waitForReadyRead(10000)) {
    }
    return target.readLine().trimmed() == "READY";
}

// The URIs of the next drop the target reports, as written in the text/uri-list; empty when none comes. This
// program's events are processed meanwhile, so a drag out of one of its windows can start and run.
inline QByteArray nextDrop(QProcess& target) {
    const QDeadlineTimer deadline(15000);
    while (!target.canReadLine() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        target.waitForReadyRead(50);
    }
    const QByteArray line = target.readLine().trimmed();
    return line.startsWith("DROP ") ? line.mid(5) : QByteArray();
}

// Drags with the X server's pointer from `from` (global coordinates, on a window of this program) into a drop
// target of its own and answers the URIs it received; empty when the target did not start or got no drop.
inline QByteArray dragIntoDropTarget(QPoint from) {
    QProcess target;
    if (!startDropTarget(target, QPoint(900, 200)))
        return {};
    std::thread pointer = XTestPointer::dragInBackground(from, QPoint(1050, 350));
    const QByteArray dropped = nextDrop(target);
    pointer.join();
    target.kill();
    target.waitForFinished();
    return dropped;
}
