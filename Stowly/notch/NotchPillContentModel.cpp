#include "notch/NotchPillContentModel.h"

#include "clipboard/ClipboardManager.h"
#include "files/FileShelfManager.h"
#include "files/ScreenshotManager.h"
#include "notch/NotchGeometry.h"

NotchPillContentModel::NotchPillContentModel(QObject* parent) : QObject(parent) {}

void NotchPillContentModel::setClipboard(ClipboardManager* clipboard) {
    m_clipboard = clipboard;
    disconnect(m_clipboardChanged);
    if (clipboard)
        m_clipboardChanged =
            connect(clipboard, &ClipboardManager::itemsChanged, this, &NotchPillContentModel::countsMayHaveChanged);
    countsMayHaveChanged();
}

void NotchPillContentModel::setShelf(FileShelfManager* shelf) {
    m_shelf = shelf;
    disconnect(m_shelfChanged);
    if (shelf)
        m_shelfChanged =
            connect(shelf, &FileShelfManager::filesChanged, this, &NotchPillContentModel::countsMayHaveChanged);
    countsMayHaveChanged();
}

void NotchPillContentModel::setScreenshots(ScreenshotManager* screenshots) {
    m_screenshots = screenshots;
    disconnect(m_screenshotsChanged);
    if (screenshots)
        m_screenshotsChanged = connect(screenshots, &ScreenshotManager::unseenCountChanged, this,
                                       &NotchPillContentModel::countsMayHaveChanged);
    countsMayHaveChanged();
}

void NotchPillContentModel::countsMayHaveChanged() {
    emit countsChanged();
    emit appearanceChanged();
}

void NotchPillContentModel::setHoverProgress(qreal progress) {
    if (progress == m_hoverProgress)
        return;
    m_hoverProgress = progress;
    emit hoverProgressChanged();
    // With something to count the row shows at rest, so only an empty pill's opacity follows the hover.
    if (!hasContent())
        emit appearanceChanged();
}

int NotchPillContentModel::clipboardCount() const {
    return m_clipboard ? m_clipboard->itemCount() : 0;
}

int NotchPillContentModel::shelfCount() const {
    return m_shelf ? m_shelf->fileCount() : 0;
}

bool NotchPillContentModel::showsUnseenDot() const {
    return m_screenshots && m_screenshots->unseenCount() > 0;
}

bool NotchPillContentModel::hasContent() const {
    return clipboardCount() > 0 || shelfCount() > 0 || showsUnseenDot();
}

qreal NotchPillContentModel::contentOpacity() const {
    return NotchGeometry::contentOpacity(hasContent(), m_hoverProgress);
}

qreal NotchPillContentModel::horizontalPadding() const {
    return NotchGeometry::contentPadding(m_hoverProgress);
}

qreal NotchPillContentModel::lift() const {
    return NotchGeometry::contentLift(m_hoverProgress);
}
