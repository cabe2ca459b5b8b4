/*
 * Feeds the pill's QML row with counts and hover-driven looks. The clipboard, shelf and screenshot
 * managers are followed through followObject, whose lambda connects the new manager's change
 * signal, and are held in QPointers, so a missing or destroyed manager reads as zero. Every
 * manager change goes through countsMayHaveChanged. NotchWindow pushes the hover progress in, and
 * the opacity, padding and lift are computed from it on demand through NotchGeometry.
 */
#include "notch/NotchPillContentModel.h"

#include "base/Following.h"
#include "clipboard/ClipboardManager.h"
#include "files/FileShelfManager.h"
#include "files/ScreenshotManager.h"
#include "notch/NotchGeometry.h"

NotchPillContentModel::NotchPillContentModel(QObject* parent) : QObject(parent) {}

void NotchPillContentModel::setClipboard(ClipboardManager* clipboard) {
    // The counts are announced again only when followObject returns true, after the lambda has
    // wired the new manager's itemsChanged signal.
    if (followObject(this, m_clipboard, clipboard, [this](ClipboardManager* next) {
            connect(next, &ClipboardManager::itemsChanged, this, &NotchPillContentModel::countsMayHaveChanged);
        }))
        countsMayHaveChanged();
}

void NotchPillContentModel::setShelf(FileShelfManager* shelf) {
    if (followObject(this, m_shelf, shelf, [this](FileShelfManager* next) {
            connect(next, &FileShelfManager::filesChanged, this, &NotchPillContentModel::countsMayHaveChanged);
        }))
        countsMayHaveChanged();
}

void NotchPillContentModel::setScreenshots(ScreenshotManager* screenshots) {
    if (followObject(this, m_screenshots, screenshots, [this](ScreenshotManager* next) {
            connect(next, &ScreenshotManager::unseenCountChanged, this, &NotchPillContentModel::countsMayHaveChanged);
        }))
        countsMayHaveChanged();
}

// Both signals go out together because contentOpacity depends on hasContent, so a count crossing
// zero changes the appearance too.
void NotchPillContentModel::countsMayHaveChanged() {
    emit countsChanged();
    emit appearanceChanged();
}

void NotchPillContentModel::setHoverProgress(qreal progress) {
    // An unchanged value emits nothing, so per-frame calls that repeat the same progress stay
    // quiet.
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

// Only a positive unseen count shows the dot; a null or destroyed manager gives false.
bool NotchPillContentModel::showsUnseenDot() const {
    return m_screenshots && m_screenshots->unseenCount() > 0;
}

// True as soon as any one source has something; setHoverProgress uses it to decide whether the
// opacity can change.
bool NotchPillContentModel::hasContent() const {
    return clipboardCount() > 0 || shelfCount() > 0 || showsUnseenDot();
}

qreal NotchPillContentModel::contentOpacity() const {
    return NotchGeometry::contentOpacity(hasContent(), m_hoverProgress);
}

// Padding and lift depend only on the hover progress, so they notify through hoverProgressChanged.
qreal NotchPillContentModel::horizontalPadding() const {
    return NotchGeometry::contentPadding(m_hoverProgress);
}

qreal NotchPillContentModel::lift() const {
    return NotchGeometry::contentLift(m_hoverProgress);
}
