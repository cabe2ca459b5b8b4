#include "files/FileActions.h"

#include "platform/Workspace.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QQuickItem>

namespace {

// The picture under the pointer during a drag, in device-independent pixels.
constexpr int dragPictureSide = 96;

} // namespace

FileActions::FileActions(platform::Workspace& workspace, QObject* parent) : QObject(parent), m_workspace(workspace) {}

void FileActions::openFileInWorkspace(const QUrl& url) {
    m_workspace.openURL(url);
}

void FileActions::revealInFileManager(const QUrl& url) {
    m_workspace.revealFiles({url});
}

QMimeData* FileActions::fileDragItemProvider(const QUrl& url) {
    auto* data = new QMimeData;
    data->setUrls({url});
    return data;
}

bool FileActions::dragFile(QQuickItem* source, const QUrl& url, const QImage& picture) {
    auto* drag = new QDrag(source ? static_cast<QObject*>(source) : this);
    drag->setMimeData(fileDragItemProvider(url));
    if (!picture.isNull()) {
        const QImage scaled =
            picture.scaled(dragPictureSide, dragPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        drag->setPixmap(QPixmap::fromImage(scaled));
        drag->setHotSpot(QPoint(scaled.width() / 2, scaled.height() / 2));
    }
    // On X11 the call returns once the drop is sent, while the target may still be reading the data: the drag
    // must outlive it, and the platform deletes it when the target is done (its parent at the latest).
    return drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction) != Qt::IgnoreAction;
}
