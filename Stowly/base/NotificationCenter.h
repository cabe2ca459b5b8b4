#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

// The process's notification centre: a name plus an optional object, delivered synchronously on the posting
// thread to every observer registered for that name, in the order they registered. A main-thread object:
// posting and (un)registering happen on the main thread only (checked); background work hands its result to the
// main thread first. One is made where the application is assembled and handed to everything that posts or
// observes.
class NotificationCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
public:
    using Observer = std::function<void(const QVariant& object)>;

    // The observer is dropped when `context` is destroyed or its token is removed.
    int addObserver(const QString& name, QObject* context, Observer observer);
    void removeObserver(int token);

    Q_INVOKABLE void post(const QString& name, const QVariant& object = {});

signals:
    // Emitted after the registered observers ran; views in QML listen to this.
    void posted(const QString& name, const QVariant& object);

private:
    struct Entry {
        int token;
        QString name;
        bool hasContext;
        QPointer<QObject> context;
        Observer observer;
    };
    std::vector<Entry> m_entries;
    int m_nextToken = 1;
};

namespace Notifications {
inline const QString switchToFileShelf = QStringLiteral("switchToFileShelf");
inline const QString switchToNotes = QStringLiteral("switchToNotes");
// Posted by the note recorder with the recording's note id (a QUuid) as the object.
inline const QString noteRecordingDidStart = QStringLiteral("NoteRecordingDidStart");
inline const QString noteRecordingDidComplete = QStringLiteral("NoteRecordingDidComplete");
} // namespace Notifications
