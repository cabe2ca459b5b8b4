// One keystroke in a large notes store: 1,000 notes of 2 KB each, stored in the real user-defaults store.
//
// BM_Keystroke is what a key costs on the typing path: the editor's body update with its saves, which the store
// coalesces into a write in the next pause of typing. BM_KeystrokeWrittenAtOnce adds that write to every key (the
// changed note committed to the store): the cost a key would have if nothing were coalesced. BM_Launch reads the
// store back as a start of the program does. bench_note_saves measures the write in stores of 10,000 notes and more.
//
// The Note tab's share (its QML excluded): BM_KeystrokeToPreview is a key in the editor up to the list row's new
// preview (the store's update, the search list's row change, the preview read); BM_SearchKeystroke is a key in the
// search field up to the filtered list (rows leaving and joining the list, never a reset).
//
// A note with one very long line, in the real Note tab (NotesView.qml with its editor, on the desktop's platform and
// Qt Quick's software renderer, as the program draws): BM_LongNoteShow builds the tab over a note whose text is one
// line of the given length (in UTF-16 units) of the given kind and waits for it on screen with its editor focused;
// BM_LongNoteKey types a key at the end of that note and then takes it away again; BM_LongNoteKeyAtShow types one as
// soon as the tab shows its focused editor; BM_LongNotePaste pastes such a line into a new empty note;
// BM_LongNoteIdle is the cost of one second with the editor focused and its caret blinking; BM_LongNoteWrite is the
// store's write of the archive holding that note (made in a pause of typing).
// Each reports `wall` (ms from the action to the first frame that shows it), `cpu_shown` (ms of the main thread, which
// also renders, until that frame), `cpu` (ms of the main thread until the frames it caused are over, the rest of a
// long note going into the editor included), medians over the iterations, `wall_max`, and `turn_max` (the longest
// time the event loop did not come back, over all iterations: how long a key pressed at the worst moment waits before
// it is even read), and `rss_above_mb` (the highest resident set while it went on, above the figure before it, the
// largest over the iterations); every run checks that the store ends with exactly the text it should, and the show that
// the editor ends with it too.
#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "notes/NoteEditorAdapter.h"
#include "notes/NotesManager.h"
#include "notes/NotesViewModel.h"

#include "FakeClock.h"
#include "QuickTestHelpers.h"
#include "frame/QmlModule.h"
#include "platform/linux/SqliteUserDefaults.h"

#include "Median.h"
#include "Resident.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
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

