#pragma once

#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "notes/NoteRecorder.h"
#include "notes/NotesSearchModel.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The Note tab's decisions: which notes the list shows, which note is selected and when the editor takes the focus,
// what the pane header and the recording controls show. NotesView.qml draws it; one lives as long as the tab's view.
class NotesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(NotesManager* manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(PanelState* panelState READ panelState WRITE setPanelState NOTIFY panelStateChanged)
    Q_PROPERTY(NoteRecorder* recorder READ recorder WRITE setRecorder NOTIFY recorderChanged)
    // Where "switchToNotes" and the recorder's notifications are observed.
    Q_PROPERTY(NotificationCenter* notificationCenter READ notificationCenter WRITE setNotificationCenter NOTIFY
                   notificationCenterChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QAbstractItemModel* filteredNotesModel READ filteredNotesModel NOTIFY managerChanged)
    Q_PROPERTY(bool filteredNotesEmpty READ filteredNotesEmpty NOTIFY filteredNotesEmptyChanged)

    Q_PROPERTY(QString selectedID READ selectedIDString NOTIFY selectedIDChanged)
    Q_PROPERTY(bool hasSelectedNote READ hasSelectedNote NOTIFY selectedNoteChanged)
    // The note the pane is built for; it changes only when another note (or none) is shown, not with its text.
    Q_PROPERTY(QString paneNoteID READ paneNoteID NOTIFY paneNoteIDChanged)
    Q_PROPERTY(QString selectedBody READ selectedBody NOTIFY selectedNoteChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedNoteChanged)
    Q_PROPERTY(QString selectedModifiedText READ selectedModifiedText NOTIFY selectedNoteChanged)
    Q_PROPERTY(bool showsTranscriptToggle READ showsTranscriptToggle NOTIFY selectedNoteChanged)
    Q_PROPERTY(QString transcriptToggleText READ transcriptToggleText NOTIFY selectedNoteChanged)
    Q_PROPERTY(QString transcriptToggleTooltip READ transcriptToggleTooltip NOTIFY selectedNoteChanged)

    Q_PROPERTY(QString focusRequest READ focusRequest NOTIFY focusRequestChanged)
    Q_PROPERTY(QString editorActionID READ editorActionID NOTIFY editorActionChanged)
    Q_PROPERTY(EditorActionKind editorActionKind READ editorActionKind NOTIFY editorActionChanged)
    Q_PROPERTY(QString editorActionMarker READ editorActionMarker NOTIFY editorActionChanged)

    Q_PROPERTY(bool showsRecorderForSelected READ showsRecorderForSelected NOTIFY recordingChanged)
    Q_PROPERTY(RecordControl recordControl READ recordControl NOTIFY recordingChanged)
    Q_PROPERTY(StatusBar statusBar READ statusBar NOTIFY recordingChanged)
    Q_PROPERTY(QVariantList recordMenuItems READ recordMenuItems CONSTANT)
    Q_PROPERTY(QString recordingTitle READ recordingTitle NOTIFY recordingChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY recordingChanged)
    Q_PROPERTY(QString liveTranscriptText READ liveTranscriptText NOTIFY recordingChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY recordingChanged)
    Q_PROPERTY(bool showsConsentLine READ showsConsentLine NOTIFY recordingChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY recordingChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY recordingChanged)
public:
    enum class NoteOperation { Select, ToggleTranscriptVersion };
    Q_ENUM(NoteOperation)
    enum class EditorActionKind { Bullet, Checklist };
    Q_ENUM(EditorActionKind)
    enum class RecordControl { Hidden, RecordMenu, Spinner, StopButton };
    Q_ENUM(RecordControl)
    enum class StatusBar { None, Preparing, Recording, Finishing, Failure };
    Q_ENUM(StatusBar)
    enum class RecorderAction { Stop, DismissFailure };
    Q_ENUM(RecorderAction)

    explicit NotesViewModel(QObject* parent = nullptr);
    ~NotesViewModel() override;

    NotesManager* manager() const { return m_manager; }
    void setManager(NotesManager* manager);
    PanelState* panelState() const { return m_panelState; }
    void setPanelState(PanelState* state);
    NoteRecorder* recorder() const { return m_recorder; }
    void setRecorder(NoteRecorder* recorder);
    NotificationCenter* notificationCenter() const { return m_center; }
    void setNotificationCenter(NotificationCenter* center);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QAbstractItemModel* filteredNotesModel() const { return m_search.get(); }
    bool filteredNotesEmpty() const;
    // The notes the list shows, in its order.
    QList<NoteDocument> filteredNotes() const;

    std::optional<QUuid> selectedID() const;
    QString selectedIDString() const;
    bool hasSelectedNote() const;
    QString paneNoteID() const { return m_paneNoteID; }
    QString selectedBody() const;
    QString selectedTitle() const;
    QString selectedModifiedText() const;
    bool showsTranscriptToggle() const;
    QString transcriptToggleText() const;
    QString transcriptToggleTooltip() const;

    QString focusRequest() const;
    QString editorActionID() const;
    EditorActionKind editorActionKind() const { return m_editorActionKind; }
    QString editorActionMarker() const;

    // On coming on screen and on "switchToNotes": the pending quick note, else the current selection, else the
    // first note; the editor is asked to take the focus whenever a note is there to focus.
    Q_INVOKABLE void restoreSelection();
    // On the recorder's notifications: selects the note whose id is the object (a QUuid) and asks for the focus.
    void selectNotifiedNote(const QVariant& object);
    Q_INVOKABLE void createNewNote();
    Q_INVOKABLE void deleteSelectedNote(const QString& id);
    Q_INVOKABLE void applyNoteOperation(NoteOperation operation, const QString& id);
    void applyNoteOperation(NoteOperation operation, const QUuid& id);
    Q_INVOKABLE void requestEditorFocus();
    Q_INVOKABLE void requestEditorAction(EditorActionKind kind);
    // The editor's reports for the note it shows.
    Q_INVOKABLE void updateBody(const QString& text, const QString& id);
    Q_INVOKABLE void noteBeganEditing(const QString& id);

    bool showsRecorder(const QUuid& id) const;
    bool showsRecorderForSelected() const;
    RecordControl recordControl() const;
    StatusBar statusBar() const;
    // {kind, title, symbol, caption} per kind, in menu order; kind goes back to startRecording.
    static QVariantList recordMenuItems();
    QString recordingTitle() const;
    QString elapsedText() const;
    QString liveTranscriptText() const;
    bool isListening() const;
    bool showsConsentLine() const;
    QString notice() const;
    QString failureMessage() const;
    Q_INVOKABLE void startRecording(int kind);
    Q_INVOKABLE void performRecorderAction(RecorderAction action);

signals:
    void managerChanged();
    void panelStateChanged();
    void recorderChanged();
    void notificationCenterChanged();
    void searchTextChanged();
    void filteredNotesEmptyChanged();
    void selectedIDChanged();
    void selectedNoteChanged();
    void paneNoteIDChanged();
    void focusRequestChanged();
    void editorActionChanged();
    void recordingChanged();

private:
    void followManager(NotesManager& manager);
    void observeNotifications();
    void forgetNotifications();
    void updatePaneNoteID();

    QPointer<NotesManager> m_manager;
    QPointer<PanelState> m_panelState;
    QPointer<NoteRecorder> m_recorder;
    QPointer<NotificationCenter> m_center;
    std::unique_ptr<NotesSearchModel> m_search;
    QString m_searchText;
    QString m_paneNoteID;
    bool m_wasFilteredEmpty = false;
    QUuid m_focusRequest;
    QUuid m_editorActionID;
    EditorActionKind m_editorActionKind = EditorActionKind::Bullet;
    QList<int> m_observers;
};
