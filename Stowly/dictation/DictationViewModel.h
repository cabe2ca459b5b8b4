#pragma once

#include "dictation/DictationManager.h"
#include "dictation/DictationPresentation.h"
#include "base/PanelState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The Voice tab's state as DictationView.qml draws it, read from the dictation controller, and the tab's actions.
// It keeps nothing of the dictation itself: every property follows the controller's observed fields. One lives
// as long as the tab's view.
class DictationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DictationManager* manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(PanelState* panelState READ panelState WRITE setPanelState NOTIFY panelStateChanged)
    // The push-to-talk key's name, for the texts that tell the user which key to hold.
    Q_PROPERTY(QString talkKeyLabel READ talkKeyLabel WRITE setTalkKeyLabel NOTIFY talkKeyLabelChanged)

    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(DictationPresentation::Tint statusTint READ statusTint NOTIFY stateChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
    Q_PROPERTY(DictationPresentation::RecordFace recordFace READ recordFace NOTIFY stateChanged)
    Q_PROPERTY(QString recordTooltip READ recordTooltip NOTIFY stateChanged)
    Q_PROPERTY(QString hintText READ hintText NOTIFY stateChanged)
    Q_PROPERTY(
        DictationPresentation::AccessibilityElement accessibilityElement READ accessibilityElement NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(bool isModelReady READ isModelReady NOTIFY stateChanged)
    Q_PROPERTY(QString modelBadgeText READ modelBadgeText NOTIFY stateChanged)
    Q_PROPERTY(bool showsHistory READ showsHistory NOTIFY stateChanged)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY stateChanged)
    Q_PROPERTY(QString emptyStateHint READ emptyStateHint NOTIFY stateChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    // The moment the tab was last redrawn for a change of what it shows: the rows' relative times count from it.
    Q_PROPERTY(QDateTime drawnAt READ drawnAt NOTIFY stateChanged)
public:
    explicit DictationViewModel(QObject* parent = nullptr);

    DictationManager* manager() const { return m_manager; }
    void setManager(DictationManager* manager);
    PanelState* panelState() const { return m_panelState; }
    void setPanelState(PanelState* state);
    QString talkKeyLabel() const { return m_talkKeyLabel; }
    void setTalkKeyLabel(const QString& label);

    QString statusText() const;
    DictationPresentation::Tint statusTint() const;
    bool isBusy() const;
    bool isRecording() const;
    DictationPresentation::RecordFace recordFace() const;
    QString recordTooltip() const;
    QString hintText() const;
    // The trust is read at each evaluation, which the view makes whenever an observed field changes.
    DictationPresentation::AccessibilityElement accessibilityElement() const;
    QString subtitle() const;
    bool isModelReady() const;
    QString modelBadgeText() const;
    bool showsHistory() const;
    int historyCount() const;
    QString emptyStateHint() const;
    float audioLevel() const;
    QDateTime drawnAt() const;

    // The tab came into view: starts the model load unless the model is there or a load runs.
    Q_INVOKABLE void appear();
    // The record button, by the status at the moment of the click.
    Q_INVOKABLE void toggleRecording();
    // Whether the options menu offers "Enable Accessibility…": read each time the menu's content is built.
    Q_INVOKABLE bool menuOffersAccessibility() const;
    Q_INVOKABLE void requestAccessibility();
    // A history row's copy: the entry goes to the clipboard and the panel shows "Copied".
    Q_INVOKABLE void copyAction(const QString& id);
    Q_INVOKABLE void removeAction(const QString& id);
    Q_INVOKABLE void clearHistory();

signals:
    void managerChanged();
    void panelStateChanged();
    void talkKeyLabelChanged();
    void stateChanged();
    void audioLevelChanged();

private:
    DictationStatus::Kind status() const;
    bool isTrusted() const;

    QPointer<DictationManager> m_manager;
    QPointer<PanelState> m_panelState;
    QString m_talkKeyLabel = QStringLiteral("fn");
};
