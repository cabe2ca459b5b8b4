#pragma once

#include "base/Lazy.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DictationManager;
class QQuickView;
class QWindow;
class SettingsManager;
namespace platform {
class AccessibilityTrust;
class Screens;
} // namespace platform

// The "Stowly Settings" window: made at its first opening, centred then on the main screen, and kept for the rest of
// the process. Closing it only hides it; every later opening brings the same window, with the same content and the
// same notch callback, to the front where the user left it. It stays above other windows.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    // The window's size: the content's fixed frame.
    static constexpr int width = 390;
    static constexpr int height = 410;

    // The dictation controller is asked for only when the window is first made (that may be its first use).
    SettingsWindowController(SettingsManager& settings, Lazy<DictationManager>& dictation,
                             platform::AccessibilityTrust& trust, platform::Screens& screens, QString talkKeyLabel,
                             QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Opens the window. `onShowNotchChanged` is taken at the first opening only.
    void show(std::function<void(bool)> onShowNotchChanged);

    // None before the first opening.
    QQuickView* window() const { return m_window.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeWindow(std::function<void(bool)> onShowNotchChanged);
    void bringToFront();

    SettingsManager& m_settings;
    Lazy<DictationManager>& m_dictation;
    platform::AccessibilityTrust& m_trust;
    platform::Screens& m_screens;
    QString m_talkKeyLabel;
    std::unique_ptr<QQuickView> m_window;
};
