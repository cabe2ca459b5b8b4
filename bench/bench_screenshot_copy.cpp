// "Copy to clipboard" of the Shots tab on the real X11 clipboard, with the clipboard history polling as in the
// application: how long the main thread is held (the longest gap of a 5 ms heartbeat) from the copy until the
// history holds the screenshot as an image entry, the resident memory above the idle figure at its peak (sampled every
// millisecond) and a second after, and whether what another program pastes (xclip) is the same picture.
//
// Pictures: a flat 5600x5600 PNG (true colour with alpha, about 120 KB), a flat 32000x32000 PNG (about 120 KB), a
// busy 3840x2160 PNG, a flat 5600x5600 JPEG, a flat 3000x3000 TIFF (LZW; the list takes no larger TIFF), a PNG of
// one pixel, PNGs of noise of 13 and 58 MB, and two copies in quick succession.
// They are made at the start by ImageMagick (convert) or written a row at a time, kept in STOWLY_BENCH_CACHE (default
// /tmp/stowly-bench-copy-v1).
#include "clipboard/ClipboardManager.h"
#include "files/ScreenshotManager.h"

#include "ClipboardPeers.h"
#include "FakeFolderWatcher.h"
#include "FakeScreenshotPreferences.h"
#include "FlatPng.h"
#include "X11ClipboardWorld.h"
#include "Resident.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include <malloc.h>
#include <unistd.h>

namespace {

struct Picture {
    const char* label;
    const char* file;
};

const Picture pictures[] = {
    {"flat 5600x5600 PNG", "Screenshot flat.png"},
    {"flat 32000x32000 PNG", "Screenshot huge.png"},
    {"busy 3840x2160 PNG", "Screenshot busy.png"},
    {"flat 5600x5600 JPEG", "Screenshot flat.jpg"},
    {"flat 3000x3000 TIFF", "Screenshot flat.tiff"},
    {"one pixel PNG", "Screenshot dot.png"},
    {"noisy 1800x1800 PNG (13 MB)", "Screenshot noise13.png"},
    {"noisy 3800x3800 PNG (58 MB)", "Screenshot noise58.png"},
};

QString cacheDir() {
    const QByteArray dir = qgetenv("STOWLY_BENCH_CACHE");
    return dir.isEmpty() ? QStringLiteral("/tmp/stowly-bench-copy-v1") : QString::fromLocal8Bit(dir);
}

bool convert(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("convert"), arguments);
    return process.waitForFinished(300000) && process.exitCode() == 0;
}

// Makes every picture once; false when one could not be made.
bool makePictures() {
    const QDir cache(cacheDir());
    QDir().mkpath(cache.path());
    const auto missing = [&cache](const char* name) {
        return !QFile::exists(cache.filePath(QString::fromLatin1(name)));
    };
    bool made = true;
    if (missing("Screenshot flat.png"))
        made &= convert({"-size", "5600x5600", "xc:#3a6ea580", "PNG32:" + cache.filePath("Screenshot flat.png")});
    if (missing("Screenshot flat.jpg"))
        made &= convert({"-size", "5600x5600", "xc:#3a6ea5", cache.filePath("Screenshot flat.jpg")});
    if (missing("Screenshot flat.tiff"))
        made &= convert({"-size", "3000x3000", "xc:#3a6ea5", "-depth", "8", "-compress", "lzw",
                         cache.filePath("Screenshot flat.tiff")});
    if (missing("Screenshot huge.png"))
        made &=
            ClipboardPeers::writeFile(cache.filePath("Screenshot huge.png"), flatPng(QSize(32000, 32000), Qt::white));
    if (missing("Screenshot dot.png"))
        made &= convert({"-size", "1x1", "xc:#3a6ea5", "PNG24:" + cache.filePath("Screenshot dot.png")});
    if (missing("Screenshot busy.png")) {
        // A desktop-like gradient with a band of noise in every tenth row block: not flat, not all noise.
        QImage image(3840, 2160, QImage::Format_RGB32);
        QRandomGenerator random(3);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = y % 100 < 10 ? random.generate() | 0xff000000u : qRgb(x / 16, y / 9, (x + y) % 256);
        }
        made &= image.save(cache.filePath("Screenshot busy.png"), "PNG");
    }
    for (const auto& [name, side] :
         {std::pair{"Screenshot noise13.png", 1800}, std::pair{"Screenshot noise58.png", 3800}}) {
        if (!missing(name))
            continue;
        QImage noise(side, side, QImage::Format_ARGB32);
        QRandomGenerator random(side);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
        made &= noise.save(cache.filePath(QString::fromLatin1(name)), "PNG", 0);
    }
    malloc_trim(0);
    return made;
}