void BM_KeystrokeWrittenAtOnce(benchmark::State& state) {
    LargeStore store;
    int64_t n = 0;
    for (auto _ : state) {
        store.keystroke(n++);
        store.notes->save();
    }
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

// ---- One long line in the Note tab ----

enum class LineKind {
    words,
    unbroken,
    rtl,
    emoji,
    cjk,
    fewBreaks,
    amidShortLines,
    thai,
    devanagari,
    mixedDirections,
    shortLines
};

const char* kindName(LineKind kind) {
    switch (kind) {
    case LineKind::words:
        return "words";
    case LineKind::unbroken:
        return "unbroken";
    case LineKind::rtl:
        return "rtl";
    case LineKind::emoji:
        return "emoji";
    case LineKind::cjk:
        return "cjk";
    case LineKind::fewBreaks:
        return "few_breaks";
    case LineKind::amidShortLines:
        return "amid_short_lines";
    case LineKind::thai:
        return "thai";
    case LineKind::devanagari:
        return "devanagari";
    case LineKind::mixedDirections:
        return "mixed_directions";
    case LineKind::shortLines:
        return "short_lines";
    }
    return "";
}

// About `units` UTF-16 units of one kind of text, with no line break.
QString longLine(LineKind kind, qsizetype units) {
    QString piece;
    switch (kind) {
    case LineKind::words:
    case LineKind::fewBreaks:
    case LineKind::amidShortLines:
    case LineKind::shortLines:
        // A log line: words and numbers with spaces between.
        piece = QStringLiteral("2026-12-15T18:22:47.123Z INFO request id=48213 path=/api/v1/items?page=3 status=200 ");
        break;
    case LineKind::unbroken:
        // A minified file: no space anywhere.
        piece = QStringLiteral("function(a,b){return a.map(function(c){return c*b+0x1f;});};var q=[1,2,3].concat(r);");
        break;
    case LineKind::rtl:
        piece = QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                               "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 42 ");
        break;
    case LineKind::emoji:
        // Sequences of several units each: a modifier, a family joined by ZWJ, a flag.
        piece = QStringLiteral("\U0001F600\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469\u200D\U0001F467"
                               "\U0001F1E9\U0001F1EA ok ");
        break;
    case LineKind::thai:
        // No spaces between words: where a line may break is found from a dictionary.
        piece =
            QStringLiteral("\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E40\u0E1B\u0E47\u0E19\u0E20\u0E32\u0E29\u0E32"
                           "\u0E17\u0E35\u0E48\u0E2A\u0E27\u0E22\u0E07\u0E32\u0E21");
        break;
    case LineKind::devanagari:
        // Conjuncts and vowel signs: clusters of several units.
        piece = QStringLiteral(
            "\u0939\u093F\u0928\u094D\u0926\u0940 \u092D\u093E\u0937\u093E \u0915\u094D\u0937\u0924\u094D"
            "\u0930\u093F\u092F \u0936\u094D\u0930\u0940 ");
        break;
    case LineKind::mixedDirections:
        // Right-to-left words amid left-to-right ones and numbers, as a chat log in two languages.
        piece =
            QStringLiteral("user \u0645\u0631\u062D\u0628\u0627 said hello \u05E9\u05DC\u05D5\u05DD 2026-12-15 (ok) ");
        break;
    case LineKind::cjk:
        // No spaces: lines may break between any two ideographs.
        piece = QStringLiteral("\u4E2D\u6587\u6587\u672C\u6CA1\u6709\u7A7A\u683C\u7684\u957F\u884C\u3002"
                               "\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3002");
        break;
    }
    QString line;
    line.reserve(units + piece.size());
    while (line.size() < units)
        line += piece;
    // Cut at a whole piece boundary of the last piece's start, so no surrogate pair is split.
    while (line.size() > units && line.size() - piece.size() >= units)
        line.chop(piece.size());
    return line;
}

// The note's whole text for a kind: the line itself, the line cut by a few line breaks, the line in the middle of
// many short lines, or short list lines alone (about 13.5 units each, so 2.7 million units are 200,000 lines).
QString longNoteBody(LineKind kind, qsizetype units) {
    if (kind == LineKind::shortLines) {
        QString body;
        body.reserve(units + 32);
        for (int n = 0; body.size() < units; ++n)
            body += QStringLiteral("\u2022 item %1\n").arg(n % 100000);
        body.chop(1);
        return body;
    }
    QString line = longLine(kind, units);
    if (kind == LineKind::fewBreaks) {
        for (int n = 1; n <= 4; ++n)
            line[line.size() * n / 5] = u'\n';
        return line;
    }
    if (kind == LineKind::amidShortLines) {
        QString body;
        for (int n = 0; n < 1000; ++n)
            body += QStringLiteral("\u2022 item %1 of a list\n").arg(n);
        body += line;
        for (int n = 1000; n < 2000; ++n)
            body += QStringLiteral("\n\u2022 item %1 of a list").arg(n);
        return body;
    }
    return line;
}

