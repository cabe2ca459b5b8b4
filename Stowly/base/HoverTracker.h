#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The id of the row or tile under the pointer in one list view, as its elements report the pointer entering and
// leaving them; empty when none. Qt may tell the element the pointer entered before the one it left, so a leave
// clears only the leaving element's own mark: a move straight from one element to the next would otherwise leave
// none marked.
class HoverTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString hoveredId READ hoveredId NOTIFY hoveredIdChanged)
public:
    using QObject::QObject;

    QString hoveredId() const { return m_hoveredId; }
    // The pointer entered (true) or left (false) the element of `id`.
    Q_INVOKABLE void setHoveredId(bool hovering, const QString& id);

signals:
    void hoveredIdChanged();

private:
    QString m_hoveredId;
};
