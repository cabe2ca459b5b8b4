#pragma once

#include <QObject>
#include <QString>

#include <cstdio>

class NotesManager;
namespace platform {
class StatusItem;
class UserDefaults;
struct StoreReport;
} // namespace platform

// Tells the user when what Stowly keeps is in trouble: a store or values kept aside, changes that cannot be saved
// (once, until saving works again), notes that could not be read, a thumbnail cache that cannot be written. Each
// message goes to standard error and, as a tray message, to the status icon.
class StorageNotices : public QObject {
    Q_OBJECT
public:
    // Hears the store's reports from now on, and those it made while it opened.
    StorageNotices(platform::StatusItem& statusItem, platform::UserDefaults& defaults, std::FILE* errors = stderr,
                   QObject* parent = nullptr);
    // Stops hearing the store's reports.
    ~StorageNotices() override;

    // The message for a store report; empty for none.
    static QString text(const platform::StoreReport& report);
    // The message for notes that the notes store could not read; empty when it read them all.
    static QString unreadableNotesText(const NotesManager& notes, const QString& location);
    // The message for a thumbnail cache that cannot be written, given why.
    static QString unusableThumbnailCacheText(const QString& why);

    // Says it on standard error and in the tray; nothing for an empty text.
    void tell(const QString& text);

private:
    platform::StatusItem& m_statusItem;
    platform::UserDefaults& m_defaults;
    std::FILE* m_errors;
};
