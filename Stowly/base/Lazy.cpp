/*
 * Makes the wrapped object once, on the main thread, at the first get.
 */
#include "base/Lazy.h"

#include "platform/MainThread.h"

LazyObject::LazyObject(std::function<QObject*()> make, QObject* parent) : QObject(parent), m_make(std::move(make)) {}

QObject* LazyObject::get() {
    platform::checkMainThread("LazyObject::get");
    if (!m_made) {
        // Set before making, so a nested get during making returns null instead of making again.
        m_made = true;
        m_object = m_make();
        emit made();
    }
    return m_object;
}
