#include "notch/DragCatcherView.h"

#include <QMimeData>

DragCatcherView::DragCatcherView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemAcceptsDrops, true);
}

void DragCatcherView::dragEnterEvent(QDragEnterEvent* event) {
    if (onDragEntered)
        onDragEntered(event->mimeData() ? event->mimeData()->formats() : QStringList());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DragCatcherView::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DragCatcherView::dropEvent(QDropEvent* event) {
    // The drag source learns from the action whether to count the drop as done; a refusal hands it back nothing.
    if (onDrop && onDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}
