#pragma once

#include "platform/FolderWatcher.h"

#include <QSet>

#include <utility>

// Folder events gathered while their owner is still busy with an earlier one, to be looked at together: each name
// once, in the order first seen; once any event asked for everything, everything.
class GatheredFolderChanges {
public:
    // Adds what an event brought, leaving out the names `wanted` turns away.
    template <typename Wanted> void add(const platform::FolderChanges& changes, Wanted wanted) {
        if (changes.everything) {
            m_changes = {{}, true};
            m_names.clear();
            return;
        }
        if (m_changes.everything)
            return;
        for (const QByteArray& name : changes.names) {
            if (!wanted(name) || m_names.contains(name))
                continue;
            m_names.insert(name);
            m_changes.names.append(name);
        }
    }
    void add(const platform::FolderChanges& changes) {
        add(changes, [](const QByteArray&) { return true; });
    }
    bool isEmpty() const { return !m_changes.everything && m_changes.names.isEmpty(); }
    // What was gathered; empty afterwards.
    platform::FolderChanges take() {
        m_names.clear();
        return std::exchange(m_changes, {});
    }

private:
    platform::FolderChanges m_changes;
    QSet<QByteArray> m_names;
};
