/*
 * Runs the factory at most once, on the first manager call and on the main thread; later calls
 * return that result, or null if none was made or it was deleted since.
 */
#include "files/DownloadsProvider.h"

#include "files/DownloadsManager.h"
#include "platform/MainThread.h"

DownloadsProvider::DownloadsProvider(Factory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)) {}

DownloadsManager* DownloadsProvider::manager() {
    platform::checkMainThread("DownloadsProvider::manager");
    if (!m_made) {
        m_made = true;
        m_manager = m_factory ? m_factory() : nullptr;
    }
    return m_manager;
}
