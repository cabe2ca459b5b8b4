#pragma once

#include "platform/Workspace.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

class ClipboardManager;
namespace platform {
class AccessibilityTrust;
class Clock;
class Keystrokes;
class Pasteboard;
} // namespace platform

// Delivery of a dictated text into the application the user was in: the text goes on the clipboard, the target is
// brought forward and the paste shortcut sent, and the clipboard's earlier contents come back unless something
// else was put there meanwhile. Without a target, trust or auto-paste the text is left on the clipboard. Our own
// clipboard writes are kept out of the clipboard history. A main-thread object.
class DictationDelivery : public QObject {
    Q_OBJECT
public:
    // What stood on the clipboard before a dictated text replaced it: every representation of its one item, by
    // MIME type, in the owner's order. Empty when the clipboard held nothing.
    struct PasteboardSnapshot {
        QList<QPair<QString, QByteArray>> representations;
    };

    // Seconds from the activation of the target to the paste shortcut, and to the restore of the clipboard.
    static constexpr double pasteDelay = 0.12;
    static constexpr double restoreDelay = 0.55;

    DictationDelivery(platform::Pasteboard& pasteboard, ClipboardManager& clipboard, platform::Workspace& workspace,
                      platform::Keystrokes& keystrokes, platform::AccessibilityTrust& trust, platform::Clock& clock,
                      QObject* parent = nullptr);

    platform::AccessibilityTrust& accessibilityTrust() const { return m_trust; }

    // Puts the final text on the clipboard, then pastes it into `target` when `autoPaste` allows and the paste can
    // be sent, putting the earlier clipboard back afterwards when `restoreClipboard` says so. Answers whether the
    // text was pasted; otherwise it was left on the clipboard (and, with auto-paste on but no trust, the trust was
    // asked for).
    bool deliverText(const QString& text, const std::optional<platform::RunningApplication>& target, bool autoPaste,
                     bool restoreClipboard);
    // A history entry copied back: its text alone on the clipboard.
    void copyText(const QString& text);

    PasteboardSnapshot capturePasteboard() const;
    void restorePasteboard(const PasteboardSnapshot& snapshot);
    void restoreClipboardIfUnchanged(const QString& text, const PasteboardSnapshot& snapshot);

private:
    platform::Pasteboard& m_pasteboard;
    ClipboardManager& m_clipboard;
    platform::Workspace& m_workspace;
    platform::Keystrokes& m_keystrokes;
    platform::AccessibilityTrust& m_trust;
    platform::Clock& m_clock;
};
