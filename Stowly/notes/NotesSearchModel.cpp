/*
 * Filters the manager's notes by whether the case-folded search text occurs in a note's
 * case-folded body. setSearchText folds the query and refilters the rows, and filterAcceptsRow
 * scans a cached folded copy of each body.
 */
#include "notes/NotesSearchModel.h"

#include "base/TextRules.h"
#include "notes/NotesManager.h"

NotesSearchModel::NotesSearchModel(NotesManager& manager, QObject* parent)
    : QSortFilterProxyModel(parent), m_manager(manager) {
    setSourceModel(manager.model());
    // Bodies of deleted notes are not kept once the list has shrunk well below the cache.
    connect(manager.model(), &QAbstractItemModel::rowsRemoved, this, [this] {
        // The cache is dropped whole once it passes twice the note count plus 16: with 10 notes
        // left, 37 entries clears it and 36 keeps it.
        if (m_folded.size() > 2 * m_manager.model()->rows().size() + 16)
            m_folded.clear();
    });
}

void NotesSearchModel::setSearchText(const QString& text) {
    const QString query = text.trimmed().toCaseFolded();
    if (query == m_query)
        return;
    m_query = query;
    m_matcher.setPattern(query);
    invalidateRowsFilter();
}

const QString& NotesSearchModel::foldedBody(int sourceRow) const {
    const NoteDocument& note = m_manager.model()->rows().at(sourceRow);
    Folded& entry = m_folded[note.id];
    // Compares the string's data pointer and size, not its text: an edited body arrives as another
    // string and is folded again, while an unchanged one is only looked up.
    if (entry.source.constData() != note.body.constData() || entry.source.size() != note.body.size()) {
        entry.source = note.body;
        entry.folded = note.body.toCaseFolded();
    }
    return entry.folded;
}

bool NotesSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_query.isEmpty() || sourceParent.isValid())
        return true;
    if (sourceRow < 0 || sourceRow >= m_manager.model()->rows().size())
        return false;
    return m_matcher.indexIn(foldedBody(sourceRow)) >= 0;
}
