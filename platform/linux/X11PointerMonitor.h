#pragma once

#include "platform/PointerMonitor.h"
#include "platform/PointerMonitorRegistry.h"

#include <QObject>
#include <QPoint>

struct xcb_connection_t;
class QSocketNotifier;

namespace platform::linux_ {

// Pointer moves on the whole X display, read as XInput2 raw motion and raw button events selected on the root
// window of a connection of our own. Raw events reach every client that asks, without a grab, and come only when
// the pointer moves: a still pointer wakes nothing. Each batch of moves is reported once, at the position the
// pointer has when the batch is read; a move over one of this process's windows counts as local, else global.
class X11PointerMonitor final : public QObject, public PointerMonitor {
    Q_OBJECT
public:
    explicit X11PointerMonitor(QObject* parent = nullptr);
    ~X11PointerMonitor() override;

    // Connects to the display and starts listening; a message on standard error and false when it cannot.
    bool start();

    std::unique_ptr<Monitor> addMoveMonitor(Scope scope, Handler handler) override;
    QPoint cursorPos() const override;

    // Batches of moves read since start (moves with another button than the left one held are not counted).
    quint64 movesSeen() const { return m_movesSeen; }

    // Which pointer moves count: none of the buttons held, or the left one (a drag). `buttons` has bit n set while
    // button n is down.
    static bool countsAsMove(quint32 buttons);

private:
    void readEvents();

    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    quint8 m_inputOpcode = 0;
    quint32 m_buttons = 0;
    QPoint m_lastReported{-1, -1};
    quint64 m_movesSeen = 0;
    PointerMonitorRegistry m_monitors;
};

} // namespace platform::linux_
