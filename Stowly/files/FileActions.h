#pragma once

#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QMimeData;
namespace platform {
class Workspace;
}

// What the Shelf and Shots tabs do with a file through the desktop: open it, show it in the file manager, drag it
// into another application.
class FileActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
public:
    explicit FileActions(platform::Workspace& workspace, QObject* parent = nullptr);

    // Opens a file with its default application, a folder in the file manager. Whether it opened is not told.
    Q_INVOKABLE void openFileInWorkspace(const QUrl& url);
    // The file manager comes up with the file's folder open and the file selected.
    Q_INVOKABLE void revealInFileManager(const QUrl& url);
    // Drags the file out of `source`, showing `picture` under the pointer; returns when the drag ends. Answers
    // whether a target took it.
    Q_INVOKABLE bool dragFile(QQuickItem* source, const QUrl& url, const QImage& picture);

    // What a drag of the file carries: its URL (text/uri-list), not its content.
    static QMimeData* fileDragItemProvider(const QUrl& url);

private:
    platform::Workspace& m_workspace;
};
