#pragma once

#include <QObject>

#include <functional>

class QQuickWindow;

// Paces a long text going into the editor in parts: a part per turn of the event loop, each sized to take about a
// frame's time whatever the script costs to lay out, so that keys and frames come between the parts and there are
// few enough parts that the frames between add little to the whole. After the user's edit, no part goes in before
// the frame that shows the edit.
class PartPacing : public QObject {
    Q_OBJECT
public:
    static constexpr double partMs = 16;
    // Writes the next part, `units` long or a little longer; false once nothing is left to write.
    using WritePart = std::function<bool(qsizetype units)>;
    PartPacing(WritePart write, qsizetype firstPart, qsizetype smallestPart, qsizetype largestPart,
               QObject* parent = nullptr);

    // Parts from the first size on, the first on the next turn of the event loop.
    void start();
    void stop();
    bool running() const { return m_running; }
    // No part goes in until `window` has drawn its next frame; a frame that does not come (a window hidden
    // meanwhile) holds the parts back no longer than a few frames.
    void holdForFrame(QQuickWindow* window);

private:
    void schedule();
    void writePart();

    WritePart m_write;
    const qsizetype m_firstPart;
    const qsizetype m_smallestPart;
    const qsizetype m_largestPart;
    qsizetype m_partUnits = 0;
    bool m_running = false;
    bool m_scheduled = false;
    bool m_held = false;
    // Each start and each hold: work queued for an earlier one does nothing.
    quint64 m_generation = 0;
    quint64 m_holds = 0;
};
