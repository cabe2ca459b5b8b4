#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ClipboardManager;
class FileShelfManager;
class ScreenshotManager;

// What the pill's content row shows, and how: the hover progress the window hands it at every frame, the counts
// of the clipboard history and the shelf, and whether screenshots wait unseen. A manager that does not exist (yet)
// counts as empty.
class NotchPillContentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the notch window")
    Q_PROPERTY(qreal hoverProgress READ hoverProgress NOTIFY hoverProgressChanged)
    Q_PROPERTY(int clipboardCount READ clipboardCount NOTIFY countsChanged)
    Q_PROPERTY(int shelfCount READ shelfCount NOTIFY countsChanged)
    Q_PROPERTY(bool showsUnseenDot READ showsUnseenDot NOTIFY countsChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY countsChanged)
    Q_PROPERTY(qreal contentOpacity READ contentOpacity NOTIFY appearanceChanged)
    Q_PROPERTY(qreal horizontalPadding READ horizontalPadding NOTIFY hoverProgressChanged)
    Q_PROPERTY(qreal lift READ lift NOTIFY hoverProgressChanged)
public:
    explicit NotchPillContentModel(QObject* parent = nullptr);

    void setClipboard(ClipboardManager* clipboard);
    void setShelf(FileShelfManager* shelf);
    void setScreenshots(ScreenshotManager* screenshots);

    qreal hoverProgress() const { return m_hoverProgress; }
    void setHoverProgress(qreal progress);

    int clipboardCount() const;
    int shelfCount() const;
    bool showsUnseenDot() const;
    bool hasContent() const;
    qreal contentOpacity() const;
    qreal horizontalPadding() const;
    qreal lift() const;

signals:
    void hoverProgressChanged();
    void countsChanged();
    void appearanceChanged();

private:
    void countsMayHaveChanged();

    qreal m_hoverProgress = 0;
    QPointer<ClipboardManager> m_clipboard;
    QPointer<FileShelfManager> m_shelf;
    QPointer<ScreenshotManager> m_screenshots;
};
