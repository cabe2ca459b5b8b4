#pragma once

#include "base/Lazy.h"
#include "base/NotificationCenter.h"
#include "files/FileActions.h"
#include "files/FileShelfManager.h"
#include "files/ShelfFileListModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class DownloadsManager;

// The Shelf tab's decisions: which list the grid shows (the shelf or the Downloads folder), what the header offers
// for it, the empty state's texts, and what opening, removing, clearing and dragging a tile do. FileShelfView.qml draws
// it; one lives as long as the tab's view, so the tab always opens on the shelf.
class FileShelfViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FileShelfManager* shelf READ shelf WRITE setShelf NOTIFY shelfChanged)
    Q_PROPERTY(LazyObject* downloads READ downloads WRITE setDownloads NOTIFY downloadsChanged)
    Q_PROPERTY(FileActions* fileActions READ fileActions WRITE setFileActions NOTIFY fileActionsChanged)
    // Where a drag's "switchToFileShelf" is observed.
    Q_PROPERTY(NotificationCenter* notificationCenter READ notificationCenter WRITE setNotificationCenter NOTIFY
                   notificationCenterChanged)
    Q_PROPERTY(Source source READ source NOTIFY sourceChanged)
    // Whether the last change of source is to be animated: a segment pressed, not a drag entering the panel.
    Q_PROPERTY(bool animateSourceChange READ animateSourceChange NOTIFY sourceChanged)
    // {source, title} per segment, in picker order.
    Q_PROPERTY(QVariantList sources READ sources CONSTANT)
    Q_PROPERTY(ShelfFileListModel* files READ files CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)
    Q_PROPERTY(bool showsClearAll READ showsClearAll NOTIFY contentChanged)
    Q_PROPERTY(bool showsOpenDownloads READ showsOpenDownloads NOTIFY sourceChanged)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY sourceChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY sourceChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY sourceChanged)
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY sourceChanged)
public:
    enum class Source { shelf, downloads };
    Q_ENUM(Source)

    explicit FileShelfViewModel(QObject* parent = nullptr);

    FileShelfManager* shelf() const { return m_shelf; }
    void setShelf(FileShelfManager* shelf);
    // The Downloads list, made when it is first shown.
    LazyObject* downloads() const { return m_downloads; }
    void setDownloads(LazyObject* downloads);
    FileActions* fileActions() const { return m_fileActions; }
    void setFileActions(FileActions* actions);
    NotificationCenter* notificationCenter() const { return m_center; }
    void setNotificationCenter(NotificationCenter* center);

    Source source() const { return m_source; }
    bool animateSourceChange() const { return m_animateSourceChange; }
    static QVariantList sources();
    // "Shelf", "Downloads".
    static QString rawValue(Source source);
    ShelfFileListModel* files() const { return m_files.get(); }
    // Not while the Downloads list waits for its first listing: "Downloads is empty" would not be true yet.
    bool isEmpty() const { return m_files->rowCount() == 0 && !awaitingDownloads(); }
    bool showsClearAll() const { return m_source == Source::shelf && !isEmpty(); }
    bool showsOpenDownloads() const { return m_source == Source::downloads; }
    bool canRemove() const { return m_source == Source::shelf; }
    QString emptySymbol() const;
    QString emptyTitle() const;
    QString emptyLine() const;

    // A segment pressed. The first choice of Downloads in a process makes the Downloads list.
    Q_INVOKABLE void selectSource(int source);
    void selectSource(Source source);
    // Takes the file off the shelf (never a Downloads entry, never the file on disk).
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void clearAll();
    // A double click: the file with its default application, a folder in the file manager.
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void openDownloadsFolder();
    // Drags the tile's file out as a file (its URI); returns when the drag is over.
    Q_INVOKABLE void dragOut(const QString& id);

signals:
    void shelfChanged();
    void downloadsChanged();
    void fileActionsChanged();
    void notificationCenterChanged();
    void sourceChanged();
    void contentChanged();

private:
    void setSource(Source source, bool animated);
    void follow();
    void sync();
    bool awaitingDownloads() const;
    const ShelfFile* shownFile(const QString& id) const;

    QPointer<FileShelfManager> m_shelf;
    QPointer<LazyObject> m_downloads;
    QPointer<DownloadsManager> m_followedDownloads;
    QPointer<FileActions> m_fileActions;
    QPointer<NotificationCenter> m_center;
    int m_shelfRequestObserver = 0;
    Source m_source = Source::shelf;
    bool m_animateSourceChange = false;
    bool m_awaitedDownloads = false;
    std::unique_ptr<ShelfFileListModel> m_files = std::make_unique<ShelfFileListModel>();
};
