/*
 * Shows a tray icon drawn from a font glyph and reports left and right clicks, with the keyboard
 * modifiers held, to a callback. Messages asked for before show are queued and shown once the icon
 * exists. The last click's position marks the icon's place when the tray does not report it, and
 * popUpMenu opens its menu there, kept on screen, running the chosen entry's action only after the
 * menu closes.
 */
#include "platform/linux/TrayStatusItem.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include <utility>

namespace platform::linux_ {

TrayStatusItem::TrayStatusItem() = default;
TrayStatusItem::~TrayStatusItem() = default;

bool TrayStatusItem::isTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon TrayStatusItem::glyphIcon(const StatusGlyph& glyph) {
    QIcon icon;
    // One pixmap per common tray size lets the icon pick a sharp one; the glyph takes 7/8 of each
    // side, 28 pixels at 32.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QFont font(glyph.fontFamily);
        font.setPixelSize(size * 7 / 8);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph.character);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TrayStatusItem::show(const StatusGlyph& glyph, const QString& accessibleDescription,
                          std::function<void(const StatusClick&)> onClick) {
    m_onClick = std::move(onClick);
    // A second call replaces the earlier icon and its click callback.
    m_icon = std::make_unique<QSystemTrayIcon>(glyphIcon(glyph));
    m_icon->setToolTip(accessibleDescription);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        StatusClick click;
        switch (reason) {
        case QSystemTrayIcon::Trigger:
        // The second of two quick left clicks comes as a double click only; it is a click of its own.
        case QSystemTrayIcon::DoubleClick:
            click.button = StatusClick::Button::left;
            break;
        case QSystemTrayIcon::Context:
            click.button = StatusClick::Button::right;
            break;
        default:
            return; // middle clicks mean nothing here
        }
        // The activation carries no modifiers, so the keyboard is asked at the moment of the
        // click.
        click.modifiers = QGuiApplication::queryKeyboardModifiers();
        m_lastClick = QCursor::pos();
        m_hasClicked = true;
        if (m_onClick)
            m_onClick(click);
    });
    m_icon->show();
    // Messages queued while no icon existed are taken out and shown now, leaving the queue empty.
    for (const auto& [title, text] : std::exchange(m_waitingMessages, {}))
        showMessage(title, text);
}

void TrayStatusItem::showMessage(const QString& title, const QString& text) {
    if (!m_icon) {
        m_waitingMessages.append({title, text});
        return;
    }
    // With the icon hidden or no message support in the tray, the message is dropped.
    if (m_icon->isVisible() && QSystemTrayIcon::supportsMessages())
        m_icon->showMessage(title, text, QSystemTrayIcon::Warning);
}

std::optional<QRect> TrayStatusItem::buttonGeometry() const {
    if (!m_icon)
        return std::nullopt;
    const QRect geometry = m_icon->geometry();
    if (geometry.isValid() && !geometry.isEmpty())
        return geometry;
    // Trays that speak the StatusNotifierItem protocol do not say where the icon is; the click was on it.
    if (m_hasClicked)
        return QRect(m_lastClick, QSize(1, 1));
    return std::nullopt;
}

void TrayStatusItem::popUpMenu(const QList<StatusMenuEntry>& entries) {
    QMenu menu;
    std::function<void()> chosen;
    for (const StatusMenuEntry& entry : entries) {
        if (entry.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.title);
        action->setShortcut(entry.shortcut);
        // The entry is copied into the lambda; chosen is captured by reference, which holds
        // because exec blocks in this scope until the menu closes.
        connect(action, &QAction::triggered, &menu, [&chosen, entry] { chosen = entry.action; });
    }
    QPoint at = m_hasClicked ? m_lastClick : QCursor::pos();
    // A width above 1 means a real icon rectangle, not the 1x1 one built from the last click; the
    // menu then opens just under the icon.
    if (const auto geometry = buttonGeometry(); geometry && geometry->width() > 1)
        at = geometry->bottomLeft() + QPoint(0, 1);
    // Keep the menu on screen when the tray sits at the bottom or the right.
    if (QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect available = screen->availableGeometry();
        const QSize size = menu.sizeHint();
        // A menu that would pass the bottom opens above the icon: with at.y 1080, a 200-pixel menu
        // and a 24-pixel icon, y becomes 1080 - 200 - 24 = 856, but never above the screen's top.
        if (at.y() + size.height() > available.bottom())
            at.setY(std::max(available.top(),
                             at.y() - size.height() - (buttonGeometry() ? buttonGeometry()->height() : 0)));
        // Past the right edge, the menu is moved left to end at the screen's right edge, but not
        // past its left.
        if (at.x() + size.width() > available.right())
            at.setX(std::max(available.left(), available.right() - size.width()));
    }
    menu.exec(at);
    // The action runs after the menu has closed, as a click on a menu item does.
    if (chosen)
        chosen();
}

} // namespace platform::linux_
