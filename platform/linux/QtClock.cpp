#include "platform/linux/QtClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace platform::linux_ {

namespace {

int toMilliseconds(double seconds) {
    return seconds <= 0 ? 0 : static_cast<int>(std::lround(seconds * 1000.0));
}

class QtTimer final : public Timer {
public:
    QtTimer(double seconds, bool repeats, QObject* context, std::function<void()> work)
        : m_timer(new QTimer), m_hasContext(context != nullptr), m_context(context) {
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeats);
        m_timer->setInterval(toMilliseconds(seconds));
        // The timer lives on the main thread whatever thread schedules it.
        m_timer->moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, work = std::move(work), repeats] {
            if (m_hasContext && !m_context) {
                invalidate();
                return;
            }
            if (!repeats)
                m_valid = false;
            work();
        });
        QMetaObject::invokeMethod(m_timer, qOverload<>(&QTimer::start), Qt::AutoConnection);
    }
    ~QtTimer() override {
        // Cut the connection first: a timeout already queued must not reach this destroyed handle.
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        QMetaObject::invokeMethod(m_timer, &QTimer::stop, Qt::AutoConnection);
        m_timer->deleteLater();
    }

    void invalidate() override {
        m_valid = false;
        QMetaObject::invokeMethod(m_timer, &QTimer::stop, Qt::AutoConnection);
    }
    bool isValid() const override { return m_valid; }

private:
    QTimer* m_timer;
    bool m_valid = true;
    bool m_hasContext;
    QPointer<QObject> m_context;
};

} // namespace

QDateTime QtClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

void QtClock::after(double seconds, QObject* context, std::function<void()> work) {
    QObject* receiver = context ? context : QCoreApplication::instance();
    QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, receiver, std::move(work));
}

std::unique_ptr<Timer> QtClock::schedule(double seconds, bool repeats, QObject* context, std::function<void()> work) {
    return std::make_unique<QtTimer>(seconds, repeats, context, std::move(work));
}

} // namespace platform::linux_
