#pragma once

#include "platform/Clock.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

// Time that moves only when a test says so. Work falls due in time order (ties in scheduling order) and runs
// inside advance(), with now() reading the moment it fell due.
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));

    QDateTime now() const override;
    void after(double seconds, QObject* context, std::function<void()> work) override;
    std::unique_ptr<platform::Timer> schedule(double seconds, bool repeats, QObject* context,
                                              std::function<void()> work) override;

    void advance(double seconds);
    double elapsed() const { return m_elapsed; }
    // Scheduled work not yet run (repeating timers count once).
    int pendingCount() const;
    // When the earliest work not yet run falls due, in seconds since the clock was made; nothing when none waits.
    std::optional<double> nextDue() const;

private:
    struct Entry {
        double due;
        quint64 order;
        double interval;
        bool repeats;
        bool hasContext;
        QPointer<QObject> context;
        std::function<void()> work;
        std::shared_ptr<bool> alive;
    };
    class FakeTimer;

    void add(Entry entry);

    QDateTime m_start;
    double m_elapsed = 0;
    quint64 m_order = 0;
    std::vector<Entry> m_entries;
};
