#pragma once

#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringMatcher>
#include <QUuid>

class NotesManager;

// The notes whose body holds the search text, in the store's order; every note while the search is blank. A changed
// note or search moves rows in and out of the list one by one: the list is never reset.
class NotesSearchModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit NotesSearchModel(NotesManager& manager, QObject* parent = nullptr);

    // Blanks and line breaks around the text are ignored; case is ignored.
    void setSearchText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    struct Folded {
        // Holds the body it was made from, so an edited body (a new string) is told apart by its data.
        QString source;
        QString folded;
    };
    const QString& foldedBody(int sourceRow) const;

    NotesManager& m_manager;
    QString m_query;
    QStringMatcher m_matcher;
    // Case-folded bodies by note id, made once per version of a body: a search keystroke only scans them.
    mutable QHash<QUuid, Folded> m_folded;
};
