// The write that follows a key typed in one note of a large store, in the real user-defaults store: 10,000 notes of
// about 2.2 KB (a 22 MB store) and ten times that.
//
// BM_WriteAfterKey types a key in a note in the middle of the list and writes the store's pending change, as the
// program does in the next pause of typing (or at most maxSaveDelay into steady typing); every iteration is one
// write. It reports `cpu` (ms of the main thread for the write, median), `cpu_max`, `wall` (median) and `wall_max`,
// and `rss_mb`: the resident set above the process before the store was opened, once the writes are done. The store
// starts from a single archive as earlier versions kept it; the start's own take-over of that archive is written
// before the timing. Each run checks that a later start reads the typed text back.
//
// BM_WriteWholeArchive is the yardstick: the same key followed by the write earlier versions made, the whole store as
// one archive (joined from each note's JSON kept between writes, the changed note encoded again), stored under
// archiveKey and synced to the disk, on the main thread.
#include "notes/NotesManager.h"

#include "FakeClock.h"
#include "platform/linux/SqliteUserDefaults.h"

#include "Median.h"
#include "Resident.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

double threadCpuMs() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// About 2.2 KB of JSON a note, lines as a user writes them.
QString bodyOf(int n) {
    const QString line =
        QStringLiteral("\u2610 note %1: caf\u00E9 order, call Bj\u00F6rn about the \u201Cplan\u201D\n").arg(n);
    QString body = QStringLiteral("Note %1\n").arg(n);
    while (body.size() < 2048)
        body += line;
    body.truncate(2048);
    return body;
}

NoteDocument noteOf(int n) {
    NoteDocument note;
    note.id = QUuid::createUuid();
    note.body = bodyOf(n);
    note.createdAt = 700000000.0 + n;
    note.modifiedAt = note.createdAt;
    return note;
}

// The main thread's time for each write, and the resident set they leave.
class WriteTimes {
public:
    WriteTimes() : m_residentBefore(residentMegabytes()) {}
    template <typename Write> void measure(benchmark::State& state, Write write) {
        const double cpuBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        write();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        m_cpu.push_back(threadCpuMs() - cpuBefore);
        m_wall.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    void report(benchmark::State& state) const {
        state.counters["rss_mb"] = residentMegabytes() - m_residentBefore;
        state.counters["cpu"] = median(m_cpu);
        state.counters["cpu_max"] = *std::max_element(m_cpu.begin(), m_cpu.end());
        state.counters["wall"] = median(m_wall);
        state.counters["wall_max"] = *std::max_element(m_wall.begin(), m_wall.end());
    }

private:
    double m_residentBefore;
    std::vector<double> m_cpu;
    std::vector<double> m_wall;
};

void storeSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("notes")->Arg(10000)->Arg(100000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The archive of `count` notes as earlier versions stored it under NotesManager::archiveKey.
QByteArray archiveOf(int count) {
    QByteArray out = "{\"notes\":[";
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            out.append(',');
        out.append(noteOf(n).toJson());
    }
    out.append("]}");
    return out;
}

void BM_WriteAfterKey(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir home;
    FakeClock clock;
    WriteTimes times;
    {
        platform::linux_::SqliteUserDefaults seed(home.path(), clock);
        const QByteArray archive = archiveOf(count);
        state.counters["store_mb"] = double(archive.size()) / (1024.0 * 1024.0);
        seed.setValue(NotesManager::archiveKey, archive);
    }
    auto defaults = std::make_unique<platform::linux_::SqliteUserDefaults>(home.path(), clock);
    auto notes = std::make_unique<NotesManager>(*defaults, clock);
    notes->save();
    defaults->sync();
    const QUuid edited = notes->notes().at(count / 2).id;
    const QString body = notes->notes().at(count / 2).body;

    int64_t n = 0;
    for (auto _ : state) {
        notes->updateBody(body + QString(int(++n % 40), u'x'), edited);
        times.measure(state, [&] { notes->save(); });
    }
    defaults->sync();
    times.report(state);

    const QString typed = notes->notes().at(count / 2).body;
    notes.reset();
    defaults.reset();
    platform::linux_::SqliteUserDefaults reopened(home.path(), clock);
    NotesManager later(reopened, clock);
    const qsizetype i = later.indexOf(edited);
    if (i < 0 || later.notes().at(i).body != typed || later.notes().size() != count)
        state.SkipWithError("a later start did not read the typed text back");
}
BENCHMARK(BM_WriteAfterKey)->Apply(storeSizes);

void BM_WriteWholeArchive(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir home;
    FakeClock clock;
    WriteTimes times;
    platform::linux_::SqliteUserDefaults defaults(home.path(), clock);
    QList<NoteDocument> notes;
    std::vector<QByteArray> encoded;
    for (int n = 0; n < count; ++n) {
        notes.append(noteOf(n));
        encoded.push_back(notes.last().toJson());
    }
    const QString body = notes.at(count / 2).body;
    int64_t n = 0;
    for (auto _ : state) {
        notes[count / 2].body = body + QString(int(++n % 40), u'x');
        times.measure(state, [&] {
            encoded[size_t(count / 2)] = notes.at(count / 2).toJson();
            QByteArray archive = "{\"notes\":[";
            for (size_t i = 0; i < encoded.size(); ++i) {
                if (i > 0)
                    archive.append(',');
                archive.append(encoded[i]);
            }
            archive.append("]}");
            defaults.setValue(NotesManager::archiveKey, archive);
            defaults.sync();
        });
    }
    times.report(state);
}
BENCHMARK(BM_WriteWholeArchive)->Apply(storeSizes);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
