/*
 * start replaces the selection and writes the first part at once in a new edit block. Zero-delay
 * timers then each write one more part, joined to that block, and size the next part from how long
 * the last took, clamped to 1024..262144 units. m_written counts units already in. An empty m_text
 * means not active, so cancel and the last part both end the run. m_generation makes timers from
 * an earlier paste do nothing, and finish writes all the rest as one part.
 */
#include "notes/PasteInParts.h"

#include <QElapsedTimer>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

PasteInParts::PasteInParts(Insert insert, Write write, QObject* parent)
    : QObject(parent), m_insert(std::move(insert)), m_write(std::move(write)) {}

void PasteInParts::start(QTextDocument& document, int from, int to, const QString& text) {
    // A paste still going is completed first, so its text goes in whole before the new selection
    // is replaced.
    finish();
    m_document = &document;
    m_cursor = QTextCursor(&document);
    m_cursor.setPosition(from);
    m_cursor.setPosition(to, QTextCursor::KeepAnchor);
    m_text = text;
    m_written = 0;
    m_partUnits = firstPart;
    ++m_generation;
    writePart(m_partUnits, true);
    if (active())
        schedule();
}

void PasteInParts::finish() {
    if (active())
        writePart(m_text.size() - m_written);
}

void PasteInParts::cancel() {
    m_text.clear();
    m_cursor = QTextCursor();
    ++m_generation;
}

void PasteInParts::writePart(qsizetype units, bool first) {
    if (!m_document) {
        cancel();
        return;
    }
    qsizetype end = std::min(m_text.size(), m_written + units);
    // Never between the halves of a surrogate pair.
    if (end < m_text.size() && m_text.at(end - 1).isHighSurrogate())
        ++end;
    m_write([&] {
        // Each part joins the step of the one before: undo takes the whole paste back at once.
        if (first) {
            m_cursor.beginEditBlock();
            m_cursor.removeSelectedText();
        } else {
            m_cursor.joinPreviousEditBlock();
        }
        m_insert(m_cursor, QStringView(m_text).mid(m_written, end - m_written));
        m_cursor.endEditBlock();
    });
    m_written = end;
    const int position = m_cursor.position();
    if (m_written == m_text.size()) {
        cancel();
        emit partWritten(position);
        emit finished();
        return;
    }
    emit partWritten(position);
}

void PasteInParts::schedule() {
    // A part of a paste that has been finished or replaced since is not written.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (!active() || generation != m_generation)
            return;
        QElapsedTimer clock;
        clock.start();
        const qsizetype units = m_partUnits;
        writePart(units);
        if (!active())
            return;
        const double took = std::max(double(clock.nsecsElapsed()) / 1e6, 0.25);
        m_partUnits = std::clamp(qsizetype(double(units) * partMs / took), qsizetype(1024), qsizetype(256) << 10);
        schedule();
    });
}
