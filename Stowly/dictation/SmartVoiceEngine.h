#pragma once

#include "dictation/SmartVoiceProviding.h"
#include "dictation/SmartVoiceResult.h"

#include <QFuture>
#include <QList>

#include <memory>

// The smart-voice pass: formats a transcript and asks its providers, in order, to rewrite it. A value: the
// providers are fixed when the engine is made and keep no state between calls, so copies may run concurrently.
class SmartVoiceEngine {
public:
    using Provider = std::shared_ptr<const SmartVoiceProviding>;

    explicit SmartVoiceEngine(QList<Provider> providers);

    // The dictation controller's engine: one rules provider with the polite opening.
    static SmartVoiceEngine withRules();

    const QList<Provider>& providers() const { return m_providers; }

    // Runs the pass on a thread of the shared pool; the future never holds an exception.
    QFuture<SmartVoiceResult> process(const QString& text) const;

    // The pass itself, on the calling thread.
    SmartVoiceResult processNow(const QString& text) const;

private:
    QList<Provider> m_providers;
};
