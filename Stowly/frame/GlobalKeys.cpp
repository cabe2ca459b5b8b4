/*
 * Watches the toggle key and the push-to-talk key through a key monitor and turns them into
 * signals. The toggle key is watched only globally and its signal is queued. The function flag is
 * watched by a global and a local monitor, both feeding one shared down state, so the two scopes
 * together follow the key wherever the focus is. Each monitor callback holds a guarded pointer to
 * this object, so a report arriving after it is gone does nothing, and dropping a monitor handle
 * stops that watching.
 */
#include "frame/GlobalKeys.h"

#include <QPointer>

GlobalKeys::GlobalKeys(platform::KeyMonitor* monitor, QObject* parent) : QObject(parent), m_monitor(monitor) {}

GlobalKeys::~GlobalKeys() = default;

void GlobalKeys::setupHotkey() {
    if (!m_monitor)
        return;
    // Global only: in Stowly's own windows the key is typed like any other (into the panel it makes a quick note).
    QPointer<GlobalKeys> self(this);
    m_hotkeyMonitor = m_monitor->addKeyDownMonitor(platform::KeyMonitor::Scope::global,
                                                   [self](const platform::KeyMonitor::KeyEvent& event) {
                                                       if (self)
                                                           self->handleHotkey(event);
                                                   });
}

void GlobalKeys::handleHotkey(const platform::KeyMonitor::KeyEvent& event) {
    // Every modifier but the function flag stops the key.
    constexpr quint32 blockingModifiers = 0xFF7F0000;
    if (event.keyCode != platform::KeyMonitor::toggleKeyCode || (event.modifierFlags & blockingModifiers) != 0)
        return;
    QMetaObject::invokeMethod(this, &GlobalKeys::togglePanelRequested, Qt::QueuedConnection);
}

void GlobalKeys::setupFunctionKeyMonitors() {
    if (!m_monitor)
        return;
    QPointer<GlobalKeys> self(this);
    m_functionKeyGlobalMonitor = m_monitor->addFlagsChangedMonitor(platform::KeyMonitor::Scope::global,
                                                                   [self](const platform::KeyMonitor::KeyEvent& event) {
                                                                       if (!self)
                                                                           return;
                                                                       // The global report is handled on a later turn of
                                                                       // the event loop, while the local one below is
                                                                       // handled at once. The guard is checked again when
                                                                       // the queued call runs, since the object may be gone
                                                                       // by then.
                                                                       QMetaObject::invokeMethod(
                                                                           self.data(),
                                                                           [self, event] {
                                                                               if (self)
                                                                                   self->handleFunctionKeyFlags(event);
                                                                           },
                                                                           Qt::QueuedConnection);
                                                                   });
    m_functionKeyLocalMonitor = m_monitor->addFlagsChangedMonitor(platform::KeyMonitor::Scope::local,
                                                                  [self](const platform::KeyMonitor::KeyEvent& event) {
                                                                      if (self)
                                                                          self->handleFunctionKeyFlags(event);
                                                                  });
}

void GlobalKeys::handleFunctionKeyFlags(const platform::KeyMonitor::KeyEvent& event) {
    // The state is compared, not the event's origin: a press seen by one monitor and its release seen by the other
    // make one dictation, and a repeated report changes nothing.
    const bool down = (event.modifierFlags & platform::KeyMonitor::functionFlag) != 0;
    if (down == m_isFunctionKeyDown)
        return;
    m_isFunctionKeyDown = down;
    if (down)
        emit talkKeyPressed();
    else
        emit talkKeyReleased();
}

// Dropping both handles ends the watching. The state is cleared without emitting talkKeyReleased
// for a key still held, so a later setup starts from up and its first press counts as a change.
void GlobalKeys::removeFunctionKeyMonitors() {
    m_functionKeyGlobalMonitor.reset();
    m_functionKeyLocalMonitor.reset();
    m_isFunctionKeyDown = false;
}
