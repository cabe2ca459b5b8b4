/*
 * Holds the panel's selected tab and works out what the tab container shows for it: the tab-bar
 * entries, the view's file and the properties each view is made with. Tab changes come from the
 * tab buttons, from the notification centre's shelf and notes requests, and from a tab requested
 * in PanelState, which is taken when the panel appears. All of them go through setActiveTab. It
 * ignores the current tab, records whether the change is animated and counts the new tab's view as
 * appearing.
 */
#include "frame/PanelContentModel.h"

#include "base/NotificationCenter.h"
#include "clipboard/ClipboardManager.h"
#include "dictation/DictationManager.h"
#include "files/DownloadsManager.h"
#include "files/FileActions.h"
#include "files/FileShelfManager.h"
#include "files/ScreenshotManager.h"
#include "base/PanelState.h"
#include "notes/NoteClipboard.h"
#include "notes/NoteRecorder.h"
#include "notes/NotesManager.h"

#include <QFile>
#include <QVariantMap>

PanelContentModel::PanelContentModel(PanelState& state, NotificationCenter& center, TabManagers managers,
                                     StowlyTab::Tab initialTab, QObject* parent)
    : QObject(parent), m_state(state), m_center(center), m_managers(managers), m_activeTab(initialTab) {
    // Forwarding the state's signal lets the copyFlashVisible property notify without keeping a
    // copy of the value.
    connect(&m_state, &PanelState::copyFlashVisibleChanged, this, &PanelContentModel::copyFlashVisibleChanged);
    // Both observers have this model as their context, so the centre's context check removes them.
    // The returned tokens are not kept.
    center.addObserver(Notifications::switchToFileShelf, this,
                       [this](const QVariant&) { selectTab(StowlyTab::shelf); });
    center.addObserver(Notifications::switchToNotes, this, [this](const QVariant&) { selectTab(StowlyTab::notes); });
}

bool PanelContentModel::copyFlashVisible() const {
    return m_state.copyFlashVisible();
}

QVariantList PanelContentModel::tabs() {
    QVariantList list;
    // allCases sets the tab-bar order. The tab is stored as an int so QML can compare it with
    // activeTab.
    for (StowlyTab::Tab tab : StowlyTab::allCases())
        list.append(QVariantMap{{QStringLiteral("tab"), int(tab)},
                                {QStringLiteral("title"), StowlyTab::rawValue(tab)},
                                {QStringLiteral("icon"), symbolName(tab)}});
    return list;
}

QString PanelContentModel::symbolName(StowlyTab::Tab tab) {
    switch (tab) {
    case StowlyTab::clipboard:
        return QStringLiteral("doc.on.clipboard");
    case StowlyTab::shelf:
        return QStringLiteral("tray.full");
    case StowlyTab::notes:
        return QStringLiteral("note.text");
    case StowlyTab::dictation:
        return QStringLiteral("waveform");
    case StowlyTab::screenshots:
        return QStringLiteral("camera.viewfinder");
    }
    // Reached only by a value outside the named tabs, which gets an empty name.
    return {};
}

QString PanelContentModel::viewName(StowlyTab::Tab tab) {
    switch (tab) {
    case StowlyTab::clipboard:
        return QStringLiteral("ClipboardHistoryView");
    case StowlyTab::shelf:
        return QStringLiteral("FileShelfView");
    case StowlyTab::notes:
        return QStringLiteral("NotesView");
    case StowlyTab::dictation:
        return QStringLiteral("DictationView");
    case StowlyTab::screenshots:
        return QStringLiteral("ScreenshotsView");
    }
    return {};
}

QUrl PanelContentModel::builtInViewSource(StowlyTab::Tab tab) {
    const QString path = QStringLiteral("/Stowly/") + viewName(tab) + QStringLiteral(".qml");
    // Existence is checked with the ':' resource prefix, but QML is given the 'qrc:' URL. For
    // example, clipboard gives qrc:/Stowly/ClipboardHistoryView.qml. A missing file gives an empty
    // URL.
    if (!QFile::exists(QLatin1Char(':') + path))
        return {};
    return QUrl(QStringLiteral("qrc:") + path);
}

