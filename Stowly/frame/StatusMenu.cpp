/*
 * Puts the tray icon up and routes its clicks. A plain left click emits togglePanelRequested; a
 * right click or Control-click pops up a three-item menu whose actions emit the matching signals.
 * Every callback handed to the status item holds only a QPointer to this object, so a click or a
 * chosen item that arrives after the menu is destroyed is dropped.
 */
#include "frame/StatusMenu.h"

#include "base/Symbols.h"
#include "platform/StatusItem.h"

#include <QPointer>

StatusMenu::StatusMenu(platform::StatusItem& statusItem, std::function<bool()> isPanelVisible, QObject* parent)
    : QObject(parent), m_statusItem(statusItem), m_isPanelVisible(std::move(isPanelVisible)) {}

void StatusMenu::show() {
    QPointer<StatusMenu> self(this);
    m_statusItem.show({Symbols::fontFamily(), Symbols::glyph(QStringLiteral("tray"))}, QStringLiteral("Stowly"),
                      [self](const platform::StatusClick& click) {
                          if (self)
                              self->statusItemClicked(click);
                      });
}

void StatusMenu::statusItemClicked(const platform::StatusClick& click) {
    // A Control-click counts as a menu click whichever button was pressed.
    if (click.button == platform::StatusClick::Button::right || click.modifiers.testFlag(Qt::ControlModifier))
        showStatusMenu();
    else
        emit togglePanelRequested();
}

void StatusMenu::showStatusMenu() {
    // An item chosen after the menu's owner has gone does nothing.
    QPointer<StatusMenu> self(this);
    // Turns a pointer to one of the signals into a menu action that emits it on this object if it
    // still exists.
    auto announce = [self](void (StatusMenu::*signal)()) {
        return [self, signal] {
            if (self)
                emit(self.data()->*signal)();
        };
    };
    // A missing callback counts as hidden, so the first item then reads "Open Stowly".
    const bool visible = m_isPanelVisible && m_isPanelVisible();
    m_statusItem.popUpMenu({
        {visible ? QStringLiteral("Hide Stowly") : QStringLiteral("Open Stowly"),
         {},
         announce(&StatusMenu::togglePanelRequested)},
        {},
        {QStringLiteral("Settings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma),
         announce(&StatusMenu::settingsRequested)},
        {},
        {QStringLiteral("Quit Stowly"), QKeySequence(Qt::CTRL | Qt::Key_Q), announce(&StatusMenu::quitRequested)},
    });
}
