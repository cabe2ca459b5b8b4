#pragma once

#include "clipboard/ClipboardItem.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>

class SettingsManager;
namespace platform {
class Clock;
class Pasteboard;
class Timer;
class Workspace;
} // namespace platform

// The one clipboard history of the process: polls the pasteboard on ticks half a second apart, folds equal copies
// into one entry, keeps the history within the settings' limit without dropping pinned entries, copies entries
// back, and absorbs the program's own pasteboard writes during ignore windows. Lives in memory only.
//
// A poll in which the pasteboard has not changed does nothing, so only the ticks that follow a change are run: the
// pasteboard reports each change, which arms the next tick of the half-second grid laid from the start of
// monitoring. An idle clipboard costs no wake-up at all.
// A main-thread object: every change comes from the main thread (checked).
class ClipboardManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
    // The number of entries (the notch's counter and the Clip tab's empty state); the entries themselves reach
    // views through ClipboardListModel.
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(QStringList pinnedIds READ pinnedIdStrings NOTIFY pinnedIdsChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
public:
    ClipboardManager(platform::Pasteboard& pasteboard, platform::Workspace& workspace, platform::Clock& clock,
                     SettingsManager& settings, QObject* parent = nullptr);
    ~ClipboardManager() override;

    // Newest first.
    const QList<ClipboardItem>& items() const { return m_items; }
    int itemCount() const { return int(m_items.size()); }
    std::optional<ClipboardItem> item(const QUuid& id) const;
    const QSet<QUuid>& pinnedIds() const { return m_pinnedIds; }
    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool isMonitoring() const { return m_monitoring; }
    qint64 lastChangeCount() const { return m_lastChangeCount; }
    const QDateTime& ignoreChangesUntil() const { return m_ignoreChangesUntil; }
    platform::Clock& clock() const { return m_clock; }

    // Starts (or restarts) the 0.5 s poll; what the pasteboard holds now is never captured.
    void startMonitoring();
    // The time between two ticks of the poll.
    static constexpr qint64 pollIntervalMs = 500;
    void stopMonitoring();
    // One poll: captures the pasteboard's content when it changed since the last poll.
    void checkPasteboard();

    // Puts the payload on top: promotes an equal entry or adds a new one, then trims to the limit. Returns the
    // entry put on top, which the trim may already have dropped again.
    ClipboardItem addItem(const ClipboardContent& content, const std::optional<QString>& sourceApp);
    // Writes the entry back and moves it to the top without capturing the write; false when the write failed.
    bool copyToPasteboard(const ClipboardItem& item);
    // Absorbs every pasteboard change for the next `seconds`.
    void ignoreChanges(double seconds);
    void togglePin(const QUuid& id);
    void remove(const QUuid& id);
    Q_INVOKABLE void clearAll();

    // The view's forms, by the entry's id as text; an unknown id does nothing (and copies nothing).
    Q_INVOKABLE bool copyToPasteboard(const QString& id);
    Q_INVOKABLE void togglePin(const QString& id);
    Q_INVOKABLE void remove(const QString& id);

    // What one change of the pasteboard offers, taken at the poll. Taking it is cheap; making a payload of it
    // (decoding an image, parsing rich text, preparing a long text) may not be.
    struct Offer {
        QList<QUrl> fileURLs;
        QByteArray tiff;
        QByteArray png;
        // Only this process puts a JPEG on the clipboard (a screenshot copied from the Shots tab); it is read when
        // there is neither TIFF nor PNG.
        QByteArray jpeg;
        QByteArray rtf;
        QString text;

        qsizetype bytes() const;
        // Small enough to make into a payload inside the poll: few bytes, and no picture that decodes to many.
        bool isQuickToRead() const;
    };
    Offer takeOffer() const;
    // The offer as a payload: file URL, image, rich text with formatting, or non-blank text. Touches nothing
    // else, so it may run on any thread. None when `stop` turns true while a large picture is read.
    static std::optional<ClipboardContent> readContent(const Offer& offer,
                                                       std::shared_ptr<const std::atomic_bool> stop = {});

signals:
    void itemsChanged();
    void pinnedIdsChanged();
    void searchQueryChanged();

private:
    std::optional<ClipboardItem> promoteDuplicate(const ClipboardContent& content,
                                                  const std::optional<QString>& sourceApp);
    void moveToTop(const QUuid& id, const std::optional<QString>& sourceApp);
    void enforceLimit();
    // Schedules the first tick of the grid after now, unless one is scheduled.
    void armNextTick();
    // Takes the entry at `index` out and puts a renewed record of it on top.
    ClipboardItem renewAtTop(qsizetype index, const std::optional<QString>& sourceApp);
    QStringList pinnedIdStrings() const;

    platform::Pasteboard& m_pasteboard;
    platform::Workspace& m_workspace;
    platform::Clock& m_clock;
    SettingsManager& m_settings;

    QList<ClipboardItem> m_items;
    QSet<QUuid> m_pinnedIds;
    QString m_searchQuery;
    bool m_monitoring = false;
    bool m_observing = false;
    // The tick armed by a change; none while the pasteboard stays as it is.
    std::unique_ptr<platform::Timer> m_pollTimer;
    // Tick n falls n intervals after this moment.
    QDateTime m_pollStart;
    qint64 m_lastTick = 0;
    qint64 m_lastChangeCount = 0;
    QDateTime m_ignoreChangesUntil;
    // Set when the monitoring stops: the reads under way on workers end early and come to nothing.
    std::shared_ptr<std::atomic_bool> m_stopReads = std::make_shared<std::atomic_bool>(false);
};

// Offers up to this size (and pictures that decode to no more) are made into a payload inside the poll; larger
// ones on a worker thread, so that a screen-sized image or a text of many megabytes never holds up the main thread.
inline constexpr qsizetype clipboardInlineDecodeBytes = 256 * 1024;
