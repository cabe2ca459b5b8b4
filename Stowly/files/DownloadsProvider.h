#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class DownloadsManager;

// The way to the Downloads list without making it: the list reads and watches the Downloads folder from the moment
// it exists, and that is the first time the Shelf tab shows its Downloads source, not before.
class DownloadsProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
public:
    using Factory = std::function<DownloadsManager*()>;

    explicit DownloadsProvider(Factory factory, QObject* parent = nullptr);

    // Makes the list on the first call; the same list afterwards.
    DownloadsManager* manager();
    bool isMade() const { return m_made; }

private:
    Factory m_factory;
    QPointer<DownloadsManager> m_manager;
    bool m_made = false;
};
