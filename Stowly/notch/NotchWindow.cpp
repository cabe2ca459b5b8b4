/*
 * Builds and drives the notch window. The constructor loads the QML view with the content model as
 * `pill`, hooks the drag-catching root, places and shows the window, then starts the pointer
 * monitors and the screen watching. Each pointer move is tested against NotchGeometry's hot zone,
 * and entering or leaving it starts animateHover, whose frames call applyHoverProgress. That one
 * method pushes a single progress value to the pill view, the content model and the window's frame
 * and mask. The callbacks given to the drag host and the pointer monitors hold a QPointer, so they
 * do nothing once the window is gone.
 */
#include "notch/NotchWindow.h"

#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "files/ScreenshotManager.h"
#include "notch/NotchPillContentModel.h"
#include "notch/NotchPillView.h"
#include "platform/FrameClock.h"
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <cmath>

namespace {

// The offscreen platform (headless tests) has no window shapes and no stacking.
bool onARealDisplay() {
    // The platform cannot change while the application runs, so the answer is computed once and
    // kept in a function static.
    static const bool real = QGuiApplication::platformName() != QLatin1String("offscreen");
    return real;
}

QRect pixelFrame(const QRectF& frame) {
    const int left = int(std::lround(frame.left()));
    const int top = int(std::lround(frame.top()));
    // Each edge is rounded on its own and the size is taken as the difference, so neighbouring
    // frames share edges. For example, left 10.4 and right 110.6 give x 10 and width 101, where
    // rounding the width 100.2 would give 100.
    return QRect(left, top, int(std::lround(frame.right())) - left, int(std::lround(frame.bottom())) - top);
}

} // namespace

NotchWindow::NotchWindow(Seams seams, const QUrl& view, PanelState& panelState, NotificationCenter& center,
                         std::function<void()> onHover, QObject* parent)
    : QObject(parent), m_screens(seams.screens), m_pointer(seams.pointer), m_frames(seams.frames),
      m_panelState(panelState), m_center(center), m_onHover(std::move(onHover)) {
    m_content = new NotchPillContentModel(this);

    m_window = std::make_unique<QQuickView>();
    m_window->setTitle(QStringLiteral("Stowly notch"));
    // Not managed by the window manager: placed exactly (also over the top bar), on every desktop, above the
    // windows, and never given the keyboard focus, so the application the user types in keeps it.
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint |
                       Qt::WindowDoesNotAcceptFocus);
    // An 8-bit alpha channel and a transparent clear colour let the area outside the pill show
    // through where a compositor runs.
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setColor(Qt::transparent);
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before setSource so the root object already has its `pill` when QML creates it.
    m_window->setInitialProperties({{QStringLiteral("pill"), QVariant::fromValue<QObject*>(m_content)}});
    m_window->setSource(view);
    for (const QQmlError& error : m_window->errors())
        qWarning("NotchWindow: %s", qPrintable(error.toString()));

    // A root that is not a DragCatcherView leaves m_host and m_pillView null. Hovering still
    // works, but drags are not caught and no pill view receives the progress.
    m_host = qobject_cast<DragCatcherView*>(m_window->rootObject());
    if (m_host) {
        m_pillView = m_host->findChild<NotchPillView*>(QStringLiteral("pillView"));
        QPointer<NotchWindow> self(this);
        m_host->onDragEntered = [self](const QStringList&) {
            if (self)
                self->handleNotchDragEntered();
        };
        // The drop is refused when the window is gone or no handler is set; otherwise the
        // handler's answer is returned.
        m_host->onDrop = [self](const QMimeData* data) {
            return self && self->m_dropHandler && self->m_dropHandler(data);
        };
    }

    // The notch is measured first so the first frame uses its real size; at progress 0 this is the
    // resting frame.
    updateNotchSize();
    setFrame(notchFrame(m_hoverProgress));
    m_window->show();

    QPointer<NotchWindow> self(this);
    const auto moved = [self](const QPoint& location) {
        if (self)
            self->handleMouseMove(location);
    };
    // One handler listens in both scopes, and both feed handleMouseMove.
    m_mouseMonitor = m_pointer.addMoveMonitor(platform::PointerMonitor::Scope::global, moved);
    m_localMouseMonitor = m_pointer.addMoveMonitor(platform::PointerMonitor::Scope::local, moved);
    observeScreenChanges();
}

NotchWindow::~NotchWindow() = default;

void NotchWindow::setClipboard(ClipboardManager* clipboard) {
    m_content->setClipboard(clipboard);
}

void NotchWindow::setShelf(FileShelfManager* shelf) {
    m_content->setShelf(shelf);
}

void NotchWindow::setScreenshots(Lazy<ScreenshotManager>* screenshots) {
    // A lazy manager that is not made yet gives null here, and the connection below hands it over
    // once `made` fires.
    m_content->setScreenshots(screenshots ? screenshots->ifMade() : nullptr);
    if (screenshots && !screenshots->isMade())
        connect(screenshots, &LazyObject::made, this,
                [this, screenshots] { m_content->setScreenshots(screenshots->ifMade()); });
}

