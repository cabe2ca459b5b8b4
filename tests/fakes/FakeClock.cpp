#include "FakeClock.h"

#include "platform/MainThread.h"

#include <algorithm>
#include <cmath>

class FakeClock::FakeTimer final : public platform::Timer {
public:
    explicit FakeTimer(std::shared_ptr<bool> alive) : m_alive(std::move(alive)) {}
    ~FakeTimer() override { *m_alive = false; }
    void invalidate() override { *m_alive = false; }
    bool isValid() const override { return *m_alive; }

private:
    std::shared_ptr<bool> m_alive;
};

FakeClock::FakeClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime FakeClock::now() const {
    return m_start.addMSecs(qint64(std::llround(m_elapsed * 1000.0)));
}

void FakeClock::add(Entry entry) {
    entry.order = m_order++;
    m_entries.push_back(std::move(entry));
}

void FakeClock::after(double seconds, QObject* context, std::function<void()> work) {
    platform::checkMainThread("FakeClock::after");
    add({m_elapsed + std::max(0.0, seconds), 0, 0, false, context != nullptr, context, std::move(work),
         std::make_shared<bool>(true)});
}

std::unique_ptr<platform::Timer> FakeClock::schedule(double seconds, bool repeats, QObject* context,
                                                     std::function<void()> work) {
    platform::checkMainThread("FakeClock::schedule");
    auto alive = std::make_shared<bool>(true);
    add({m_elapsed + std::max(0.0, seconds), 0, std::max(0.0, seconds), repeats, context != nullptr, context,
         std::move(work), alive});
    return std::make_unique<FakeTimer>(alive);
}

void FakeClock::advance(double seconds) {
    const double target = m_elapsed + seconds;
    for (;;) {
        std::erase_if(m_entries, [](const Entry& e) { return !*e.alive || (e.hasContext && !e.context); });
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // A small tolerance keeps sums of decimal steps (0.1 + 0.7) from missing a deadline of 0.8.
        if (next == m_entries.end() || next->due > target + 1e-9)
            break;
        Entry entry = std::move(*next);
        m_entries.erase(next);
        m_elapsed = std::max(m_elapsed, entry.due);
        if (entry.repeats) {
            Entry again = entry;
            again.due = entry.due + std::max(entry.interval, 1e-6);
            add(std::move(again));
        } else {
            *entry.alive = false;
        }
        entry.work();
    }
    m_elapsed = target;
}

int FakeClock::pendingCount() const {
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const Entry& e) { return *e.alive && (!e.hasContext || e.context); }));
}

std::optional<double> FakeClock::nextDue() const {
    std::optional<double> due;
    for (const Entry& e : m_entries) {
        if (*e.alive && (!e.hasContext || e.context) && (!due || e.due < *due))
            due = e.due;
    }
    return due;
}
