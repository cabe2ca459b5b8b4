#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cstddef>
#include <type_traits>

// A list model whose rows are records identified by their `id` (a QUuid). It takes each new version of its list
// as row-level removals, moves and insertions, never as a reset, so a view keeps a row's delegate (and whatever it
// shows, hover or animation) while its record moves.
template <typename Row> class IdentifiedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    // The records as the rows show them now.
    const QList<Row>& rows() const { return m_rows; }

protected:
    // Brings the rows to `target`. A record that stays is stored anew and announced as changed when
    // `drawnAlike(shown, next)` says it looks different. Answers whether the number of rows changed.
    //
    // `unchanged(shown, next)`, where given, tells cheaply that a record is the very one shown: it is then neither
    // stored nor compared, so a long list that changed in one record costs little more than the walk over it.
    //
    // The rows that both lists begin and end with stay where they are, so the usual changes (files dropped on top
    // of a long list, one entry removed, entries read again) cost one pass over the list, whatever its length.
    template <typename DrawnAlike, typename Unchanged = std::nullptr_t>
    bool syncRows(const QList<Row>& target, DrawnAlike drawnAlike, Unchanged unchanged = nullptr) {
        const qsizetype oldCount = m_rows.size();
        const qsizetype common = std::min(m_rows.size(), target.size());
        qsizetype head = 0;
        while (head < common && m_rows[head].id == target[head].id)
            ++head;
        qsizetype tail = 0;
        while (tail < common - head && m_rows[m_rows.size() - 1 - tail].id == target[target.size() - 1 - tail].id)
            ++tail;
        const qsizetype targetEnd = target.size() - tail;

        // Which records stay is asked only of the rows between those (none when records were only added).
        QSet<QUuid> targetIds;
        if (m_rows.size() - tail > head) {
            targetIds.reserve(targetEnd - head);
            for (qsizetype i = head; i < targetEnd; ++i)
                targetIds.insert(target[i].id);
        }

        // Rows whose record left the list go first, in runs, from the bottom up.
        for (qsizetype end = m_rows.size() - tail; end > head;) {
            if (targetIds.contains(m_rows[end - 1].id)) {
                --end;
                continue;
            }
            qsizetype begin = end - 1;
            while (begin > head && !targetIds.contains(m_rows[begin - 1].id))
                --begin;
            this->beginRemoveRows({}, int(begin), int(end - 1));
            m_rows.remove(begin, end - begin);
            this->endRemoveRows();
            end = begin;
        }

        // Then each position takes its record: moved up from further down, or inserted together with the new
        // records that follow it.
        QSet<QUuid> shownIds;
        shownIds.reserve(m_rows.size() - tail - head);
        for (qsizetype i = head; i < m_rows.size() - tail; ++i)
            shownIds.insert(m_rows[i].id);
        for (qsizetype i = head; i < targetEnd; ++i) {
            const QUuid& id = target[i].id;
            if (i < m_rows.size() && m_rows[i].id == id)
                continue;
            if (shownIds.contains(id)) {
                qsizetype from = i + 1;
                while (from < m_rows.size() && m_rows[from].id != id)
                    ++from;
                // Ids are unique in a list; one given twice is shown twice rather than lost.
                if (from < m_rows.size()) {
                    this->beginMoveRows({}, int(from), int(from), {}, int(i));
                    m_rows.move(from, i);
                    this->endMoveRows();
                    continue;
                }
            }
            qsizetype last = i;
            while (last + 1 < targetEnd && !shownIds.contains(target[last + 1].id))
                ++last;
            this->beginInsertRows({}, int(i), int(last));
            // One opening for the whole run, then the records: inserting them one by one would shift the rows
            // below once per record.
            m_rows.insert(i, last - i + 1, target[i]);
            for (qsizetype k = i; k <= last; ++k) {
                m_rows[k] = target[k];
                shownIds.insert(target[k].id);
            }
            this->endInsertRows();
            i = last;
        }

        for (qsizetype i = 0; i < target.size(); ++i) {
            if constexpr (!std::is_null_pointer_v<Unchanged>) {
                if (unchanged(m_rows[i], target[i]))
                    continue;
            }
            const bool changed = !drawnAlike(m_rows[i], target[i]);
            m_rows[i] = target[i];
            if (changed)
                emit this->dataChanged(this->index(int(i)), this->index(int(i)));
        }
        return m_rows.size() != oldCount;
    }

    QList<Row> m_rows;
};
