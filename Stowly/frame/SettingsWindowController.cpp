#include "frame/SettingsWindowController.h"

#include "dictation/DictationManager.h"
#include "frame/QmlModule.h"
#include "frame/SettingsContentModel.h"
#include "base/SettingsManager.h"
#include "platform/MainThread.h"
#include "platform/Screens.h"

#include <QCloseEvent>
#include <QQuickView>

SettingsWindowController::SettingsWindowController(SettingsManager& settings, Lazy<DictationManager>& dictation,
                                                   platform::AccessibilityTrust& trust, platform::Screens& screens,
                                                   QString talkKeyLabel, QObject* parent)
    : QObject(parent), m_settings(settings), m_dictation(dictation), m_trust(trust), m_screens(screens),
      m_talkKeyLabel(std::move(talkKeyLabel)) {}

SettingsWindowController::~SettingsWindowController() {
    if (m_window)
        m_window->removeEventFilter(this);
}

void SettingsWindowController::show(std::function<void(bool)> onShowNotchChanged) {
    platform::checkMainThread("SettingsWindowController::show");
    if (!m_window)
        makeWindow(std::move(onShowNotchChanged));
    bringToFront();
}

void SettingsWindowController::makeWindow(std::function<void(bool)> onShowNotchChanged) {
    registerStowlyQmlModule();
    DictationManager& dictation = *m_dictation.get();
    auto window = std::make_unique<QQuickView>();
    auto* content =
        new SettingsContentModel(m_settings, m_trust, m_talkKeyLabel, std::move(onShowNotchChanged), window.get());
    window->setTitle(QStringLiteral("Stowly Settings"));
    // A dialog-type window: title and close button only, and window managers keep it floating at its own size
    // instead of tiling or maximising it. On top of other windows, as a floating window is.
    window->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                     Qt::WindowStaysOnTopHint);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    const QSize size(width, height);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->resize(size);
    if (const auto screen = m_screens.mainScreenVisibleFrame()) {
        // Centred once; from then on the window stays where the user puts it.
        window->setPosition(screen->x() + (screen->width() - width) / 2, screen->y() + (screen->height() - height) / 2);
    }
    window->setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue<QObject*>(&m_settings)},
                                  {QStringLiteral("dictation"), QVariant::fromValue<QObject*>(&dictation)},
                                  {QStringLiteral("form"), QVariant::fromValue<QObject*>(content)}});
    window->setSource(QUrl(QStringLiteral("qrc:/Stowly/SettingsContentView.qml")));
    for (const QQmlError& error : window->errors())
        qWarning("SettingsWindowController: %s", qPrintable(error.toString()));
    window->installEventFilter(this);
    m_window = std::move(window);
}

void SettingsWindowController::bringToFront() {
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Closing hides the window and keeps it: its native window, and so its place on screen, stays for the next
    // opening.
    if (watched == m_window.get() && event->type() == QEvent::Close) {
        event->ignore();
        m_window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
