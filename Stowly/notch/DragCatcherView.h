#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QMimeData;

// Runs a drop and answers whether it was taken.
using DropHandler = std::function<bool(const QMimeData* data)>;

// A drop target that draws nothing: the notch window's content and the base of the panel's root item. It decides
// nothing about what a drag carries. Every drag is welcome with the copy action on entry and on every move, so
// the drag source shows it can drop here; a drag's entry is reported once with the formats it offers, and the
// drop goes to `onDrop`, whose answer is the answer given to the drag source. Without `onDrop` drops are refused.
//
// In QML it is an item like any other: put the window's content inside it (or lay it over the content) and set
// the two callbacks from C++ once the item exists.
class DragCatcherView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DragCatcherView(QQuickItem* parent = nullptr);

    std::function<void(const QStringList& formats)> onDragEntered;
    DropHandler onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
