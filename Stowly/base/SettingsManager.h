#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace platform {
class UserDefaults;
}

// The two settings of the panel, mirrored into the user defaults on every assignment. A main-thread object: it is
// assigned from the main thread only (checked).
class SettingsManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
    Q_PROPERTY(bool showNotch READ showNotch WRITE setShowNotch NOTIFY showNotchChanged)
    Q_PROPERTY(
        qint64 maxClipboardItems READ maxClipboardItems WRITE setMaxClipboardItems NOTIFY maxClipboardItemsChanged)
public:
    static inline const QString showNotchKey = QStringLiteral("replaceNotch");
    static inline const QString maxClipboardItemsKey = QStringLiteral("maxClipboardItems");

    explicit SettingsManager(platform::UserDefaults& defaults, QObject* parent = nullptr);

    bool showNotch() const { return m_showNotch; }
    void setShowNotch(bool value);
    qint64 maxClipboardItems() const { return m_maxClipboardItems; }
    void setMaxClipboardItems(qint64 value);

signals:
    void showNotchChanged();
    void maxClipboardItemsChanged();

private:
    platform::UserDefaults& m_defaults;
    bool m_showNotch = true;
    qint64 m_maxClipboardItems = 100;
};
