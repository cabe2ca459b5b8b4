// One keystroke in a large notes store: 1,000 notes of 2 KB each, stored in the real user-defaults store.
//
// BM_Keystroke is what a key costs on the typing path: the editor's body update with its saves, which the store
// coalesces into a write in the next pause of typing. BM_KeystrokeAndArchive adds the store's own share of that
// write (joining the archive from the kept per-note JSON, the changed note re-encoded). BM_KeystrokeWrittenAtOnce
// adds the whole write to every key (archive committed to the store and synced to the disk): the cost a key
// would have if nothing were coalesced. BM_Launch reads the store back as a start of the program does.
//
// The Note tab's share (its QML excluded): BM_KeystrokeToPreview is a key in the editor up to the list row's new
// preview (the store's update, the search list's row change, the preview read); BM_SearchKeystroke is a key in the
// search field up to the filtered list (rows leaving and joining the list, never a reset).
#include "notes/NotesManager.h"
#include "notes/NotesViewModel.h"

#include "FakeClock.h"
#include "platform/linux/SqliteUserDefaults.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int noteCount = 1000;
constexpr int bodySize = 2048;

QString bodyOfTwoKilobytes(int n) {
    // Lines as a user writes them: list markers, some text beyond ASCII.
    const QString line =
        QStringLiteral("\u2610 note %1: caf\u00E9 order, call Bj\u00F6rn about the \u201Cplan\u201D\n");
    QString body = QStringLiteral("Note %1\n").arg(n);
    while (body.size() < bodySize)
        body += line.arg(n);
    body.truncate(bodySize);
    return body;
}

struct LargeStore {
    QTemporaryDir home;
    std::unique_ptr<platform::linux_::SqliteUserDefaults> defaults;
    FakeClock clock;
    std::unique_ptr<NotesManager> notes;
    QUuid edited;
    QString body;

    LargeStore() {
        defaults = std::make_unique<platform::linux_::SqliteUserDefaults>(home.path(), clock);
        notes = std::make_unique<NotesManager>(*defaults, clock);
        // The start's own empty note is one of the thousand.
        notes->updateBody(bodyOfTwoKilobytes(0), notes->notes().first().id);
        for (int n = 1; n < noteCount; ++n)
            notes->createNote(bodyOfTwoKilobytes(n));
        notes->save();
        // A note in the middle of the list: the lookup walks half of it.
        edited = notes->notes().at(noteCount / 2).id;
        body = notes->notes().at(noteCount / 2).body;
    }
    ~LargeStore() {
        notes.reset();
        defaults.reset();
    }

    // Typing and deleting one character in turn keeps the note at 2 KB while every key is a real change.
    void keystroke(int64_t n) { notes->updateBody(n % 2 == 0 ? body + u'x' : body, edited); }
};

void BM_Keystroke(benchmark::State& state) {
    LargeStore store;
    int64_t n = 0;
    for (auto _ : state)
        store.keystroke(n++);
    benchmark::DoNotOptimize(store.notes->hasPendingSave());
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_KeystrokeAndArchive(benchmark::State& state) {
    LargeStore store;
    int64_t n = 0;
    for (auto _ : state) {
        store.keystroke(n++);
        benchmark::DoNotOptimize(store.notes->encodedArchive());
    }
}
BENCHMARK(BM_KeystrokeAndArchive)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_KeystrokeWrittenAtOnce(benchmark::State& state) {
    LargeStore store;
    int64_t n = 0;
    for (auto _ : state) {
        store.keystroke(n++);
        store.notes->save();
    }
    state.counters["archive_bytes"] = double(store.notes->encodedArchive().size());
}
BENCHMARK(BM_KeystrokeWrittenAtOnce)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_Launch(benchmark::State& state) {
    LargeStore store;
    const QString folder = store.home.path();
    store.notes.reset();
    store.defaults.reset();
    for (auto _ : state) {
        auto defaults = std::make_unique<platform::linux_::SqliteUserDefaults>(folder, store.clock);
        auto notes = std::make_unique<NotesManager>(*defaults, store.clock);
        benchmark::DoNotOptimize(notes->notes().size());
        // The start-up's write-back falls due later, off the launch; going away writes it, outside the timing.
        state.PauseTiming();
        notes.reset();
        defaults.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Launch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

struct NoteTab {
    LargeStore store;
    NotesViewModel vm;
    QString editedID;
    int resets = 0;
    NoteTab() {
        vm.setManager(store.notes.get());
        editedID = QUuid(store.edited).toString(QUuid::WithoutBraces).toUpper();
        QObject::connect(vm.filteredNotesModel(), &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
};

void BM_KeystrokeToPreview(benchmark::State& state) {
    NoteTab tab;
    QModelIndex changed;
    QObject::connect(tab.vm.filteredNotesModel(), &QAbstractItemModel::dataChanged,
                     [&changed](const QModelIndex& row) { changed = row; });
    int64_t n = 0;
    for (auto _ : state) {
        tab.vm.updateBody(n++ % 2 == 0 ? tab.store.body + u'x' : tab.store.body, tab.editedID);
        benchmark::DoNotOptimize(changed.data(NotesListModel::PreviewRole).toString());
    }
    state.counters["resets"] = tab.resets;
}
BENCHMARK(BM_KeystrokeToPreview)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_SearchKeystroke(benchmark::State& state) {
    NoteTab tab;
    // Typing and deleting a digit: "note 1" lists 111 notes, "note 12" eleven.
    const QString queries[] = {QStringLiteral("note 1"), QStringLiteral("note 12")};
    int64_t n = 0;
    int rows = 0;
    for (auto _ : state) {
        tab.vm.setSearchText(queries[n++ % 2]);
        rows = tab.vm.filteredNotesModel()->rowCount();
    }
    state.counters["rows_last"] = rows;
    state.counters["resets"] = tab.resets;
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_SearchFirstKeystroke(benchmark::State& state) {
    // From the whole list to a search that matches nothing and back: every body is scanned, every row leaves the
    // list and comes back.
    NoteTab tab;
    const QString queries[] = {QString(), QStringLiteral("zebra")};
    int64_t n = 0;
    for (auto _ : state)
        tab.vm.setSearchText(queries[n++ % 2]);
    state.counters["resets"] = tab.resets;
}
BENCHMARK(BM_SearchFirstKeystroke)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
