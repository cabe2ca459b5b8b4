/*
 * Writes parts through the callback one per event-loop turn. start resets the size and queues a
 * zero-delay timer; each timer writes a part, sizes the next from its time, and queues the next
 * timer. m_scheduled keeps at most one timer queued. stop and start bump m_generation, so older
 * timers and frame waits do nothing. While m_held is set a timer writes nothing, until the frame
 * or the 100 ms timer clears it.
 */
#include "notes/PartPacing.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

PartPacing::PartPacing(WritePart write, qsizetype firstPart, qsizetype smallestPart, qsizetype largestPart,
                       QObject* parent)
    : QObject(parent), m_write(std::move(write)), m_firstPart(firstPart), m_smallestPart(smallestPart),
      m_largestPart(largestPart) {}

void PartPacing::start() {
    stop();
    m_running = true;
    m_partUnits = m_firstPart;
    schedule();
}

void PartPacing::stop() {
    m_running = false;
    m_scheduled = false;
    m_held = false;
    ++m_generation;
}

void PartPacing::schedule() {
    if (!m_running || m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        m_scheduled = false;
        if (!m_held)
            writePart();
    });
}

void PartPacing::writePart() {
    QElapsedTimer clock;
    clock.start();
    const qsizetype units = m_partUnits;
    const quint64 generation = m_generation;
    const bool more = m_write(units);
    // The writer may have stopped or started the parts anew meanwhile.
    if (generation != m_generation)
        return;
    if (!more) {
        stop();
        return;
    }
    // The 0.25 ms floor keeps a near-instant part from dividing by zero. For example, 4096 units
    // taking 8 ms gives 4096 × 16 / 8 = 8192 for the next part, then clamped to the smallest and
    // largest sizes.
    const double took = std::max(double(clock.nsecsElapsed()) / 1e6, 0.25);
    m_partUnits = std::clamp(qsizetype(double(units) * partMs / took), m_smallestPart, m_largestPart);
    schedule();
}

void PartPacing::holdForFrame(QQuickWindow* window) {
    if (!m_running || !window)
        return;
    m_held = true;
    // A newer hold makes the earlier hold's frame and timer lambdas do nothing. Of this hold's
    // pair, whichever fires first clears m_held, and the other then finds it clear and returns.
    const quint64 hold = ++m_holds;
    const auto resume = [this, generation = m_generation, hold] {
        if (generation != m_generation || hold != m_holds || !m_held)
            return;
        m_held = false;
        schedule();
    };
    connect(window, &QQuickWindow::frameSwapped, this, resume,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(100, this, resume);
}
