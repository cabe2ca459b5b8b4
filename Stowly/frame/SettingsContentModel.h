#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class SettingsManager;
namespace platform {
class AccessibilityTrust;
}

// The settings window's decisions: the clipboard-size stepper and its label, the push-to-talk row's text, whether
// the Accessibility request is offered, and the report of each change of the notch setting to whoever makes and
// removes the notch overlay. SettingsContentView.qml draws it; one lives as long as the window.
class SettingsContentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString clipboardItemsText READ clipboardItemsText NOTIFY clipboardItemsChanged)
    Q_PROPERTY(bool canStepUp READ canStepUp NOTIFY clipboardItemsChanged)
    Q_PROPERTY(bool canStepDown READ canStepDown NOTIFY clipboardItemsChanged)
    Q_PROPERTY(QString pushToTalkText READ pushToTalkText CONSTANT)
    Q_PROPERTY(bool showsAccessibilityButton READ showsAccessibilityButton CONSTANT)
public:
    static constexpr qint64 minimumClipboardItems = 10;
    static constexpr qint64 maximumClipboardItems = 500;
    static constexpr qint64 clipboardItemsStep = 10;

    // `talkKeyLabel` names the push-to-talk key. The trust is read once, here: the view does not follow it.
    // `onShowNotchChanged` hears every later change of the notch setting, never its value at this moment.
    SettingsContentModel(SettingsManager& settings, platform::AccessibilityTrust& trust, const QString& talkKeyLabel,
                         std::function<void(bool)> onShowNotchChanged, QObject* parent = nullptr);

    // The value one step up (direction > 0) or down from `value`, kept at the range's far end; none when the
    // stepper's button that way is disabled. A value already outside the range is left alone until it is stepped.
    static std::optional<qint64> steppedValue(qint64 value, int direction);

    QString clipboardItemsText() const;
    bool canStepUp() const;
    bool canStepDown() const;
    QString pushToTalkText() const { return m_pushToTalkText; }
    bool showsAccessibilityButton() const { return m_showsAccessibilityButton; }

    // A click on the stepper: +1 up, -1 down. Stores the new value at once.
    Q_INVOKABLE void stepClipboardItems(int direction);
    // "Enable Accessibility…": asks the desktop to grant the trust; the answer is not used.
    Q_INVOKABLE void requestAccessibilityAccess();

signals:
    void clipboardItemsChanged();

private:
    SettingsManager& m_settings;
    platform::AccessibilityTrust& m_trust;
    QString m_pushToTalkText;
    bool m_showsAccessibilityButton;
};