// Turns the event loop until `done` holds, sleeping while nothing happens (a tick every 2 ms wakes it), so the
// main thread's CPU time counts work alone.
template <typename Done> void spinUntil(Done done) {
    QTimer tick;
    tick.start(2);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The Note tab in a window of the panel's size, over a store in the real user-defaults store.
struct LongNoteTab {
    QTemporaryDir home;
    FakeClock clock;
    std::unique_ptr<platform::linux_::SqliteUserDefaults> defaults;
    std::unique_ptr<NotesManager> notes;
    NotificationCenter center;
    std::unique_ptr<PanelState> panelState;
    QQuickView view;
    QUuid noteID;

    explicit LongNoteTab(const QString& body) {
        registerStowlyQmlModule();
        defaults = std::make_unique<platform::linux_::SqliteUserDefaults>(home.path(), clock);
        notes = std::make_unique<NotesManager>(*defaults, clock);
        panelState = std::make_unique<PanelState>(clock, *notes);
        noteID = notes->notes().first().id;
        notes->updateBody(body, noteID);
        notes->save();
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(380, 460);
        view.show();
        view.requestActivate();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the Note tab's window was not exposed");
    }
    ~LongNoteTab() {
        view.setSource(QUrl());
        notes.reset();
        defaults.reset();
    }

    QQuickItem* editor() const {
        return view.rootObject() ? findItem(view.rootObject(), QStringLiteral("noteEditor")) : nullptr;
    }
    QString body() const { return notes->notes().at(notes->indexOf(noteID)).body; }
    // The editor's adapter belongs to the item that holds the editor.
    NoteEditorAdapter* adapter() const {
        for (QQuickItem* item = editor(); item; item = item->parentItem()) {
            if (auto* found = item->findChild<NoteEditorAdapter*>(QString(), Qt::FindDirectChildrenOnly))
                return found;
        }
        return nullptr;
    }

    // The tab as the panel shows it: built anew, drawn, its editor focused with the caret at the end.
    void show() {
        view.setInitialProperties({{QStringLiteral("manager"), QVariant::fromValue<QObject*>(notes.get())},
                                   {QStringLiteral("panelState"), QVariant::fromValue<QObject*>(panelState.get())},
                                   {QStringLiteral("notificationCenter"), QVariant::fromValue<QObject*>(&center)}});
        view.setSource(QUrl(QStringLiteral("qrc:/Stowly/NotesView.qml")));
    }
    void hide() {
        view.setSource(QUrl());
        QCoreApplication::processEvents();
    }
    bool editorFocused() const {
        QQuickItem* item = editor();
        return item && item->hasActiveFocus();
    }
};

struct Reaction {
    double wall = 0;
    double cpu = 0;
    // Main-thread CPU until the first frame that shows the action.
    double cpuShown = 0;
    // The longest time the event loop did not come back to the benchmark's tick, from the action until its frames
    // are over: how long a key pressed at the worst moment would wait.
    double longestTurn = 0;
    // The highest resident set while it went on, above the figure before it.
    double peakResidentAbove = 0;
};

// The peak resident set since the last call of resetPeakResident, in MB.
double peakResidentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Runs `action`, then turns the event loop until `ready` holds, a frame has been drawn since it does, and no further
// frame has come for a while: the action's whole reaction, its deferred work and redraws included.
Reaction measure(QQuickWindow& window, const std::function<void()>& action, const std::function<bool()>& ready) {
    constexpr qint64 quietMs = 60;
    QElapsedTimer clock;
    double firstFrame = -1;
    double lastFrame = -1;
    double cpuShown = -1;
    bool afterReady = false;
    resetPeakResident();
    const double residentBefore = residentMegabytes();
    const double cpuBefore = threadCpuMs();
    const QMetaObject::Connection swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        // A frame drawn once the action's effect is in shows it, even one drawn while the action still runs (a key
        // sent by the test turns the event loop itself).
        if (!afterReady)
            afterReady = ready();
        if (!afterReady)
            return;
        lastFrame = double(clock.nsecsElapsed()) / 1e6;
        if (firstFrame < 0) {
            firstFrame = lastFrame;
            cpuShown = threadCpuMs() - cpuBefore;
        }
    });
    QTimer tick;
    double lastTick = 0;
    double longestTurn = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longestTurn = std::max(longestTurn, now - lastTick);
        lastTick = now;
    });
    tick.start(2);
    clock.start();
    action();
    // The action itself is a turn of its own.
    longestTurn = double(clock.nsecsElapsed()) / 1e6;
    lastTick = longestTurn;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!afterReady && ready()) {
            afterReady = true;
            window.update();
        }
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (afterReady && lastFrame >= 0 && now - lastFrame > quietMs)
            break;
        if (now > 600000)
            break;
    }
    QObject::disconnect(swapped);
    // The quiet wait after the last frame is the loop's idling, not the action's: it costs next to no CPU. Frames
    // after the first that shows the action are the scroll bar's fading and the caret's blinking.
    return {firstFrame, threadCpuMs() - cpuBefore, cpuShown, longestTurn, peakResidentMegabytes() - residentBefore};
}

