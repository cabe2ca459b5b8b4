#pragma once

#include "dictation/DictationStatus.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// What the Voice tab shows for the dictation's state: status line, record button, hint line, history row texts and
// the level meter. Pure decisions, so the views only bind to them; QML reaches them through this singleton.
class DictationPresentation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The colour of the status dot, named by role; the views map each to the Voice palette.
    enum class Tint { Accent, Orange, Red, Green };
    Q_ENUM(Tint)
    // The innermost layer of the record button.
    enum class RecordFace { Waveform, StopSquare, Spinner };
    Q_ENUM(RecordFace)
    // What a click on the record button does.
    enum class ToggleAction { EndDictation, Nothing, BeginDictation };
    Q_ENUM(ToggleAction)
    // The last line of the status column.
    enum class AccessibilityElement { Hint, EnableButton };
    Q_ENUM(AccessibilityElement)

    static DictationPresentation* create(QQmlEngine*, QJSEngine*);

    static QString statusText(DictationStatus::Kind status, const QString& errorMessage);
    static Tint statusTint(DictationStatus::Kind status);
    // Waiting on the microphone, the model or the recognizer: the record button spins and takes no clicks.
    static bool isBusy(DictationStatus::Kind status);
    static RecordFace recordFace(DictationStatus::Kind status);
    static QString recordTooltip(DictationStatus::Kind status);
    static ToggleAction toggleAction(DictationStatus::Kind status);
    // `keyLabel` names the push-to-talk key.
    static QString hintText(DictationStatus::Kind status, bool autoPaste, const QString& keyLabel);
    // Without trust an automatic paste cannot happen, so the line asks for it instead of promising one.
    static AccessibilityElement accessibilityElement(bool trusted, bool autoPaste);
    static QString subtitle(bool smartVoiceEnabled);
    static QString modelBadgeText(bool isModelReady);
    // The history header's count and "Clear" and the list itself exist only for a history with entries.
    static bool showsHistory(int itemCount);
    static QString emptyStateHint(const QString& keyLabel);

    // Whole seconds, "7s" below a minute, else "2m 5s"; never below "1s".
    Q_INVOKABLE static QString formatDuration(double seconds);
    // Pieces of text between runs of white space (line ends included).
    static int wordCount(const QString& text);
    Q_INVOKABLE static QString wordCountText(const QString& text);
    // How long before `now` the entry was made: "now", "12 sec ago", "5 min ago", "3 hr ago", "yesterday",
    // "4 days ago", "2 wk ago", "5 mo ago", "1 yr ago".
    Q_INVOKABLE static QString relativeTime(const QDateTime& when, const QDateTime& now);

    // The level meter's bars, numbered 0 to 17 from the left.
    static constexpr int meterBarCount = 18;
    Q_INVOKABLE static double barHeight(int bar, float level);
    Q_INVOKABLE static bool barLit(int bar, float level);
};
