#pragma once

#include "dictation/DictationHistoryModel.h"
#include "dictation/DictationItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace platform {
class Clock;
class UserDefaults;
} // namespace platform

// The dictation history: the delivered texts, newest first, at most `historyLimit`, kept as one JSON array in the
// user defaults and rewritten in full at every change. Read once, when it is made; from then on the list is the
// truth. A main-thread object.
class DictationHistory : public QObject {
    Q_OBJECT
public:
    static inline const QString historyKey = QStringLiteral("stowly.dictation.history.v1");
    // Where a history with entries that cannot be read is kept before a save overwrites it.
    static inline const QString unreadableHistoryKey = QStringLiteral("stowly.dictation.history.v1.unreadable");
    static inline const QString modelName = QStringLiteral("base.en");
    static constexpr qsizetype historyLimit = 100;

    DictationHistory(platform::UserDefaults& defaults, platform::Clock& clock, QObject* parent = nullptr);

    const QList<DictationItem>& items() const { return m_items; }
    DictationHistoryModel* model() { return &m_model; }
    std::optional<DictationItem> item(const QUuid& id) const;

    // A new entry at the top, stamped now; the oldest goes beyond the limit.
    void addHistoryItem(const QString& text, double duration);
    // Every entry with this id; saves also when none matched.
    void removeItem(const QUuid& id);
    void clearHistory();
    void saveHistory();

signals:
    void itemsChanged();

private:
    void loadHistory();

    platform::UserDefaults& m_defaults;
    platform::Clock& m_clock;
    QList<DictationItem> m_items;
    DictationHistoryModel m_model;
};
