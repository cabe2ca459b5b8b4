#pragma once

#include <algorithm>

// The stretch of a document that changed since it was last cleared, grown by each change the document reports
// (QTextDocument::contentsChange): it holds every change, in the document's present positions, and may hold more.
class ChangedStretch {
public:
    void add(int position, int removed, int added) {
        if (m_from < 0) {
            m_from = position;
            m_to = position + added;
            return;
        }
        const int to = m_to >= position + removed ? m_to + added - removed : m_to;
        m_from = std::min(m_from, position);
        m_to = std::max(to, position + added);
    }
    // Positions at or after `position` moved by `by` (an insertion the stretch does not hold).
    void shift(int position, int by) {
        if (m_from >= position) {
            m_from += by;
            m_to += by;
        }
    }
    void clear() { m_from = m_to = -1; }
    bool isEmpty() const { return m_from < 0; }
    int from() const { return m_from; }
    int to() const { return m_to; }

private:
    int m_from = -1;
    int m_to = -1;
};
