#pragma once

#include "platform/StatusItem.h"

#include <QObject>
#include <QPoint>

#include <memory>

class QSystemTrayIcon;

namespace platform::linux_ {

// The status item as a system-tray icon (XEmbed or StatusNotifierItem, whichever Qt finds).
class TrayStatusItem final : public QObject, public StatusItem {
    Q_OBJECT
public:
    TrayStatusItem();
    ~TrayStatusItem() override;

    bool isTrayAvailable() const override;
    void show(const StatusGlyph& glyph, const QString& accessibleDescription,
              std::function<void(const StatusClick&)> onClick) override;
    std::optional<QRect> buttonGeometry() const override;
    void popUpMenu(const QList<StatusMenuEntry>& entries) override;
    void showMessage(const QString& title, const QString& text) override;

    // The icon image: the glyph in white on transparent, for the dark trays of most desktops.
    static QIcon glyphIcon(const StatusGlyph& glyph);

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::function<void(const StatusClick&)> m_onClick;
    QPoint m_lastClick;
    bool m_hasClicked = false;
    QList<std::pair<QString, QString>> m_waitingMessages;
};

} // namespace platform::linux_
