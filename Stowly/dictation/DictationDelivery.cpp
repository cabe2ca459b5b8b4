/*
 * Puts a dictated text on the clipboard and, when it can, pastes it into the target application.
 * deliverText captures every representation the clipboard holds and writes the text in their
 * place. It then activates the target and, on the shared clock, schedules the paste shortcut and,
 * optionally, a later restore of the captured snapshot. Each clipboard write here is followed by
 * ignoreChanges on the clipboard manager.
 */
#include "dictation/DictationDelivery.h"

#include "clipboard/ClipboardManager.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Clock.h"
#include "platform/Keystrokes.h"
#include "platform/Pasteboard.h"

DictationDelivery::DictationDelivery(platform::Pasteboard& pasteboard, ClipboardManager& clipboard,
                                     platform::Workspace& workspace, platform::Keystrokes& keystrokes,
                                     platform::AccessibilityTrust& trust, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_pasteboard(pasteboard), m_clipboard(clipboard), m_workspace(workspace),
      m_keystrokes(keystrokes), m_trust(trust), m_clock(clock) {}

DictationDelivery::PasteboardSnapshot DictationDelivery::capturePasteboard() const {
    PasteboardSnapshot snapshot;
    for (const QString& type : m_pasteboard.formats()) {
        QByteArray data = m_pasteboard.dataForFormat(type);
        // A format whose data comes back null is skipped, so the snapshot holds only
        // representations that can be written back.
        if (!data.isNull())
            snapshot.representations.append({type, std::move(data)});
    }
    return snapshot;
}

void DictationDelivery::restorePasteboard(const PasteboardSnapshot& snapshot) {
    // Clearing first drops the dictated text. An empty snapshot then leaves the clipboard empty,
    // as it was before.
    m_pasteboard.clearContents();
    if (!snapshot.representations.isEmpty())
        m_pasteboard.writeFormats(snapshot.representations);
}

void DictationDelivery::restoreClipboardIfUnchanged(const QString& text, const PasteboardSnapshot& snapshot) {
    // Only the plain string is compared. A null string, as when the clipboard now holds no text at
    // all, counts as a change too.
    const QString current = m_pasteboard.stringForType();
    // The user or the target put something else there since: theirs stays.
    if (current.isNull() || current != text)
        return;
    restorePasteboard(snapshot);
    // The restore is itself a clipboard write, so it is kept out of the history like the first
    // write.
    m_clipboard.ignoreChanges(0.8);
}

void DictationDelivery::copyText(const QString& text) {
    m_pasteboard.clearContents();
    m_pasteboard.setString(text);
    m_clipboard.ignoreChanges(0.8);
}

bool DictationDelivery::deliverText(const QString& text, const std::optional<platform::RunningApplication>& target,
                                    bool autoPaste, bool restoreClipboard) {
    // The snapshot has to be taken before clearContents, or it would capture nothing of what the
    // user had.
    PasteboardSnapshot snapshot = capturePasteboard();
    m_pasteboard.clearContents();
    m_pasteboard.setString(text);
    m_clipboard.ignoreChanges(1.2);

    // trusted is false whenever autoPaste is off, so the trust prompt below can only come with
    // auto-paste on.
    const bool trusted = autoPaste && m_trust.isProcessTrusted();
    // A target that has quit or cannot be brought forward gets no keystroke: the shortcut would land in whatever
    // window has the focus. The text is left on the clipboard instead.
    if (trusted && target && m_workspace.activate(*target)) {
        // Both delays count from this call, so with 0.12 and 0.55 the restore comes 0.43 seconds
        // after the paste shortcut.
        m_clock.after(pasteDelay, this, [this] { m_keystrokes.postPaste(); });
        if (restoreClipboard) {
            // text and snapshot are captured by value because the restore runs after deliverText
            // has returned.
            m_clock.after(restoreDelay, this, [this, text, snapshot = std::move(snapshot)] {
                restoreClipboardIfUnchanged(text, snapshot);
            });
        }
        return true;
    }
    if (autoPaste && !trusted)
        m_trust.requestTrustWithPrompt();
    return false;
}
