#pragma once

#include "frame/DropHostingView.h"
#include "frame/PanelContentModel.h"
#include "frame/PanelWindow.h"
#include "frame/TimingCurve.h"

#include <QPointer>
#include <QRect>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;
class PanelState;
class QKeyEvent;
class QQuickView;
class QWindow;
class ScreenshotManager;
namespace platform {
class Clock;
class Timer;
} // namespace platform

// The floating window that holds the panel's whole interface. Shown, it unfolds out of a small pill at its top;
// hidden, it folds back into the pill and then leaves the screen. It hides itself when it loses the keyboard
// focus, unless a window of its own (a dialog opened from it) took the focus.
//
// The fold is drawn by the window's shape (the rounded reveal rectangle) and the content's opacity. Both are
// read from the clock at every frame, so what is on screen at any moment is known here and a fold that
// interrupts an unfold starts from exactly that.
class DropdownPanel : public PanelWindow {
    Q_OBJECT
    // 0 the pill, 1 the whole panel.
    Q_PROPERTY(qreal revealProgress READ revealProgress NOTIFY revealChanged)
    Q_PROPERTY(qreal contentOpacity READ contentOpacity NOTIFY revealChanged)
public:
    static constexpr int initialWidth = 380;
    static constexpr int initialHeight = 460;
    static constexpr int minimumSide = 300;
    static constexpr double revealDuration = 0.52;
    static constexpr double revealFadeDuration = 0.24;
    static constexpr double revealFadeFrom = 0.55;
    static constexpr double hideDuration = 0.4;
    static constexpr double hideFadeDuration = 0.36;

    // The tab views show `managers`; typed text and the tab requests go through `state`, the requests to switch
    // tabs through `center`.
    DropdownPanel(platform::Clock& clock, PanelState& state, NotificationCenter& center, TabManagers managers,
                  QObject* parent = nullptr);
    ~DropdownPanel() override;

    std::optional<QRect> expandedFrame() const override { return m_expandedFrame; }
    void setExpandedFrame(std::optional<QRect> frame) override { m_expandedFrame = frame; }

    // Shows the panel at `expandedFrame` (nothing at all while that was never set) and makes it the key window:
    // didBecomeKey is emitted inside this call.
    void showAnimated() override;
    void hideAnimated() override;

    // True also while the fold runs; false once it has left the screen.
    bool isVisible() const override;
    QRect frame() const override;
    bool isKeyWindow() const { return m_isKey; }
    int animationGeneration() const { return m_animationGeneration; }
    QWindow* window() const;

    // The shared drop intake. Without one every drop is refused.
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

    // The type-to-note filter on a key press: true when it became a quick note and must go no further.
    bool handleTypeToNote(const QKeyEvent* event);

    qreal revealProgress() const;
    qreal contentOpacity() const;
    // The visible part of the panel in window coordinates.
    QRectF revealRect() const;

    // The user drags the given edges (Qt::Edges) of the frameless window: from where the drag started, by how far.
    Q_INVOKABLE void beginResize();
    Q_INVOKABLE void resizeBy(int edges, const QPoint& delta);

    PanelContentModel* contentModel() const { return m_content; }
    DropHostingView* hostingView() const { return m_host; }

signals:
    void revealChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One animated value: `from` to `to` from `start` for `duration` seconds; `to` once it is over or removed.
    struct Track {
        double from = 1;
        double to = 1;
        double start = 0;
        double duration = 0;
        TimingCurve curve;
        bool running = false;
        double valueAt(double t) const;
        void set(double value) { from = to = value, running = false; }
    };

    double nowSeconds() const;
    void becomeKey();
    void resignKey();
    void focusWindowChanged(QWindow* focus);
    bool hasAttachedWindows() const;
    bool textFieldFocused() const;
    void orderOut();
    void startFrames();
    void frameTick();
    void applyShape();

    platform::Clock& m_clock;
    PanelState& m_state;
    NotificationCenter& m_center;
    std::unique_ptr<QQuickView> m_window;
    QPointer<DropHostingView> m_host;
    PanelContentModel* m_content = nullptr;
    std::optional<QRect> m_expandedFrame;
    QRect m_resizeStart;
    int m_animationGeneration = 0;
    bool m_isKey = false;
    Track m_path;
    Track m_fade;
    std::unique_ptr<platform::Timer> m_frameTimer;
    DropHandler m_dropHandler;
};
