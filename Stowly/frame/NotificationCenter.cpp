/*
 * Keeps a list of named observers, each with an increasing token. Posting a name calls every
 * observer registered under it and then emits posted. Observers that were given a context are
 * dropped once that context reads null.
 */
#include "frame/NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

int NotificationCenter::addObserver(const QString& name, QObject* context, Observer observer) {
    const int token = m_nextToken++;
    m_entries.push_back({token, name, context != nullptr, context, std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(int token) {
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
    // Entries with a context that now reads null are purged before anything is called. Entries
    // added with no context are never purged this way.
    std::erase_if(m_entries, [](const Entry& e) { return e.hasContext && !e.context; });
    // Copy first: an observer may add or remove observers while it runs.
    std::vector<Observer> due;
    for (const Entry& e : m_entries)
        if (e.name == name)
            due.push_back(e.observer);
    for (const Observer& o : due)
        o(object);
    emit posted(name, object);
}
