#include "dictation/DictationPresentation.h"

#include "base/AgeText.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

DictationPresentation* DictationPresentation::create(QQmlEngine*, QJSEngine*) {
    static DictationPresentation* instance = new DictationPresentation;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

QString DictationPresentation::statusText(DictationStatus::Kind status, const QString& errorMessage) {
    switch (status) {
    case DictationStatus::idle:
        return QStringLiteral("Ready");
    case DictationStatus::requestingMicrophone:
        return QStringLiteral("Waiting for microphone permission");
    case DictationStatus::recording:
        return QStringLiteral("Listening\u2026");
    case DictationStatus::preparingModel:
        return QStringLiteral("Preparing offline model\u2026");
    case DictationStatus::transcribing:
        return QStringLiteral("Transcribing on this computer\u2026");
    case DictationStatus::understanding:
        return QStringLiteral("Understanding what you meant\u2026");
    case DictationStatus::copied:
        return QStringLiteral("Copied");
    case DictationStatus::error:
        return errorMessage;
    }
    return {};
}

DictationPresentation::Tint DictationPresentation::statusTint(DictationStatus::Kind status) {
    switch (status) {
    case DictationStatus::idle:
        return Tint::Accent;
    case DictationStatus::recording:
    case DictationStatus::error:
        return Tint::Red;
    case DictationStatus::copied:
        return Tint::Green;
    case DictationStatus::requestingMicrophone:
    case DictationStatus::preparingModel:
    case DictationStatus::transcribing:
    case DictationStatus::understanding:
        break;
    }
    return Tint::Orange;
}

bool DictationPresentation::isBusy(DictationStatus::Kind status) {
    switch (status) {
    case DictationStatus::requestingMicrophone:
    case DictationStatus::preparingModel:
    case DictationStatus::transcribing:
    case DictationStatus::understanding:
        return true;
    case DictationStatus::idle:
    case DictationStatus::recording:
    case DictationStatus::copied:
    case DictationStatus::error:
        break;
    }
    return false;
}

DictationPresentation::RecordFace DictationPresentation::recordFace(DictationStatus::Kind status) {
    if (isBusy(status))
        return RecordFace::Spinner;
    return status == DictationStatus::recording ? RecordFace::StopSquare : RecordFace::Waveform;
}

QString DictationPresentation::recordTooltip(DictationStatus::Kind status) {
    return status == DictationStatus::recording ? tr("Stop recording") : tr("Start recording");
}

DictationPresentation::ToggleAction DictationPresentation::toggleAction(DictationStatus::Kind status) {
    if (status == DictationStatus::recording)
        return ToggleAction::EndDictation;
    // The button is disabled while busy; this covers a click that arrives before the redraw.
    if (isBusy(status))
        return ToggleAction::Nothing;
    return ToggleAction::BeginDictation;
}

QString DictationPresentation::hintText(DictationStatus::Kind status, bool autoPaste, const QString& keyLabel) {
    if (status == DictationStatus::recording)
        return QStringLiteral("Release %1 to transcribe and paste").arg(keyLabel);
    if (autoPaste)
        return QStringLiteral("Releases directly into the app you were using");
    return QStringLiteral("Finished voice notes are copied to your clipboard");
}

DictationPresentation::AccessibilityElement DictationPresentation::accessibilityElement(bool trusted, bool autoPaste) {
    return !trusted && autoPaste ? AccessibilityElement::EnableButton : AccessibilityElement::Hint;
}

QString DictationPresentation::subtitle(bool smartVoiceEnabled) {
    return smartVoiceEnabled ? tr("Smart dictation, processed on this computer")
                             : tr("Private dictation, processed on this computer");
}

QString DictationPresentation::modelBadgeText(bool isModelReady) {
    return isModelReady ? tr("Ready offline") : tr("Preparing");
}

bool DictationPresentation::showsHistory(int itemCount) {
    return itemCount > 0;
}

QString DictationPresentation::emptyStateHint(const QString& keyLabel) {
    return tr("Hold %1, speak, then release").arg(keyLabel);
}

QString DictationPresentation::formatDuration(double seconds) {
    // Durations are stored finite and non-negative; anything else reads as the shortest one.
    double whole = std::isfinite(seconds) ? std::round(seconds) : 0;
    whole = std::min(whole, 1e15);
    if (whole < 2)
        whole = 1;
    const auto total = qint64(whole);
    if (total < 60)
        return QString::number(total) + QLatin1Char('s');
    return QStringLiteral("%1m %2s").arg(total / 60).arg(total % 60);
}

int DictationPresentation::wordCount(const QString& text) {
    // QChar::isSpace is the Unicode White_Space property; no such character lies outside the BMP.
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

QString DictationPresentation::wordCountText(const QString& text) {
    const int count = wordCount(text);
    return count == 1 ? tr("1 word") : tr("%1 words").arg(count);
}

QString DictationPresentation::relativeTime(const QDateTime& when, const QDateTime& now) {
    const AgeWords words{1,
                         tr("now"),
                         {tr("%1 sec ago"), tr("%1 min ago"), tr("%1 hr ago"), tr("%1 days ago"), tr("%1 wk ago"),
                          tr("%1 mo ago"), tr("%1 yr ago")},
                         tr("yesterday")};
    return ageText(when, now, words);
}

double DictationPresentation::barHeight(int bar, float level) {
    const int k = (bar * 7) % 11;
    return ((k / 10.0) * 8 + 8) * std::max(double(level), 0.08) + 4;
}

bool DictationPresentation::barLit(int bar, float level) {
    return float(bar) / float(meterBarCount) < std::max(level, 0.06f);
}