// This thread serves the clipboard: its event loop runs while xclip reads.
QByteArray xclipPaste(const QString& target) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", target});
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 60000))
        return {};
    return xclip.readAllStandardOutput();
}

// Whether the two encodings hold the same picture: the same bytes, or the same size and pixels once decoded.
bool samePicture(const QByteArray& a, const QByteArray& b) {
    if (a == b)
        return true;
    QImage x = QImage::fromData(a);
    QImage y = QImage::fromData(b);
    if (x.isNull() || y.isNull() || x.size() != y.size())
        return false;
    return x.convertToFormat(QImage::Format_ARGB32) == y.convertToFormat(QImage::Format_ARGB32);
}

int warnings = 0;
QtMessageHandler defaultHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg)
        ++warnings;
    defaultHandler(type, context, message);
}

bool historyHoldsAnImage(const ClipboardManager& manager) {
    return !manager.items().isEmpty() && manager.items()[0].content.kind() == ClipboardContent::Kind::Image;
}

// state.range(0): the picture; -1 for two copies in quick succession (the flat PNG, then the busy one).
void BM_CopyScreenshotX11(benchmark::State& state) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        state.SkipWithError("needs the xcb platform: run it through scripts/bench");
        return;
    }
    if (!makePictures()) {
        state.SkipWithError("the pictures could not be made (is ImageMagick's convert there?)");
        return;
    }
    const bool twice = state.range(0) < 0;
    const Picture& picture = pictures[twice ? 0 : state.range(0)];
    state.SetLabel(twice ? "two copies in quick succession" : picture.label);
    for (auto _ : state) {
        QTemporaryDir folder;
        const QStringList names = twice ? QStringList{"Screenshot flat.png", "Screenshot busy.png"}
                                        : QStringList{QString::fromLatin1(picture.file)};
        for (const QString& name : names)
            QFile::copy(QDir(cacheDir()).filePath(name), folder.filePath(name));
        X11ClipboardWorld world;
        FakeFolderWatcher watcher;
        FakeScreenshotPreferences preferences(folder.path());
        ScreenshotManager shots(watcher, preferences, world.pasteboard, world.clock);
        if (!QTest::qWaitFor([&] { return shots.itemCount() == names.size() && !shots.isReading(); }, 120000)) {
            state.SkipWithError("the screenshots were not listed");
            return;
        }
        QTest::qWait(1000);
        malloc_trim(0);
        const double idle = residentMegabytes();
        warnings = 0;
        defaultHandler = qInstallMessageHandler(countWarnings);

        PeakSampler sampler;
        ClipboardPeers::Heartbeat heartbeat;
        QElapsedTimer clock;
        QTimer::singleShot(10, [&] {
            clock.start();
            // The later copy is the newest, at the top of the list.
            for (qsizetype i = shots.itemCount() - 1; i >= 0; --i)
                shots.copyImageToPasteboard(shots.items().at(i));
        });
        const bool captured = QTest::qWaitFor([&] { return historyHoldsAnImage(world.manager); }, 60000);
        const double entrySeconds = clock.elapsed() / 1000.0;
        QTest::qWait(1000);
        heartbeat.stop();
        const double peak = sampler.stop();
        const double after = residentMegabytes();
        qInstallMessageHandler(defaultHandler);

        state.counters["main thread longest ms"] = double(heartbeat.longestGapMs());
        state.counters["peak MB above idle"] = peak - idle;
        state.counters["MB above idle 1 s after"] = after - idle;
        state.counters["s to history entry"] = captured ? entrySeconds : -1;
        state.counters["warnings"] = warnings;

        // What another program pastes, outside the measured time.
        QFile file(folder.filePath(names.last()));
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        QByteArray type = QImageReader::imageFormat(folder.filePath(names.last()));
        if (type == "jpg")
            type = "jpeg";
        const QByteArray pasted = xclipPaste(QStringLiteral("image/") + QString::fromLatin1(type));
        state.counters["pasted bytes are the file"] = pasted == bytes ? 1 : 0;
        state.counters["pasted picture is the same"] =
            pasted == bytes ? 1 : (names.last().contains("huge") ? -1 : (samePicture(pasted, bytes) ? 1 : 0));
        if (!captured)
            state.SkipWithError("the history took no image entry within 60 s");
    }
}
BENCHMARK(BM_CopyScreenshotX11)->DenseRange(0, 7)->Arg(-1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
