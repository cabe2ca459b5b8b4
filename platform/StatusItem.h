#pragma once

#include <QKeySequence>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// A click on the status item as the tray reports it.
struct StatusClick {
    enum class Button { left, right };
    Button button = Button::left;
    Qt::KeyboardModifiers modifiers;
};

// The picture of the status icon: one character of the named font, the way the application draws its symbols.
struct StatusGlyph {
    QString fontFamily;
    QString character;
};

// One entry of the status menu; an entry without a title is a separator.
struct StatusMenuEntry {
    QString title;
    QKeySequence shortcut;
    std::function<void()> action;

    bool isSeparator() const { return title.isEmpty(); }
};

// The status icon in the system tray and the menu it can open.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    // Whether a tray exists to show the icon in.
    virtual bool isTrayAvailable() const = 0;
    // Puts the icon, drawn from the glyph, into the tray. Clicks go to `onClick`.
    virtual void show(const StatusGlyph& glyph, const QString& accessibleDescription,
                      std::function<void(const StatusClick&)> onClick) = 0;
    // Where the icon is on screen. When the tray does not tell, the place of the last click on the icon stands in
    // for it; none while no icon is shown.
    virtual std::optional<QRect> buttonGeometry() const = 0;
    // Opens the menu at the icon and returns once it has closed (the chosen entry's action has run by then).
    virtual void popUpMenu(const QList<StatusMenuEntry>& entries) = 0;
    // A short message from the icon (a balloon or a desktop notification). One given before the icon is shown
    // appears when it is; without a tray it appears nowhere, so callers also say it on standard error.
    virtual void showMessage(const QString& title, const QString& text) = 0;
};

} // namespace platform
