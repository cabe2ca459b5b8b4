/*
 * Runs the smart-voice pass by formatting the transcript with the smart rules, then offering the
 * formatted text to each provider in list order. The first provider that answers decides the text
 * and kind. If none answers, the formatted text comes back as literal. The asynchronous call gives
 * the worker its own copy of the engine, so the caller's object need not outlive the future.
 */
#include "dictation/SmartVoiceEngine.h"

#include "dictation/RulesSmartVoiceProvider.h"
#include "dictation/TranscriptFormatter.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

SmartVoiceEngine::SmartVoiceEngine(QList<Provider> providers) : m_providers(std::move(providers)) {}

SmartVoiceEngine SmartVoiceEngine::withRules() {
    return SmartVoiceEngine({std::make_shared<const RulesSmartVoiceProvider>()});
}

QFuture<SmartVoiceResult> SmartVoiceEngine::process(const QString& text) const {
    // The lambda captures the engine by value, so the worker holds its own provider list of shared
    // pointers.
    return QtConcurrent::run([engine = *this, text] { return engine.processNow(text); });
}

SmartVoiceResult SmartVoiceEngine::processNow(const QString& text) const {
    const FormattedTranscript formatted = formatTranscript(text, true);
    // Nothing left after formatting («Scratch that.»): the user gets what was dictated.
    if (formatted.formatted.isEmpty())
        return {text, text, SmartVoiceKind::literal};
    for (const Provider& provider : m_providers) {
        // A null entry in the list is passed over, not called.
        if (!provider)
            continue;
        try {
            // Providers see only the formatted text, but the result's rawText stays the transcript
            // as dictated.
            if (const std::optional<SmartVoiceResult> result = provider->process(formatted.formatted))
                return {text, result->text, result->kind};
        } catch (...) {
            // A failing provider is skipped; the pass itself never fails.
        }
    }
    // When no provider claims the request, the user still gets the formatting: filler words
    // dropped, spoken commands applied.
    return {text, formatted.formatted, SmartVoiceKind::literal};
}