void reportReactions(benchmark::State& state, const std::vector<Reaction>& reactions) {
    std::vector<double> wall, cpu, cpuShown, turn;
    double resident = 0;
    for (const Reaction& r : reactions) {
        resident = std::max(resident, r.peakResidentAbove);
        wall.push_back(r.wall);
        cpu.push_back(r.cpu);
        cpuShown.push_back(r.cpuShown);
        turn.push_back(r.longestTurn);
    }
    state.counters["wall"] = median(wall);
    state.counters["cpu"] = median(cpu);
    state.counters["cpu_shown"] = median(cpuShown);
    state.counters["turn_max"] = turn.empty() ? 0 : *std::max_element(turn.begin(), turn.end());
    state.counters["wall_max"] = wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end());
    state.counters["rss_above_mb"] = resident;
}

void longNoteArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"units", "kind"});
    for (const qsizetype units : {qsizetype(256) << 10, qsizetype(1) << 20})
        for (int kind = 0; kind <= int(LineKind::amidShortLines); ++kind)
            b->Args({units, kind});
    for (const LineKind kind : {LineKind::thai, LineKind::devanagari, LineKind::mixedDirections})
        b->Args({qsizetype(1) << 20, int(kind)});
    b->Args({qsizetype(10) << 20, int(LineKind::words)});
    b->Args({qsizetype(10) << 20, int(LineKind::unbroken)});
    b->Args({qsizetype(10) << 20, int(LineKind::cjk)});
    // 100,000 and 200,000 short lines.
    b->Args({1350000, int(LineKind::shortLines)});
    b->Args({2700000, int(LineKind::shortLines)});
}

// Pasting also at twice the longest note above.
void pasteArgs(benchmark::internal::Benchmark* b) {
    longNoteArgs(b);
    b->Args({qsizetype(20) << 20, int(LineKind::words)});
}

