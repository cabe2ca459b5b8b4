#include "frame/StatusMenu.h"

#include "base/Symbols.h"
#include "frame/AppDelegate.h"
#include "platform/StatusItem.h"

#include <QPointer>

StatusMenu::StatusMenu(platform::StatusItem& statusItem, AppDelegate& delegate, AppSubsystems& subsystems,
                       QObject* parent)
    : QObject(parent), m_statusItem(statusItem), m_delegate(delegate), m_subsystems(subsystems) {}

void StatusMenu::show() {
    QPointer<StatusMenu> self(this);
    m_statusItem.show({Symbols::fontFamily(), Symbols::glyph(QStringLiteral("tray"))}, QStringLiteral("Stowly"),
                      [self](const platform::StatusClick& click) {
                          if (self)
                              self->statusItemClicked(click);
                      });
}

void StatusMenu::statusItemClicked(const platform::StatusClick& click) {
    if (click.button == platform::StatusClick::Button::right || click.modifiers.testFlag(Qt::ControlModifier))
        showStatusMenu();
    else
        m_delegate.togglePanel();
}

void StatusMenu::showStatusMenu() {
    QPointer<StatusMenu> self(this);
    auto guarded = [self](void (StatusMenu::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    const bool visible = m_delegate.panel() && m_delegate.panel()->isVisible();
    m_statusItem.popUpMenu({
        {visible ? QStringLiteral("Hide Stowly") : QStringLiteral("Open Stowly"),
         {},
         guarded(&StatusMenu::togglePanelFromMenu)},
        {},
        {QStringLiteral("Settings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), guarded(&StatusMenu::openSettings)},
        {},
        {QStringLiteral("Quit Stowly"), QKeySequence(Qt::CTRL | Qt::Key_Q), guarded(&StatusMenu::quitApp)},
    });
}

void StatusMenu::togglePanelFromMenu() {
    m_delegate.togglePanel();
}

void StatusMenu::openSettings() {
    QPointer<AppDelegate> delegate(&m_delegate);
    m_subsystems.openSettings([delegate](bool showNotch) {
        if (delegate)
            delegate->notchHover().setNotchWindowEnabled(showNotch);
    });
}

void StatusMenu::quitApp() {
    m_subsystems.quit();
}
