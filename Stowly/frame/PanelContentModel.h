#pragma once

#include "frame/StowlyTab.h"

#include <QHash>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class PanelState;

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
    // What the selected tab's view is made with: the managers it shows.
    Q_PROPERTY(QVariantMap activeViewProperties READ activeViewProperties NOTIFY activeTabChanged)
    Q_PROPERTY(bool copyFlashVisible READ copyFlashVisible NOTIFY copyFlashVisibleChanged)
public:
    // Finds the file of a tab's view; an empty URL when that view does not exist (yet).
    using ViewResolver = std::function<QUrl(StowlyTab::Tab)>;

    explicit PanelContentModel(PanelState& state, StowlyTab::Tab initialTab = StowlyTab::clipboard,
                               QObject* parent = nullptr);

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
    void setViewResolver(ViewResolver resolver) { m_resolveView = std::move(resolver); }
    QVariantMap activeViewProperties() const { return m_viewProperties.value(m_activeTab); }
    // The required properties of a tab's view; the view is made with them from its next showing on.
    void setViewProperties(StowlyTab::Tab tab, const QVariantMap& properties);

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
    StowlyTab::Tab m_activeTab;
    bool m_animateTabChange = false;
    ViewResolver m_resolveView = &PanelContentModel::builtInViewSource;
    QHash<StowlyTab::Tab, QVariantMap> m_viewProperties;
    std::function<void()> m_onClose;
};
