#include "platform/linux/QtClock.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace platform::linux_ {

namespace {

int toMilliseconds(double seconds) {
    return seconds <= 0 ? 0 : static_cast<int>(std::lround(seconds * 1000.0));
}

// Made, used and destroyed on the main thread, like the work it runs, so its state needs no guard.
class QtTimer final : public Timer {
public:
    QtTimer(double seconds, bool repeats, QObject* context, std::function<void()> work)
        : m_timer(new QTimer), m_hasContext(context != nullptr), m_context(context) {
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeats);
        m_timer->setInterval(toMilliseconds(seconds));
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, work = std::move(work), repeats] {
            if (m_hasContext && !m_context) {
                invalidate();
                return;
            }
            if (!repeats)
                m_valid = false;
            work();
        });
        m_timer->start();
    }
    ~QtTimer() override {
        checkMainThread("QtTimer::~QtTimer");
        // Cut the connection first: the work may be the one releasing this handle, and the timer goes only once
        // that work has returned.
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->stop();
        m_timer->deleteLater();
    }

    void invalidate() override {
        checkMainThread("QtTimer::invalidate");
        m_valid = false;
        m_timer->stop();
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
    checkMainThread("QtClock::after");
    QObject* receiver = context ? context : QCoreApplication::instance();
    QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, receiver, std::move(work));
}

std::unique_ptr<Timer> QtClock::schedule(double seconds, bool repeats, QObject* context, std::function<void()> work) {
    checkMainThread("QtClock::schedule");
    return std::make_unique<QtTimer>(seconds, repeats, context, std::move(work));
}

} // namespace platform::linux_
