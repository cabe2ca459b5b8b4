#pragma once

#include "frame/PanelWindow.h"

#include <QStringList>

// A panel without a window: showing makes it visible and key at once, hiding ends visibility only when the test
// says the animation finished.
class FakePanelWindow final : public PanelWindow {
public:
    std::optional<QRect> expandedFrame() const override { return m_expanded; }
    void setExpandedFrame(std::optional<QRect> frame) override { m_expanded = frame; }
    void showAnimated() override {
        calls.append(QStringLiteral("show"));
        if (!m_expanded)
            return;
        m_frame = *m_expanded;
        m_visible = true;
        m_hiding = false;
        emit didBecomeKey();
    }
    void hideAnimated() override {
        calls.append(QStringLiteral("hide"));
        m_hiding = true;
    }
    bool isVisible() const override { return m_visible; }
    QRect frame() const override { return m_frame; }

    // The hide animation ends: the window is ordered out, then loses the key status.
    void finishHide() {
        if (!m_hiding)
            return;
        m_hiding = false;
        m_visible = false;
        emit didResignKey();
    }

    QStringList calls;

private:
    std::optional<QRect> m_expanded;
    QRect m_frame = QRect(0, 0, 380, 460);
    bool m_visible = false;
    bool m_hiding = false;
};
