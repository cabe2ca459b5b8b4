#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QMimeData;

// The panel's root item: shows whatever items it holds and takes drags dropped on them. It interprets nothing
// itself: a drag's entry is reported with the dragged data's formats, and the drop goes to `onDrop`, whose
// answer is the drop's answer. Every drag is answered with the copy action, whatever it carries.
class DropHostingView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DropHostingView(QQuickItem* parent = nullptr);

    std::function<void(const QStringList& formats)> onDragEntered;
    std::function<bool(const QMimeData* data)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
