#pragma once

#include "platform/StatusItem.h"

#include <QStringList>

// A tray icon that tests click by hand. popUpMenu records the menu and, when `choose` names an entry, runs it as
// if the user had picked it before the menu closed.
class FakeStatusItem final : public platform::StatusItem {
public:
    bool isTrayAvailable() const override { return trayAvailable; }
    void show(const platform::StatusGlyph& glyph, const QString& accessibleDescription,
              std::function<void(const platform::StatusClick&)> onClick) override {
        shownGlyph = glyph;
        shownDescription = accessibleDescription;
        m_onClick = std::move(onClick);
        if (log)
            log->append(QStringLiteral("statusItem"));
    }
    std::optional<QRect> buttonGeometry() const override { return geometry; }
    void popUpMenu(const QList<platform::StatusMenuEntry>& entries) override {
        lastMenu = entries;
        ++menusShown;
        for (const auto& entry : entries)
            if (!entry.isSeparator() && entry.title == choose && entry.action)
                entry.action();
    }

    void showMessage(const QString& title, const QString& text) override { messages.append(title + u'|' + text); }

    void click(platform::StatusClick::Button button, Qt::KeyboardModifiers modifiers = {}) {
        if (m_onClick)
            m_onClick({button, modifiers});
    }
    QStringList menuTitles() const {
        QStringList titles;
        for (const auto& entry : lastMenu)
            titles.append(entry.isSeparator() ? QStringLiteral("-") : entry.title);
        return titles;
    }

    bool trayAvailable = true;
    std::optional<QRect> geometry = QRect(1000, 0, 24, 24);
    std::optional<platform::StatusGlyph> shownGlyph;
    QString shownDescription;
    QList<platform::StatusMenuEntry> lastMenu;
    int menusShown = 0;
    QString choose;
    QStringList* log = nullptr;
    // Each message shown, as "title|text".
    QStringList messages;

private:
    std::function<void(const platform::StatusClick&)> m_onClick;
};
