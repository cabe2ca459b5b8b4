#pragma once

#include "base/Lazy.h"

#include "base/StowlyTab.h"

#include <QObject>
#include <QUrl>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ClipboardManager;
class DictationManager;
class DownloadsManager;
class FileShelfManager;
class NoteRecorder;
class NotificationCenter;
class NotesManager;
class FileActions;
class PanelState;
class NoteClipboard;
class ScreenshotManager;

// The managers whose state the tab views show, handed down from where the application is assembled. A view gets
// the ones it shows as its required properties when it is made.
struct TabManagers {
    ClipboardManager* clipboard = nullptr;
    NotesManager* notes = nullptr;
    // None until voice notes and meetings can be recorded: the Note tab then offers no record control.
    NoteRecorder* noteRecorder = nullptr;
    // The note editor's way to the clipboard.
    NoteClipboard* noteClipboard = nullptr;
    // Made at the end of start-up, after the panel; the Shots tab shows it once it is made.
    Lazy<ScreenshotManager>* screenshots = nullptr;
    FileActions* fileActions = nullptr;
    // The dictation controller is made at its first use, which may be the Voice tab's first showing.
    Lazy<DictationManager>* dictation = nullptr;
    // The push-to-talk key's name, for the Voice tab's texts that say which key to hold.
    QString talkKeyLabel;
    FileShelfManager* fileShelf = nullptr;
    // The Downloads list is made when the Shelf tab first shows it, not with the panel.
    Lazy<DownloadsManager>* downloads = nullptr;
};

// What the tab container shows: the selected tab, the tab bar's buttons, the view of the selected tab and the
// "Copied" toast. PanelContentView.qml draws it; the decisions live here.
class PanelContentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the drop-down panel")
    Q_PROPERTY(int activeTab READ activeTabValue NOTIFY activeTabChanged)
    // Whether the last change of the selected tab is to be animated (a tab button or a notification) or not
    // (a requested tab taken when the panel comes into view).
    Q_PROPERTY(bool animateTabChange READ animateTabChange NOTIFY animateTabChangeChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QUrl activeViewSource READ activeViewSource NOTIFY activeTabChanged)
    // What the selected tab's view is made with: the managers it shows, the panel state and the notification
    // centre.
    Q_PROPERTY(QVariantMap activeViewProperties READ activeViewProperties NOTIFY activeTabChanged)
    Q_PROPERTY(bool copyFlashVisible READ copyFlashVisible NOTIFY copyFlashVisibleChanged)
public:
    // Finds the file of a tab's view; an empty URL when that view does not exist (yet).
    using ViewResolver = std::function<QUrl(StowlyTab::Tab)>;

    // Follows the centre's requests for a tab, and hands it to the views that observe it too.
    PanelContentModel(PanelState& state, NotificationCenter& center, TabManagers managers = {},
                      StowlyTab::Tab initialTab = StowlyTab::clipboard, QObject* parent = nullptr);

    StowlyTab::Tab activeTab() const { return m_activeTab; }
    bool animateTabChange() const { return m_animateTabChange; }
    bool copyFlashVisible() const;

    // One entry per tab in tab-bar order: {tab, title, icon}.
    static QVariantList tabs();
    static QString symbolName(StowlyTab::Tab tab);
    // The QML type that shows a tab: ClipboardHistoryView, FileShelfView, NotesView, DictationView,
    // ScreenshotsView.
    static QString viewName(StowlyTab::Tab tab);
    // The view's file in the "Stowly" module, when it is built in.
    static QUrl builtInViewSource(StowlyTab::Tab tab);

    QUrl activeViewSource() const { return m_resolveView(m_activeTab); }
    QVariantMap activeViewProperties() const { return viewProperties(m_activeTab); }
    // The initial properties of a tab's built-in view; none for a view that shows no manager.
    QVariantMap viewProperties(StowlyTab::Tab tab) const;
    void setViewResolver(ViewResolver resolver) { m_resolveView = std::move(resolver); }

    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    // Hides the panel. No element of the container calls it; it is there for the tab views.
    Q_INVOKABLE void close();

    Q_INVOKABLE void selectTab(int tab);
    void selectTab(StowlyTab::Tab tab);
    // Takes the tab another part of the program asked for, if any.
    void consumeRequestedTab();
    // The panel came into view: takes the requested tab; the selected tab's view counts as coming into view.
    void appear();

signals:
    // Announced before the change of tab it applies to, so views know how to show that change.
    void animateTabChangeChanged();
    void activeTabChanged();
    void copyFlashVisibleChanged();
    // The Shots tab's view came into view. The screenshot list clears its count of unseen screenshots on this.
    void screenshotsViewAppeared();

private:
    int activeTabValue() const { return int(m_activeTab); }
    void setActiveTab(StowlyTab::Tab tab, bool animated);
    void viewAppeared(StowlyTab::Tab tab);

    PanelState& m_state;
    NotificationCenter& m_center;
    TabManagers m_managers;
    StowlyTab::Tab m_activeTab;
    bool m_animateTabChange = false;
    ViewResolver m_resolveView = &PanelContentModel::builtInViewSource;
    std::function<void()> m_onClose;
};
