/*
 * Checks that storage problems reach the user. A report raised on the defaults before
 * StorageNotices is built is shown when the notices start, and later reports are shown as they
 * arrive. Each report appears once in the tray and once as a line on the given error stream, which
 * ErrorStream reads back. A second test checks the text built for notes that NotesManager could
 * not read from its archive.
 */
#include "frame/StorageNotices.h"

#include "FakeClock.h"
#include "FakeStatusItem.h"
#include "MemoryUserDefaults.h"
#include "notes/NotesManager.h"

#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;
using platform::StoreReport;

namespace {

// Standard error as the notices write it, read back.
struct ErrorStream {
    // An anonymous temporary file stands in for standard error, and the destructor closes it.
    std::FILE* file = std::tmpfile();
    ~ErrorStream() { std::fclose(file); }
    QString text() const {
        // Flush before rewinding so that everything written through the buffered stream is in the
        // file. Reading from the start means text() returns all output so far, not only new
        // output.
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[4096];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, file))
            bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }
};

} // namespace

class tst_StorageNotices : public QObject {
    Q_OBJECT
private slots:
    // What the store found while it opened is told when the notices start, and each later report as it comes: on
    // standard error and in the tray, naming where the data is.
    void storeReportsAreToldOnStandardErrorAndInTheTray() {
        MemoryUserDefaults defaults;
        FakeStatusItem statusItem;
        ErrorStream errors;
        defaults.reportToUser(
            {StoreReport::Kind::storeKeptAside, u"/home/u/.config/Stowly/Stowly.sqlite3.unreadable-1"_s, QString(), 3});
        StorageNotices notices(statusItem, defaults, errors.file);
        QCOMPARE(statusItem.messages.size(), 1);
        QVERIFY(statusItem.messages.first().contains(u"Stowly.sqlite3.unreadable-1"_s));

        defaults.reportToUser({StoreReport::Kind::writeFailing, u"/home/u/.config/Stowly/Stowly.sqlite3"_s,
                               u"database or disk is full"_s, 2});
        QCOMPARE(statusItem.messages.size(), 2);
        QVERIFY(statusItem.messages.last().startsWith(u"Stowly|"_s));
        QVERIFY(statusItem.messages.last().contains(u"database or disk is full"_s));
        // Two reports give two lines, one per report, in the order they arrived.
        const QStringList lines = errors.text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).contains(u"Stowly.sqlite3.unreadable-1"_s));
        QVERIFY(lines.at(1).contains(u"cannot save"_s));
    }

    void unreadableNotesAreCounted() {
        MemoryUserDefaults defaults;
        // The archive holds one complete note and two entries missing fields, so two of the three
        // cannot be read.
        defaults.setValue(NotesManager::archiveKey,
                          QByteArray(R"({"notes":[{"id":"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D","body":"kept",)"
                                     R"("createdAt":1,"modifiedAt":2},{"body":3},{"id":1}]})"));
        FakeClock clock;
        NotesManager notes(defaults, clock);
        const QString text = StorageNotices::unreadableNotesText(notes, u"/store"_s);
        QVERIFY2(text.contains(u"could not read 2 notes"_s), qPrintable(text));
        QVERIFY(text.contains(NotesManager::unreadableArchiveKey));
        QVERIFY(text.contains(u"/store"_s));

        // Empty defaults hold no archive, so nothing is unreadable and the text is empty.
        MemoryUserDefaults sound;
        NotesManager fine(sound, clock);
        QVERIFY(StorageNotices::unreadableNotesText(fine, u"/store"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_StorageNotices)
#include "tst_StorageNotices.moc"
