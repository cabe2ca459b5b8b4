#include "notes/DocumentTextOnWorker.h"

#include "notes/NoteEditing.h"

#include <QtConcurrent>

DocumentTextOnWorker::DocumentTextOnWorker(QObject* parent) : QObject(parent) {}

// A form still being made finishes on its worker and is dropped there: it holds only its own copy of the text.
DocumentTextOnWorker::~DocumentTextOnWorker() = default;

NoteParagraphs::DocumentText DocumentTextOnWorker::form(QStringView text) {
    return NoteParagraphs::documentText(text, NoteEditing::displayCuts(text, NoteParagraphs::longestParagraph));
}

void DocumentTextOnWorker::prepare(const QString& text) {
    cancel();
    m_text = text;
    m_watcher = std::make_unique<QFutureWatcher<NoteParagraphs::DocumentText>>();
    connect(m_watcher.get(), &QFutureWatcherBase::finished, this, &DocumentTextOnWorker::ready);
    m_watcher->setFuture(QtConcurrent::run([text] { return form(text); }));
}

bool DocumentTextOnWorker::isReady() const {
    return m_watcher && m_watcher->isFinished();
}

NoteParagraphs::DocumentText DocumentTextOnWorker::take(const QString& text) {
    const bool made = m_watcher && m_text.constData() == text.constData() && m_text.size() == text.size();
    NoteParagraphs::DocumentText result = made ? m_watcher->future().takeResult() : form(text);
    cancel();
    return result;
}

void DocumentTextOnWorker::cancel() {
    if (m_watcher) {
        m_watcher->disconnect(this);
        // The worker cannot be stopped midway; its result goes with the future.
        m_watcher.reset();
    }
    m_text.clear();
}
