#pragma once

#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The notes as a store holds them (each under its own key, beside their order and the selection), put together in
// the form of one archive: {"notes":[...],"selectedID":"..."}. The keys are spelt out, as a reader of the stored
// values would find them.
inline QJsonObject storedNotesArchive(const platform::UserDefaults& defaults) {
    QJsonArray notes;
    const QJsonArray order =
        QJsonDocument::fromJson(defaults.dataValue(QStringLiteral("stowly.notes.v3.order"))).array();
    for (const QJsonValue& id : order) {
        const QString key = QStringLiteral("stowly.notes.v3.note.") + id.toString();
        notes.append(QJsonDocument::fromJson(defaults.dataValue(key)).object());
    }
    QJsonObject archive{{QStringLiteral("notes"), notes}};
    const QString selection = QStringLiteral("stowly.notes.v3.selectedID");
    if (defaults.contains(selection))
        archive.insert(QStringLiteral("selectedID"), QString::fromUtf8(defaults.dataValue(selection)));
    return archive;
}

// Every value of one store written into another, as a later start finds them.
inline void copyStoredValues(const platform::UserDefaults& from, platform::UserDefaults& to) {
    for (const QString& key : from.keys())
        to.setValue(key, from.value(key));
}
