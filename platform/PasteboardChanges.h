#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace platform {

// A pasteboard's change counter and the observers told of each move. Observers run synchronously, in the order
// they came; one whose context is gone is dropped, and one may add another while it runs.
class PasteboardChanges {
public:
    qint64 count() const { return m_count; }
    void observe(QObject* context, std::function<void()> changed);
    // Moves the counter and tells the observers.
    void move();

private:
    struct Observer {
        QPointer<QObject> context;
        std::function<void()> changed;
    };

    qint64 m_count = 0;
    std::vector<Observer> m_observers;
};

} // namespace platform
