/*
 * Turns storage problems into sentences for the user and says them. The constructor registers a
 * reporter with the defaults store that formats each report with text() and passes it to tell().
 * The static text helpers return empty text when there is nothing to report, and tell() drops
 * empty text, so their results can be passed straight through. Each message is written and flushed
 * to the error stream before it goes to the tray.
 */
#include "frame/StorageNotices.h"

#include "notes/NotesManager.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"

using platform::StoreReport;

namespace {

// Singular only for exactly 1: counted(1, "note", "notes") gives "1 note", while counted(0, ...)
// gives "0 notes".
QString counted(int count, const QString& one, const QString& many) {
    return count == 1 ? QStringLiteral("1 ") + one : QString::number(count) + u' ' + many;
}

} // namespace

StorageNotices::StorageNotices(platform::StatusItem& statusItem, platform::UserDefaults& defaults, std::FILE* errors,
                               QObject* parent)
    : QObject(parent), m_statusItem(statusItem), m_defaults(defaults), m_errors(errors) {
    defaults.setReporter([this](const StoreReport& report) { tell(text(report)); });
}

StorageNotices::~StorageNotices() {
    // The registered reporter captures this, so it is cleared here; otherwise a later report would
    // call into a destroyed object.
    m_defaults.setReporter({});
}

QString StorageNotices::text(const StoreReport& report) {
    switch (report.kind) {
    case StoreReport::Kind::storeKeptAside: {
        const QString kept =
            QStringLiteral("Stowly could not read its saved data and kept the file unchanged at %1.").arg(report.path);
        // Zero means nothing was salvaged; a count of 3 gives "3 values could still be read from
        // it...".
        if (report.count == 0)
            return kept + QStringLiteral(" Nothing could be read from it; Stowly starts afresh.");
        return kept + QStringLiteral(" %1 could still be read from it and are in use; the rest starts afresh.")
                          .arg(counted(report.count, QStringLiteral("value"), QStringLiteral("values")));
    }
    case StoreReport::Kind::valuesKeptAside:
        return QStringLiteral("Stowly could not read %1; kept unchanged in %2 (table %3).")
            .arg(counted(report.count, QStringLiteral("saved value"), QStringLiteral("saved values")), report.path,
                 report.detail);
    case StoreReport::Kind::importIncomplete:
        return QStringLiteral("Stowly could not read %1 of its old settings file %2; that file is kept unchanged.")
            .arg(counted(report.count, QStringLiteral("entry"), QStringLiteral("entries")), report.path);
    case StoreReport::Kind::writeFailing:
        return QStringLiteral("Stowly cannot save your changes to %1 (%2). They are kept while Stowly runs and "
                              "saved as soon as writing works again.")
            .arg(report.path, report.detail);
    case StoreReport::Kind::writeRecovered:
        return QStringLiteral("Stowly saves your changes again; nothing is waiting to be saved.");
    }
    // Reached only for a kind outside the listed cases; the empty text keeps tell() silent.
    return {};
}

QString StorageNotices::unreadableNotesText(const NotesManager& notes, const QString& location) {
    const int count = notes.unreadableNoteCount();
    if (count == 0)
        return {};
    // A negative count means the number is not known, so the message speaks of the saved notes as
    // a whole, e.g. "Stowly could not read the saved notes."
    const QString what =
        count < 0 ? QStringLiteral("the saved notes") : counted(count, QStringLiteral("note"), QStringLiteral("notes"));
    return QStringLiteral("Stowly could not read %1. The saved notes are kept unchanged under \"%2\" in %3.")
        .arg(what, notes.unreadableArchiveKeptAt(), location);
}

QString StorageNotices::unusableThumbnailCacheText(const QString& why) {
    return QStringLiteral("Stowly cannot keep screenshot thumbnails (%1), so it reads every screenshot again at each "
                          "start.")
        .arg(why);
}

void StorageNotices::tell(const QString& message) {
    if (message.isEmpty())
        return;
    // qPrintable gives the local 8-bit encoding of the text; the flush makes the line appear at
    // once even on a buffered stream.
    std::fprintf(m_errors, "%s\n", qPrintable(message));
    std::fflush(m_errors);
    m_statusItem.showMessage(QStringLiteral("Stowly"), message);
}
