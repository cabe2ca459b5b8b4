#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace platform::linux_ {

// One change of the X11 clipboard as another client offered it, read in full. Immutable once delivered.
struct ClipboardSnapshot {
    quint32 owner = 0;
    // The server time at which the owner took the clipboard; 0 for the content found at start.
    quint32 timestamp = 0;
    // Every target the owner offered.
    QStringList targets;
    // The representations read, by target name. Text targets are decoded into `text` instead.
    QMap<QString, QByteArray> data;
    // The plain text, decoded on the reading thread so that a huge text costs the main thread nothing; null
    // when none was offered.
    QString text;
    // Wanted targets that were offered but could not be read.
    QStringList unreadable;
    // Wanted targets that were given up because the copy would have held more than the read limit.
    QStringList tooLarge;
    // The content the clipboard held when reading started: no change to count.
    bool initial = false;
};

// Reads the CLIPBOARD selection on a thread of its own with its own X connection, so that no owner can stall
// the main thread: a silent owner, a slow one, or a huge transfer only keep this thread busy. Each change of
// owner is read in full (TARGETS, then each wanted target, INCR transfers included) and handed to the main
// thread as one snapshot. A request that fails while the same owner holds the clipboard is tried again; a newer
// change abandons the read in flight. One read holds at most `Limits::readLimitBytes`: a transfer that would go
// beyond it is given up (the copy's other types are still read). Failures are reported on standard error: an
// owner that never answers once per owner, a copy whose types cannot be read or are too large once per copy.
class X11ClipboardReader {
public:
    struct Limits {
        // Silence, in ms, after which a request (or the next piece of an INCR transfer) counts as failed.
        int requestTimeoutMs = 1500;
        // Pauses before each further attempt while the same owner holds the clipboard.
        QList<int> retryDelaysMs{100, 400, 1000};
        // The most one read of a copy holds, all its types together: room for a screen-sized uncompressed image
        // of 8K and a long document, while an owner that sends without end cannot take all memory.
        qsizetype readLimitBytes = 256 * 1024 * 1024;
    };

    // Made on the main thread; `changed` (a foreign change was read) and `cleared` (the clipboard has no owner
    // any more) run there, through its event loop, and never after the reader is destroyed.
    X11ClipboardReader(Limits limits, std::function<void(const ClipboardSnapshot&)> changed,
                       std::function<void()> cleared);
    ~X11ClipboardReader();

    // Connects to the display and starts reading; false (and nothing runs) without a display or XFixes.
    bool start(const QByteArray& displayName = {});
    // The resource identifiers of this process's own X connection (its base and mask): a clipboard owned through
    // one of its windows holds what this process wrote, which is never read. Set before start().
    void setOwnClient(quint32 base, quint32 mask) {
        m_ownBase = base;
        m_ownMask = mask;
    }
    bool isOwn(quint32 window) const { return m_ownMask != 0 && window != 0 && (window & ~m_ownMask) == m_ownBase; }

private:
    struct Worker;
    void run();

    Limits m_limits;
    std::function<void(const ClipboardSnapshot&)> m_changed;
    std::function<void()> m_cleared;
    // Receives the results on the main thread; destroyed only after the reading thread has ended.
    QObject m_context;
    std::unique_ptr<Worker> m_worker;
    quint32 m_ownBase = 0;
    quint32 m_ownMask = 0;
    std::thread m_thread;
};

} // namespace platform::linux_
