#pragma once

#include "base/Lazy.h"

#include "notch/DragCatcherView.h"
#include "notch/NotchGeometry.h"
#include "platform/PointerMonitor.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class ClipboardManager;
class FileShelfManager;
class NotchPillContentModel;
class NotchPillView;
class NotificationCenter;
class PanelState;
class QQuickView;
class QUrl;
class QWindow;
class ScreenshotManager;
namespace platform {
class FrameClock;
class Screens;
} // namespace platform

// The pill over the top centre of the built-in screen. It sits above every window, on every desktop, and never
// takes the keyboard focus from the application the user types in. While the pointer is over the notch the pill
// grows and the owner hears of it (`onHover`), so it can open the panel below; a drag entering the pill asks for
// the Shelf tab and counts as a hover too.
//
// Everything follows one number, the hover progress from 0 (at rest) to 1 (fully hovered): the window's frame,
// the pill's outline and its row of counts.
class NotchWindow : public QObject {
    Q_OBJECT
public:
    struct Seams {
        platform::Screens& screens;
        platform::PointerMonitor& pointer;
        platform::FrameClock& frames;
    };

    // Made, placed and shown at once; it watches the pointer and the screens until it is destroyed. A drag's request
    // for the Shelf tab goes through `center`. `view` is the window's QML: its root a DragCatcherView holding a
    // NotchPillView named "pillView", given a `pill` property for the content model. Its module belongs to whoever
    // makes the window (the frame's notchWindowView()) and must be registered first.
    NotchWindow(Seams seams, const QUrl& view, PanelState& panelState, NotificationCenter& center,
                std::function<void()> onHover, QObject* parent = nullptr);
    ~NotchWindow() override;

    // Asked when the pointer leaves the notch while the pill is expanded: while it answers true the pill stays.
    std::function<bool()> isPanelVisible;

    // The pill is expanded or expanding because the pointer entered the notch. The owner clears it when it
    // collapses the pill.
    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered) { m_isHovered = hovered; }

    qreal hoverProgress() const { return m_hoverProgress; }
    int hoverAnimationGeneration() const { return m_hoverAnimationGeneration; }
    NotchGeometry::NotchSize notchSize() const { return m_notch; }

    // Animates the expansion towards `target` (clamped to 0...1), superseding any animation running.
    void animateHover(qreal target);
    // Sets the expansion at once.
    void applyHoverProgress(qreal progress);
    // The window's frame at an expansion; the current frame when there is no screen.
    QRect notchFrame(qreal progress) const;
    void updateNotchSize();
    // One pointer move, at a global position.
    void handleMouseMove(const QPoint& location);
    void handleNotchDragEntered();

    QRect frame() const;
    bool isShown() const;
    // Takes the window off the screen; destroying it does too.
    void orderOut();
    QWindow* window() const;

    // What the row counts; a manager made later is handed over when it exists.
    void setClipboard(ClipboardManager* clipboard);
    void setShelf(FileShelfManager* shelf);
    // The screenshot list, followed from when it is made.
    void setScreenshots(Lazy<ScreenshotManager>* screenshots);
    // The shared drop intake. Without one every drop is refused.
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

    NotchPillContentModel* contentModel() const { return m_content; }
    NotchPillView* pillView() const;

private:
    void observeScreenChanges();
    void setFrame(const QRect& frame);

    platform::Screens& m_screens;
    platform::PointerMonitor& m_pointer;
    platform::FrameClock& m_frames;
    PanelState& m_panelState;
    NotificationCenter& m_center;
    std::function<void()> m_onHover;
    NotchGeometry::NotchSize m_notch;
    bool m_isHovered = false;
    qreal m_hoverProgress = 0;
    int m_hoverAnimationGeneration = 0;
    NotchPillContentModel* m_content = nullptr;
    std::unique_ptr<QQuickView> m_window;
    QPointer<DragCatcherView> m_host;
    QPointer<NotchPillView> m_pillView;
    std::unique_ptr<platform::PointerMonitor::Monitor> m_mouseMonitor;
    std::unique_ptr<platform::PointerMonitor::Monitor> m_localMouseMonitor;
    DropHandler m_dropHandler;
};
