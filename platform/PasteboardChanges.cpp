/*
 * Counts clipboard changes and, after each increment, tells the registered observers, dropping
 * those whose context object is gone.
 */
#include "PasteboardChanges.h"

namespace platform {

void PasteboardChanges::observe(QObject* context, std::function<void()> changed) {
    m_observers.push_back({context, std::move(changed)});
}

void PasteboardChanges::move() {
    ++m_count;
    std::erase_if(m_observers, [](const Observer& o) { return !o.context; });
    // Iterates a copy so that an observer may register another while it runs.
    const std::vector<Observer> observers = m_observers;
    for (const Observer& o : observers) {
        if (o.context)
            o.changed();
    }
}

} // namespace platform
