/*
 * A Quick item that accepts drags: it reports the formats of an entering drag, offers a copy while
 * the drag moves over it, and passes the drop to its callback.
 */
#include "frame/DropHostingView.h"

#include <QMimeData>

DropHostingView::DropHostingView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemAcceptsDrops, true);
}

void DropHostingView::dragEnterEvent(QDragEnterEvent* event) {
    if (onDragEntered)
        onDragEntered(event->mimeData() ? event->mimeData()->formats() : QStringList());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropHostingView::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropHostingView::dropEvent(QDropEvent* event) {
    // A missing callback or a false answer ignores the drop, so the source sees it refused.
    if (onDrop && onDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
