// A drop of 1,000 files onto the panel, from the drag's bytes to the shelf holding them: reading the X11 formats,
// the intake's steps, and a shelf record (attributes and the desktop's icon) for every file. Target: under 50 ms.
// Once as a file manager's URI list, once as a terminal's text of paths (every line checked for existence).
#include "clipboard/ClipboardManager.h"
#include "files/FileShelfManager.h"
#include "notch/DropIntake.h"
#include "platform/linux/MimeDropData.h"
#include "platform/linux/ThemeFileIcons.h"

#include "ClipboardWorld.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

constexpr int dropSize = 1000;

// The folder of dropped files, made once and kept for later runs: names with spaces and of many kinds, so the
// URLs carry percent-escapes and the icons differ.
QStringList droppedFiles() {
    static const QStringList files = [] {
        const QString folder = QDir::tempPath() + QStringLiteral("/stowly-bench-drops-v1");
        QDir().mkpath(folder);
        const QStringList kinds{"txt", "pdf", "png", "jpg", "odt", "zip", "mp3", "html", "cpp", "json"};
        QStringList paths;
        for (int i = 0; i < dropSize; ++i) {
            const QString path =
                folder + QStringLiteral("/Dropped file %1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(kinds[i % 10]);
            if (!QFile::exists(path)) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write("contents");
            }
            paths.append(path);
        }
        return paths;
    }();
    return files;
}

void runDrops(benchmark::State& state, const QMimeData& data) {
    const platform::linux_::ThemeFileIcons icons;
    ClipboardWorld world;
    qsizetype shelved = 0;
    for (auto _ : state) {
        FileShelfManager shelf(icons, world.clock);
        const platform::linux_::MimeDropData drop(&data);
        benchmark::DoNotOptimize(handleDrop(drop, shelf, world.manager));
        shelved = shelf.files().size();
    }
    state.counters["files"] = double(shelved);
    if (shelved != dropSize)
        state.SkipWithError("not every file reached the shelf");
}

void BM_DropOf1000FilesAsUriList(benchmark::State& state) {
    QByteArray list;
    for (const QString& path : droppedFiles())
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), list);
    runDrops(state, data);
}
BENCHMARK(BM_DropOf1000FilesAsUriList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DropOf1000FilesAsTextLines(benchmark::State& state) {
    QMimeData data;
    data.setData(QStringLiteral("text/plain;charset=utf-8"), droppedFiles().join(QLatin1Char('\n')).toUtf8());
    runDrops(state, data);
}
BENCHMARK(BM_DropOf1000FilesAsTextLines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
