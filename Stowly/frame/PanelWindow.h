#pragma once

#include <QObject>
#include <QRect>

#include <optional>

// What the application delegate needs of the drop-down panel. DropdownPanel is the real one; tests use a fake.
class PanelWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QRect> expandedFrame() const = 0;
    virtual void setExpandedFrame(std::optional<QRect> frame) = 0;
    virtual void showAnimated() = 0;
    virtual void hideAnimated() = 0;
    // True from a show until the end of the hide animation that orders the window out.
    virtual bool isVisible() const = 0;
    virtual QRect frame() const = 0;

signals:
    // Emitted synchronously, inside the call that made the panel the key (focused) window or took that from it.
    void didBecomeKey();
    void didResignKey();
};
