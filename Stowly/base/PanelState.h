#pragma once

#include "base/StowlyTab.h"

#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QuickNoteTarget;
namespace platform {
class Clock;
}

// Requests passed between the panel's windows and views: a tab to show next, the note that typed text goes to,
// and the "Copied" toast.
class PanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
    // -1 when no tab is requested; otherwise a StowlyTab::Tab.
    Q_PROPERTY(int requestedTab READ requestedTabValue WRITE setRequestedTabValue NOTIFY requestedTabChanged)
    Q_PROPERTY(QString pendingQuickNoteID READ pendingQuickNoteIDString NOTIFY pendingQuickNoteIDChanged)
    Q_PROPERTY(bool copyFlashVisible READ copyFlashVisible WRITE setCopyFlashVisible NOTIFY copyFlashVisibleChanged)
public:
    // Typed text goes to `notes`.
    PanelState(platform::Clock& clock, QuickNoteTarget& notes, QObject* parent = nullptr);

    std::optional<StowlyTab::Tab> requestedTab() const { return m_requestedTab; }
    void setRequestedTab(std::optional<StowlyTab::Tab> tab);
    // Returns the requested tab and clears the request.
    std::optional<StowlyTab::Tab> takeRequestedTab();

    std::optional<QUuid> pendingQuickNoteID() const { return m_pendingQuickNoteID; }
    void setPendingQuickNoteID(std::optional<QUuid> id);

    bool copyFlashVisible() const { return m_copyFlashVisible; }
    void setCopyFlashVisible(bool visible);

    // Shows the toast now and hides it 0.8 s later. Each call schedules its own hide; nothing is cancelled.
    Q_INVOKABLE void flashCopy();

    // Characters typed into the panel: appended to the pending quick note while it exists, else the start of a new
    // one ("• " and the characters), which becomes the pending one. Returns the note's id.
    QUuid quickNote(const QString& characters);
    // Appends exactly the characters to the note's body, stamps it and selects it; nothing when no note has the id.
    void appendToQuickNote(const QString& characters, const QUuid& id);
    // Forgets the pending quick note when it is that note; any other id changes nothing.
    void clearPendingQuickNote(const QUuid& id);

signals:
    void requestedTabChanged();
    void pendingQuickNoteIDChanged();
    void copyFlashVisibleChanged();

private:
    int requestedTabValue() const { return m_requestedTab ? int(*m_requestedTab) : -1; }
    void setRequestedTabValue(int value);
    QString pendingQuickNoteIDString() const;

    platform::Clock& m_clock;
    QuickNoteTarget& m_notes;
    std::optional<StowlyTab::Tab> m_requestedTab;
    std::optional<QUuid> m_pendingQuickNoteID;
    bool m_copyFlashVisible = false;
};
