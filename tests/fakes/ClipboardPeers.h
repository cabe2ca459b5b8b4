#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

// Other X11 clients around the clipboard, run as child processes of a test or benchmark: the program re-runs
// itself with one of the arguments below, and its main() hands over to runClipboardPeer().
namespace ClipboardPeers {

// Takes the clipboard and never answers a request.
inline const char* const silentOwner = "--silent-clipboard-owner";
// Takes the clipboard and answers TARGETS (image/png and UTF8_STRING), but never sends the data.
inline const char* const targetsOnlyOwner = "--targets-only-clipboard-owner";
// Offers image/png and UTF8_STRING ("caption"), and sends the image incrementally (INCR) in pieces of 64 KB
// without end, each once the reader has taken the last.
inline const char* const endlessOwner = "--endless-clipboard-owner";
// The same, but the transfer stops for good after three pieces.
inline const char* const stallingOwner = "--stalling-clipboard-owner";
// Reads every target of every change, as clipboard managers do.
inline const char* const reader = "--clipboard-reader";

// Runs the peer named by argv[1] and returns its exit status, or -1 when argv names none.
int runClipboardPeer(int argc, char** argv);

// A peer started from the running program. Its standard output is one line per event: "ready" once it owns
// the clipboard (owners) or watches it (the reader); "window 0x..." before it (owners: the window that owns the
// clipboard); "request TARGET" for each request an owner receives; "piece" for each piece of an incremental
// transfer sent; "change" once the reader has read (or tried to read) every target of one change.
class Peer {
public:
    explicit Peer(const char* role);
    ~Peer();
    // Waits until the peer has printed `line` `count` times in all; false when it exits or does not print it.
    bool waitFor(const QString& line, int count = 1, int timeoutMs = 10000);
    // Lines printed so far.
    QStringList lines();
    // Owners: takes the clipboard again, as a new copy by the same client.
    void copyAgain();

private:
    QProcess m_process;
    QByteArray m_output;
};

// Counts the main thread's turns through its event loop and the longest time between two of them, from its
// making until stop().
class Heartbeat {
public:
    Heartbeat();
    void stop();
    qint64 longestGapMs() const { return m_longest; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

bool writeFile(const QString& path, const QByteArray& bytes);

// Copies the file's bytes with xclip as `target` and returns once xclip owns the clipboard; false when xclip
// failed. xclip keeps serving from a background process until another client takes the clipboard.
bool xclipCopyFile(const QString& path, const QString& target);
// The same from bytes, written to a temporary file first.
bool xclipCopy(const QByteArray& bytes, const QString& target);

} // namespace ClipboardPeers
