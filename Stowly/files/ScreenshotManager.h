#pragma once

#include "files/ScreenshotItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace platform {
class Clock;
class FolderWatch;
class FolderWatcher;
class Pasteboard;
class ScreenshotPreferences;
} // namespace platform

// The recent screenshots of the desktop's screenshot folder: at creation the newest 50 with their thumbnails, then
// every screenshot that appears in the folder, put on top and counted as unseen until the Shots tab is shown.
// Lives in memory only; the files are only ever read.
class ScreenshotManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once at start-up")
    Q_PROPERTY(qint64 unseenCount READ unseenCount WRITE setUnseenCount NOTIFY unseenCountChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
public:
    static constexpr int listingLimit = 50;
    // A new screenshot is read this long after the folder event that showed it.
    static constexpr double addDelay = 0.5;
    static constexpr int thumbnailSide = 200;
    // Pictures claiming more pixels than this on a side are not taken for images.
    static constexpr int maxImageSide = 32768;
    // A file that cannot be read yet is tried again while it changes, and this many more times once it stops
    // changing; after that only a later folder event brings it back.
    static constexpr int unchangedRetries = 10;

    // One entry of a folder listing.
    struct Entry {
        QString path;
        QString name;
        // The creation date; nothing when it cannot be read.
        std::optional<QDateTime> created;
        std::optional<qint64> size;
        QDateTime modified;
    };

    // Lists the folder, reads its newest screenshots and starts watching it, all before returning.
    ScreenshotManager(platform::FolderWatcher& watcher, const platform::ScreenshotPreferences& preferences,
                      platform::Pasteboard& pasteboard, platform::Clock& clock, QObject* parent = nullptr);
    ~ScreenshotManager() override;

    static ScreenshotManager& shared();

    const QList<ScreenshotItem>& items() const { return m_items; }
    int itemCount() const { return int(m_items.size()); }
    std::optional<ScreenshotItem> item(const QUuid& id) const;
    qint64 unseenCount() const { return m_unseenCount; }
    void setUnseenCount(qint64 count);
    const QString& screenshotDir() const { return m_screenshotDir; }
    bool isWatching() const { return m_dirSource != nullptr; }
    platform::Clock& clock() const { return m_clock; }

    // Takes the item out of the list; the file stays.
    void remove(const ScreenshotItem& item);
    Q_INVOKABLE void remove(const QString& id);
    // Empties the list; the files stay.
    Q_INVOKABLE void clearAll();
    // Puts the file's full image on the clipboard. False when the file yields no image (the clipboard is left as
    // it was) or the clipboard did not take it.
    bool copyImageToPasteboard(const ScreenshotItem& item);
    Q_INVOKABLE bool copyImageToPasteboard(const QString& id);

    // Run by each folder event: schedules the screenshots that appeared since they were last listed.
    void scanForNewScreenshots();

    // The folder the desktop names, a leading "~" standing for `home`; else the "Desktop" folder in `home`.
    static QString chooseScreenshotDir(const std::optional<QString>& location, const QString& home);
    // A lower-case extension of png, jpg, jpeg or tiff and a name beginning with "Screenshot", "Screen Shot" or
    // "CleanShot", in exactly that case.
    static bool isScreenshotFile(const QString& name);
    // One level, hidden entries included, in the order the file system gives; nothing when the folder cannot be
    // listed.
    static std::optional<QList<Entry>> listFolder(const QString& folder);
    // Newest first by creation date, undated entries last; equal dates keep their order.
    static QList<Entry> sortedNewestFirst(QList<Entry> entries);
    // "512 B", "1023 KB", "2.5 MB"; empty when the size is unknown.
    static QString fileSizeText(std::optional<qint64> bytes);
    // The whole image of a file; nothing when it holds none, or one with a side of 0 or above maxImageSide.
    static std::optional<QImage> loadImage(const QString& path);
    // Where a picture of this size sits in the thumbnail: fitted and centred. Needs a positive size.
    static QRectF thumbnailRect(const QSizeF& imageSize);
    static QImage makeThumbnail(const QImage& image);

signals:
    void itemsChanged();
    void unseenCountChanged();

private:
    struct Pending {
        qint64 size = -1;
        QDateTime modified;
        int unchanged = 0;
    };

    void loadExistingScreenshots();
    void startWatching();
    ScreenshotItem makeItem(const Entry& entry, const QImage& thumbnail) const;
    void scheduleAdd(const QString& path);
    void addScreenshot(const QString& path);

    platform::Pasteboard& m_pasteboard;
    platform::Clock& m_clock;
    platform::FolderWatcher& m_watcher;
    QString m_screenshotDir;
    QList<ScreenshotItem> m_items;
    qint64 m_unseenCount = 0;
    std::unique_ptr<platform::FolderWatch> m_dirSource;
    // The paths of the files in the list.
    QSet<QString> m_knownPaths;
    // Every screenshot a listing has seen, with its modification time then, whether or not it is in the list; a
    // file that could not be read is left out, so that it is tried again.
    QHash<QString, QDateTime> m_seen;
    // Screenshots waiting for their delayed read.
    QHash<QString, Pending> m_pending;
};