void BM_LongNoteShow(benchmark::State& state) {
    const QString body = longNoteBody(LineKind(state.range(1)), state.range(0));
    LongNoteTab tab(body);
    state.SetLabel(kindName(LineKind(state.range(1))));
    std::vector<Reaction> reactions;
    for (auto _ : state) {
        const Reaction r = measure(
            tab.view, [&tab] { tab.show(); }, [&tab] { return tab.editorFocused(); });
        reactions.push_back(r);
        state.SetIterationTime(r.wall / 1000);
        state.PauseTiming();
        NoteEditorAdapter* adapter = tab.adapter();
        spinUntil([adapter, &body] { return adapter->editorText().size() == body.size(); });
        if (adapter->editorText() != body)
            state.SkipWithError("the editor does not show the note's text");
        // Another tab shown in between: the Note tab's view goes, as the panel's tab container drops it.
        tab.hide();
        state.ResumeTiming();
    }
    reportReactions(state, reactions);
    if (tab.body() != body)
        state.SkipWithError("the note's text changed");
}
BENCHMARK(BM_LongNoteShow)->Apply(longNoteArgs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LongNoteKey(benchmark::State& state) {
    const QString body = longNoteBody(LineKind(state.range(1)), state.range(0));
    LongNoteTab tab(body);
    state.SetLabel(kindName(LineKind(state.range(1))));
    tab.show();
    spinUntil([&tab] { return tab.editorFocused(); });
    std::vector<Reaction> reactions;
    int64_t n = 0;
    for (auto _ : state) {
        // A letter typed at the end, then taken away again: every key is a real change of a note of the same length.
        const bool typing = n++ % 2 == 0;
        const QString expected = typing ? body + u'x' : body;
        const Reaction r = measure(
            tab.view, [&tab, typing] { QTest::keyClick(&tab.view, typing ? Qt::Key_X : Qt::Key_Backspace); },
            [&tab, &expected] { return tab.body().size() == expected.size(); });
        reactions.push_back(r);
        state.SetIterationTime(r.wall / 1000);
    }
    reportReactions(state, reactions);
    const QString expected = n % 2 == 1 ? body + u'x' : body;
    if (tab.body() != expected)
        state.SkipWithError("the note's text is not what was typed");
}
BENCHMARK(BM_LongNoteKey)->Apply(longNoteArgs)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

// A key typed as soon as the tab shows its focused editor, while a long note may still be going into it.
void BM_LongNoteKeyAtShow(benchmark::State& state) {
    const QString body = longNoteBody(LineKind(state.range(1)), state.range(0));
    LongNoteTab tab(body);
    state.SetLabel(kindName(LineKind(state.range(1))));
    std::vector<Reaction> reactions;
    for (auto _ : state) {
        state.PauseTiming();
        tab.show();
        spinUntil([&tab] { return tab.editorFocused(); });
        state.ResumeTiming();
        const Reaction r = measure(
            tab.view, [&tab] { QTest::keyClick(&tab.view, Qt::Key_X); },
            [&tab, &body] { return tab.body().size() == body.size() + 1; });
        reactions.push_back(r);
        state.SetIterationTime(r.wall / 1000);
        state.PauseTiming();
        if (tab.body() != body + u'x')
            state.SkipWithError("the note's text is not what was typed");
        // The rest of the note goes in around the key.
        NoteEditorAdapter* adapter = tab.adapter();
        spinUntil([adapter, &body] { return adapter->editorText().size() >= body.size() + 1; });
        if (adapter->editorText() != body + u'x')
            state.SkipWithError("the editor does not show the note with the key");
        tab.hide();
        tab.notes->updateBody(body, tab.noteID);
        state.ResumeTiming();
    }
    reportReactions(state, reactions);
}
BENCHMARK(BM_LongNoteKeyAtShow)->Apply(longNoteArgs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LongNotePaste(benchmark::State& state) {
    const QString line = longNoteBody(LineKind(state.range(1)), state.range(0));
    LongNoteTab tab{QString()};
    state.SetLabel(kindName(LineKind(state.range(1))));
    tab.show();
    spinUntil([&tab] { return tab.editorFocused(); });
    std::vector<Reaction> reactions;
    for (auto _ : state) {
        state.PauseTiming();
        // Into a new empty note each time, as a user pastes a log line into a fresh note.
        NotesViewModel* vm = qvariant_cast<NotesViewModel*>(tab.view.rootObject()->property("viewModel"));
        vm->createNewNote();
        tab.noteID = tab.notes->notes().first().id;
        spinUntil([&tab] { return tab.editorFocused() && tab.editor()->property("length").toInt() == 0; });
        QGuiApplication::clipboard()->setText(line);
        state.ResumeTiming();
        const Reaction r = measure(
            tab.view, [&tab] { QTest::keyClick(&tab.view, Qt::Key_V, Qt::ControlModifier); },
            [&tab, &line] { return tab.body().size() == line.size(); });
        reactions.push_back(r);
        state.SetIterationTime(r.wall / 1000);
        if (tab.body() != line)
            state.SkipWithError("the pasted text is not the note's text");
        // Its frames are over only once all of it is in the editor.
        if (tab.adapter()->editorText() != line)
            state.SkipWithError("the paste was still going in when its reaction was taken as over");
    }
    reportReactions(state, reactions);
}
BENCHMARK(BM_LongNotePaste)->Apply(pasteArgs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LongNoteIdle(benchmark::State& state) {
    const QString body = longNoteBody(LineKind(state.range(1)), state.range(0));
    LongNoteTab tab(body);
    state.SetLabel(kindName(LineKind(state.range(1))));
    tab.show();
    spinUntil([&tab] { return tab.editorFocused(); });
    std::vector<double> cpu;
    for (auto _ : state) {
        const double before = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        tick.start(50);
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        cpu.push_back(threadCpuMs() - before);
    }
    state.counters["cpu"] = median(cpu);
}
BENCHMARK(BM_LongNoteIdle)
    ->ArgNames({"units", "kind"})
    ->Args({1 << 20, int(LineKind::words)})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_LongNoteWrite(benchmark::State& state) {
    const QString body = longNoteBody(LineKind::words, state.range(0));
    LongNoteTab tab(body);
    for (auto _ : state) {
        tab.notes->updateBody(tab.body().size() == body.size() ? body + u'x' : body, tab.noteID);
        tab.notes->save();
    }
}
BENCHMARK(BM_LongNoteWrite)
    ->ArgName("units")
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The Note tab is drawn as the program draws it; the platform is the desktop's (scripts/bench runs under Xvfb),
    // or offscreen where there is none.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
