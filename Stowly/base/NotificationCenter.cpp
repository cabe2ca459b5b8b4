#include "base/NotificationCenter.h"

#include "platform/MainThread.h"

#include <algorithm>

int NotificationCenter::addObserver(const QString& name, QObject* context, Observer observer) {
    platform::checkMainThread("NotificationCenter::addObserver");
    const int token = m_nextToken++;
    m_entries.push_back({token, name, context != nullptr, context, std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(int token) {
    platform::checkMainThread("NotificationCenter::removeObserver");
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
    platform::checkMainThread("NotificationCenter::post");
    std::erase_if(m_entries, [](const Entry& e) { return e.hasContext && !e.context; });
    // The observers registered now are the ones called. An observer may add or remove observers, or destroy the
    // context of a later one, while it runs: each is looked up again just before its call.
    std::vector<int> due;
    for (const Entry& e : m_entries)
        if (e.name == name)
            due.push_back(e.token);
    for (int token : due) {
        const auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [token](const Entry& e) { return e.token == token; });
        if (it == m_entries.end() || (it->hasContext && !it->context))
            continue;
        const Observer observer = it->observer;
        observer(object);
    }
    emit posted(name, object);
}
