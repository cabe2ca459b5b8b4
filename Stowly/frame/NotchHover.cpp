/*
 * Opens the panel when the pointer hovers over the notch and closes it once the pointer wanders
 * away. A hover centres the panel at the top of the built-in screen, shows it and marks the
 * opening as made by hover. Pointer monitors then check each move, and a move outside the notch
 * and panel, both widened by a margin, starts a one-shot timer that hides the panel if the pointer
 * is still away when it fires. endHoverOpening clears the mark and stops all tracking, and
 * callbacks hold guarded pointers so none reaches a destroyed object.
 */
#include "frame/NotchHover.h"

#include "frame/PanelWindow.h"
#include "notch/NotchWindow.h"
#include "platform/Clock.h"
#include "platform/Screens.h"

#include <QPointer>

#include <cmath>

NotchHover::NotchHover(Seams seams, Owner owner, QObject* parent)
    : QObject(parent), m_screens(seams.screens), m_pointerMonitor(seams.pointerMonitor), m_clock(seams.clock),
      m_owner(std::move(owner)) {}

NotchHover::~NotchHover() = default;

void NotchHover::setupNotchWindow() {
    QPointer<NotchHover> self(this);
    // The old window is dropped before the new one is made, so two notch windows never exist at
    // once.
    m_notchWindow.reset();
    m_notchWindow = m_owner.makeNotchWindow([self] {
        if (self)
            self->notchHovered();
    });
    if (!m_notchWindow)
        return;
    // The notch window asks this. Once this object is gone, the answer is that no panel is
    // visible.
    m_notchWindow->isPanelVisible = [self] {
        PanelWindow* panel = self ? self->m_owner.panel() : nullptr;
        return panel && panel->isVisible();
    };
}

void NotchHover::setNotchWindowEnabled(bool enabled) {
    if (enabled) {
        if (!m_notchWindow)
            setupNotchWindow();
        return;
    }
    if (m_notchWindow)
        m_notchWindow->orderOut();
    m_notchWindow.reset();
}

void NotchHover::collapseNotchPill() {
    if (!m_notchWindow || !m_notchWindow->isHovered())
        return;
    m_notchWindow->setHovered(false);
    m_notchWindow->animateHover(0);
}

void NotchHover::endHoverOpening() {
    collapseNotchPill();
    m_panelOpenedViaHover = false;
    stopHoverTracking();
}

void NotchHover::notchHovered() {
    PanelWindow* panel = m_owner.panel();
    if (!panel || panel->isVisible())
        return;
    // The panel becomes key inside this call; a flag left from an earlier notch opening is cleared there, and
    // the flag set below leaves this opening unpinned.
    showPanelBelowNotch();
    m_panelOpenedViaHover = true;
    // Monitors left from an earlier hover opening are dropped before the new pair is added.
    stopHoverTracking();
    if (!m_pointerMonitor)
        return;
    QPointer<NotchHover> self(this);
    const auto check = [self](const QPoint&) {
        if (self)
            self->checkHoverExit();
    };
    m_hoverGlobalMonitor = m_pointerMonitor->addMoveMonitor(platform::PointerMonitor::Scope::global, check);
    m_hoverLocalMonitor = m_pointerMonitor->addMoveMonitor(platform::PointerMonitor::Scope::local, check);
}

void NotchHover::showPanelBelowNotch() {
    PanelWindow* panel = m_owner.panel();
    const auto screen = m_screens.builtInScreenFrame();
    if (!screen || !panel)
        return;
    const QRect current = panel->frame();
    // Centred on the built-in screen, its top edge at the very top: the panel covers the top bar and the notch.
    const int x = int(std::lround(QRectF(*screen).center().x() - current.width() / 2.0));
    panel->setExpandedFrame(QRect(x, screen->top(), current.width(), current.height()));
    panel->showAnimated();
}

bool NotchHover::pointerIsNearNotchOrPanel() const {
    // Both callers have checked the pointer monitor and the panel first, and this relies on that.
    const QPoint p = m_pointerMonitor->cursorPos();
    const int margin = int(hoverMargin);
    // With a margin of 8, for example, a rect starting at x 100 counts as near from x 92 onward,
    // and likewise on every side.
    const auto widened = [margin](const QRect& r) { return r.adjusted(-margin, -margin, margin, margin); };
    const bool nearNotch = m_notchWindow && widened(m_notchWindow->frame()).contains(p);
    return nearNotch || widened(m_owner.panel()->frame()).contains(p);
}

void NotchHover::checkHoverExit() {
    PanelWindow* panel = m_owner.panel();
    if (!panel || !panel->isVisible() || !m_panelOpenedViaHover || !m_pointerMonitor) {
        m_hoverHideTimer.reset();
        return;
    }
    if (pointerIsNearNotchOrPanel()) {
        m_hoverHideTimer.reset();
        return;
    }
    // A hide already pending keeps its time: it is not restarted by further moves outside.
    if (m_hoverHideTimer || !m_clock)
        return;
    QPointer<NotchHover> self(this);
    m_hoverHideTimer = m_clock->schedule(hoverHideDelay, false, this, [self] {
        if (self)
            self->hoverHideTimerFired();
    });
}

void NotchHover::hoverHideTimerFired() {
    PanelWindow* panel = m_owner.panel();
    if (!panel || !m_pointerMonitor) {
        m_hoverHideTimer.reset();
        return;
    }
    // The position is read again when the timer fires, so a pointer now near the notch or panel
    // only discards the timer and keeps the panel open.
    if (pointerIsNearNotchOrPanel()) {
        m_hoverHideTimer.reset();
        return;
    }
    panel->hideAnimated();
    endHoverOpening();
}

void NotchHover::stopHoverTracking() {
    m_hoverHideTimer.reset();
    m_hoverGlobalMonitor.reset();
    m_hoverLocalMonitor.reset();
}
