/*
 * Keeps the dictation history as a list mirrored to one user-defaults value. The constructor loads
 * it once. After that, each change edits the list, hands the new list to the model, emits
 * itemsChanged and then rewrites the whole JSON array.
 */
#include "dictation/DictationHistory.h"

#include "base/RecordCoding.h"
#include "base/UnreadableValue.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

DictationHistory::DictationHistory(platform::UserDefaults& defaults, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock) {
    // The list is loaded before the model receives it, so the first rows shown are the stored
    // ones.
    loadHistory();
    m_model.setItems(m_items);
}

void DictationHistory::loadHistory() {
    if (!m_defaults.contains(historyKey))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(m_defaults.dataValue(historyKey));
    // A stored value that is not an array counts as damaged. document.array() then yields an empty
    // array, so no entries are loaded.
    bool damaged = !document.isArray();
    const QJsonArray array = document.array();
    for (const QJsonValue& value : array) {
        if (auto item = DictationItem::fromJson(value))
            m_items.append(std::move(*item));
        else
            damaged = true;
    }
    // The readable entries stay in the history; the stored value as it was is kept aside before the next save
    // overwrites it.
    if (damaged)
        keepUnreadableValue(m_defaults, unreadableHistoryKey, m_defaults.value(historyKey));
}

void DictationHistory::saveHistory() {
    QJsonArray array;
    for (const DictationItem& item : std::as_const(m_items))
        array.append(item.toJson());
    // The history is stored as compact JSON bytes under historyKey, the form loadHistory reads
    // back with dataValue.
    m_defaults.setValue(historyKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<DictationItem> DictationHistory::item(const QUuid& id) const {
    for (const DictationItem& item : m_items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

void DictationHistory::addHistoryItem(const QString& text, double duration) {
    const DictationItem item{QUuid::createUuid(), text, referenceSeconds(m_clock.now()), duration, modelName};
    m_items.prepend(item);
    // With 100 entries already, the prepend makes 101, and the resize drops the last one, which is
    // the oldest.
    if (m_items.size() > historyLimit)
        m_items.resize(historyLimit);
    m_model.setItems(m_items);
    // The model already matches the list by the time itemsChanged goes out.
    emit itemsChanged();
    saveHistory();
}

void DictationHistory::removeItem(const QUuid& id) {
    bool removed = false;
    // Walking backwards keeps the indices still to be visited valid while removeAt shifts the
    // later entries.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).id != id)
            continue;
        m_items.removeAt(i);
        removed = true;
    }
    if (removed) {
        m_model.setItems(m_items);
        emit itemsChanged();
    }
    saveHistory();
}

void DictationHistory::clearHistory() {
    if (!m_items.isEmpty()) {
        m_items.clear();
        m_model.setItems(m_items);
        emit itemsChanged();
    }
    // The history is saved even when it was already empty, so the stored value becomes an empty
    // array either way.
    saveHistory();
}
