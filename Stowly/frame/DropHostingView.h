#pragma once

#include "notch/DragCatcherView.h"

#include <QtQml/qqmlregistration.h>

// The panel's root item: shows whatever items it holds and takes drags dropped on any of them, with the answers
// of every drop target of the program (see DragCatcherView). The panel reports a drag's entry and hands the drop
// to the shared intake.
class DropHostingView : public DragCatcherView {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DropHostingView(QQuickItem* parent = nullptr) : DragCatcherView(parent) {}
};