QVariantMap PanelContentModel::viewProperties(StowlyTab::Tab tab) const {
    switch (tab) {
    case StowlyTab::clipboard:
        return {{QStringLiteral("manager"), QVariant::fromValue(m_managers.clipboard)},
                {QStringLiteral("panelState"), QVariant::fromValue(&m_state)}};
    case StowlyTab::notes: {
        QVariantMap properties{{QStringLiteral("manager"), QVariant::fromValue(m_managers.notes)},
                               {QStringLiteral("panelState"), QVariant::fromValue(&m_state)},
                               {QStringLiteral("notificationCenter"), QVariant::fromValue(&m_center)}};
        if (m_managers.noteRecorder)
            properties.insert(QStringLiteral("recorder"), QVariant::fromValue(m_managers.noteRecorder));
        if (m_managers.noteClipboard)
            properties.insert(QStringLiteral("noteClipboard"), QVariant::fromValue(m_managers.noteClipboard));
        return properties;
    }
    case StowlyTab::screenshots:
        // Shots gets properties only when ifMade returns a manager. Before that, or with no Lazy
        // at all, it falls through to the empty map.
        if (!m_managers.screenshots || !m_managers.screenshots->ifMade())
            break;
        return {{QStringLiteral("manager"), QVariant::fromValue(m_managers.screenshots->ifMade())},
                {QStringLiteral("panelState"), QVariant::fromValue(&m_state)},
                {QStringLiteral("fileActions"), QVariant::fromValue(m_managers.fileActions)}};
    case StowlyTab::shelf:
        // The shelf needs both the shelf manager and the downloads Lazy. Downloads is handed over
        // as the Lazy itself, not as a made manager.
        if (!m_managers.fileShelf || !m_managers.downloads)
            break;
        return {{QStringLiteral("shelf"), QVariant::fromValue(m_managers.fileShelf)},
                {QStringLiteral("downloads"), QVariant::fromValue<LazyObject*>(m_managers.downloads)},
                {QStringLiteral("fileActions"), QVariant::fromValue(m_managers.fileActions)},
                {QStringLiteral("notificationCenter"), QVariant::fromValue(&m_center)}};
    case StowlyTab::dictation:
        if (!m_managers.dictation)
            break;
        // Unlike Shots, this calls get(), so asking for the Voice view's properties goes through
        // the Lazy's making path.
        return {{QStringLiteral("manager"), QVariant::fromValue(m_managers.dictation->get())},
                {QStringLiteral("panelState"), QVariant::fromValue(&m_state)},
                {QStringLiteral("talkKeyLabel"), m_managers.talkKeyLabel}};
    }
    // A tab whose managers are missing ends here, and its view is made with no initial properties.
    return {};
}

void PanelContentModel::close() {
    // Does nothing until setOnClose has been called.
    if (m_onClose)
        m_onClose();
}

void PanelContentModel::selectTab(int tab) {
    // QML passes a plain int. Values outside clipboard through screenshots are ignored rather than
    // cast to a Tab.
    if (tab >= StowlyTab::clipboard && tab <= StowlyTab::screenshots)
        selectTab(StowlyTab::Tab(tab));
}

void PanelContentModel::selectTab(StowlyTab::Tab tab) {
    // This path is always animated: it serves the tab buttons and the centre's notifications.
    setActiveTab(tab, true);
}

void PanelContentModel::consumeRequestedTab() {
    // The request is cleared even when it names the tab already selected, so the next appear does
    // not take it again.
    if (const auto tab = m_state.requestedTab()) {
        setActiveTab(*tab, false);
        m_state.setRequestedTab(std::nullopt);
    }
}

void PanelContentModel::appear() {
    const StowlyTab::Tab before = m_activeTab;
    consumeRequestedTab();
    // If taking a request changed the tab, setActiveTab has already counted its view as appearing.
    // Otherwise the unchanged tab is counted here, so each appearance gives one call.
    if (m_activeTab == before)
        viewAppeared(m_activeTab);
}

void PanelContentModel::viewAppeared(StowlyTab::Tab tab) {
    if (tab == StowlyTab::screenshots)
        emit screenshotsViewAppeared();
    // The view asks for the model when it is made; the panel opening again on it is a showing too, which tries a
    // failed load again.
    if (tab == StowlyTab::dictation && m_managers.dictation) {
        // A failed or missing model is prepared again on each showing of the Voice tab.
        if (DictationManager* dictation = m_managers.dictation->get())
            dictation->prepareModelIfNeeded();
    }
}

void PanelContentModel::setActiveTab(StowlyTab::Tab tab, bool animated) {
    // Selecting the selected tab again must not rebuild its view.
    if (tab == m_activeTab)
        return;
    // The flag is emitted only when it flips, and before activeTabChanged, so the view reads the
    // right value for this change.
    if (m_animateTabChange != animated) {
        m_animateTabChange = animated;
        emit animateTabChangeChanged();
    }
    m_activeTab = tab;
    emit activeTabChanged();
    // This runs after activeTabChanged, so screenshotsViewAppeared arrives once the view source
    // has switched.
    viewAppeared(tab);
}