NotchPillView* NotchWindow::pillView() const {
    return m_pillView;
}

QWindow* NotchWindow::window() const {
    return m_window.get();
}

QRect NotchWindow::frame() const {
    return m_window->geometry();
}

bool NotchWindow::isShown() const {
    return m_window->isVisible();
}

void NotchWindow::orderOut() {
    m_window->hide();
}

void NotchWindow::updateNotchSize() {
    // A failed measurement keeps the previous notch size.
    if (const auto measured = NotchGeometry::measure(m_screens.builtInScreen()))
        m_notch = *measured;
}

QRect NotchWindow::notchFrame(qreal progress) const {
    const auto screen = m_screens.builtInScreenFrame();
    // Returning the current frame makes setFrame leave the geometry as it is.
    if (!screen)
        return frame();
    return pixelFrame(NotchGeometry::frame(QRectF(*screen), m_notch, progress));
}

void NotchWindow::setFrame(const QRect& frame) {
    if (m_window->geometry() != frame)
        m_window->setGeometry(frame);
    // Without a compositor a window has no see-through pixels: the window is cut to the pill, so no dark corners
    // show around it.
    if (!onARealDisplay())
        return;
    // The mask comes from the same path the pill view paints, at the frame's size. It is compared
    // before it is set, so an unchanged shape is not submitted again on every animation frame.
    const QPainterPath outline = NotchGeometry::pillPath(QSizeF(frame.size()), m_hoverProgress);
    const QRegion shape(outline.toFillPolygon().toPolygon(), Qt::WindingFill);
    if (shape != m_window->mask())
        m_window->setMask(shape);
}

void NotchWindow::handleMouseMove(const QPoint& location) {
    const auto screen = m_screens.builtInScreenFrame();
    if (!screen)
        return;
    const QRectF zone = NotchGeometry::hotZone(QRectF(*screen), m_notch);
    // The first entry into the zone starts the grow animation, while every move inside the zone
    // calls onHover again.
    if (NotchGeometry::hotZoneContains(zone, location)) {
        if (!m_isHovered) {
            m_isHovered = true;
            // The window manager may have raised a bar or a window over the pill since it was shown.
            if (onARealDisplay())
                m_window->raise();
            animateHover(1);
        }
        if (m_onHover)
            m_onHover();
        return;
    }
    if (!m_isHovered)
        return;
    // While the panel is visible the pill stays expanded and m_isHovered stays true, so moving
    // back into the zone does not restart the animation.
    if (isPanelVisible && isPanelVisible())
        return;
    m_isHovered = false;
    animateHover(0);
}

void NotchWindow::animateHover(qreal target) {
    const qreal to = std::clamp<qreal>(target, 0.0, 1.0);
    const qreal from = m_hoverProgress;
    // Bumping the generation makes frame callbacks from earlier calls see a mismatch and stop.
    const int generation = ++m_hoverAnimationGeneration;
    // A small distance jumps straight to the target; the generation was still bumped, so any
    // running animation ends as well.
    if (std::abs(to - from) <= NotchGeometry::snapDistance) {
        applyHoverProgress(to);
        return;
    }
    const double duration = NotchGeometry::hoverDuration(from, to);
    const double start = m_frames.now();
    m_frames.requestFrames(this, [this, generation, from, to, start, duration](double now) {
        // A newer request took over: this one's frames would change nothing, so it ends here.
        if (m_hoverAnimationGeneration != generation)
            return false;
        // u is the elapsed fraction, capped at 1, and max(u, 0) covers a clock reading before
        // start. For example, 60 ms into a 120 ms run gives u 0.5 and an eased value between from
        // and to. The last frame sets `to` exactly and returns false to stop the frames.
        const double u = std::min((now - start) / duration, 1.0);
        applyHoverProgress(u >= 1 ? to : NotchGeometry::easedValue(from, to, std::max(u, 0.0)));
        return u < 1;
    });
}

void NotchWindow::applyHoverProgress(qreal progress) {
    // Clamped here as well because this method is public and is called directly, not only from
    // animateHover.
    m_hoverProgress = std::clamp<qreal>(progress, 0.0, 1.0);
    if (m_pillView)
        m_pillView->setHoverProgress(m_hoverProgress);
    m_content->setHoverProgress(m_hoverProgress);
    // setFrame reads m_hoverProgress to build the mask, so it must run after the assignment above.
    setFrame(notchFrame(m_hoverProgress));
}

void NotchWindow::observeScreenChanges() {
    connect(&m_screens, &platform::Screens::screensChanged, this, [this] {
        updateNotchSize();
        setFrame(notchFrame(m_hoverProgress));
    });
}

void NotchWindow::handleNotchDragEntered() {
    // A drag asks for the shelf tab both through PanelState and through a posted notification,
    // then counts as a hover.
    m_panelState.setRequestedTab(StowlyTab::shelf);
    m_center.post(Notifications::switchToFileShelf);
    if (m_onHover)
        m_onHover();
}
