#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>

// A list model whose rows are records identified by their `id` (a QUuid). It takes each new version of its list
// as row-level removals, moves and insertions, never as a reset, so a view keeps a row's delegate (and whatever it
// shows, hover or animation) while its record moves.
template <typename Row> class IdentifiedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

protected:
    // Brings the rows to `target`. A record that stays is stored anew and announced as changed when
    // `drawnAlike(shown, next)` says it looks different. Answers whether the number of rows changed.
    template <typename DrawnAlike> bool syncRows(const QList<Row>& target, DrawnAlike drawnAlike) {
        const qsizetype oldCount = m_rows.size();
        QSet<QUuid> targetIds;
        targetIds.reserve(target.size());
        for (const Row& row : target)
            targetIds.insert(row.id);

        // Rows whose record left the list go first, in runs, from the bottom up.
        for (qsizetype end = m_rows.size(); end > 0;) {
            if (targetIds.contains(m_rows[end - 1].id)) {
                --end;
                continue;
            }
            qsizetype begin = end - 1;
            while (begin > 0 && !targetIds.contains(m_rows[begin - 1].id))
                --begin;
            this->beginRemoveRows({}, int(begin), int(end - 1));
            m_rows.remove(begin, end - begin);
            this->endRemoveRows();
            end = begin;
        }

        // Then each position takes its record: moved up from further down, or inserted together with the new
        // records that follow it.
        QSet<QUuid> shownIds;
        shownIds.reserve(m_rows.size());
        for (const Row& row : m_rows)
            shownIds.insert(row.id);
        for (qsizetype i = 0; i < target.size(); ++i) {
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
            while (last + 1 < target.size() && !shownIds.contains(target[last + 1].id))
                ++last;
            this->beginInsertRows({}, int(i), int(last));
            for (qsizetype k = i; k <= last; ++k) {
                m_rows.insert(k, target[k]);
                shownIds.insert(target[k].id);
            }
            this->endInsertRows();
            i = last;
        }

        for (qsizetype i = 0; i < target.size(); ++i) {
            const bool changed = !drawnAlike(m_rows[i], target[i]);
            m_rows[i] = target[i];
            if (changed)
                emit this->dataChanged(this->index(int(i)), this->index(int(i)));
        }
        return m_rows.size() != oldCount;
    }

    QList<Row> m_rows;
};
