#pragma once

#include "platform/KeyMonitor.h"
#include "platform/KeyMonitorRegistry.h"

#include <QList>
#include <QObject>

#include <array>
#include <memory>
#include <vector>

struct xcb_connection_t;
class QSocketNotifier;

namespace platform::linux_ {

// The keyboard of the whole X display, read as XInput2 raw key events selected on the root window of a connection
// of our own. Raw events reach every client that asks without a grab, so each key still goes to the window it was
// typed into. An event counts as local while one of this process's windows has the focus, else as global.
//
// X never sees a keyboard's fn key: the push-to-talk key sets the function flag instead, Right Ctrl unless the
// environment variable STOWLY_TALK_KEY names another X keysym ("Super_R", "F13"...).
class X11KeyMonitor final : public QObject, public KeyMonitor {
    Q_OBJECT
public:
    // Which modifier bit of the X state means what, from the server's modifier map.
    struct ModifierRoles {
        // For each of the eight X modifier bits (Shift, Lock, Control, Mod1..Mod5) the flags it stands for.
        std::array<quint32, 8> flags{};
    };

    explicit X11KeyMonitor(QObject* parent = nullptr);
    ~X11KeyMonitor() override;

    // Connects to the display and starts listening; a message on standard error and false when it cannot.
    bool start();

    std::unique_ptr<Monitor> addKeyDownMonitor(Scope scope, Handler handler) override;
    std::unique_ptr<Monitor> addFlagsChangedMonitor(Scope scope, Handler handler) override;
    QString talkKeyLabel() const override { return m_talkLabel; }

    // The held modifiers of an X key state. Lock states (Caps Lock, Num Lock), AltGr and the keyboard group are
    // none: they change what a key types, not whether it is a shortcut.
    static quint32 modifierFlags(quint16 state, const ModifierRoles& roles);
    // The roles of a modifier map: for each modifier bit, the keysyms of the keys that set it.
    static ModifierRoles rolesFromKeysyms(const std::array<std::vector<quint32>, 8>& keysymsPerModifier);

private:
    using Kind = KeyMonitorRegistry::Kind;

    void dispatch(Kind kind, const KeyEvent& event);
    void readEvents();
    void readKeymap();
    quint32 currentModifiers();
    void lose(const QString& why);

    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    quint32 m_root = 0;
    quint8 m_inputOpcode = 0;
    quint32 m_talkKeysym = 0;
    QString m_talkLabel;
    std::vector<quint8> m_toggleKeycodes;
    std::vector<quint8> m_talkKeycodes;
    ModifierRoles m_roles;
    bool m_talkDown = false;
    KeyMonitorRegistry m_monitors;
};

} // namespace platform::linux_
