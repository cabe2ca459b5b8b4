#include "base/ReducedPicture.h"

#include "platform/RegularFile.h"

#include <QIODevice>
#include <QImageReader>
#include <QSemaphore>

#include <algorithm>
#include <csetjmp>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

namespace {

// Decodings that hold much at once (a progressive JPEG keeps all its coefficients, another format its whole
// picture) take turns, so that several large pictures read side by side never add up.
QSemaphore& largeDecodings() {
    static QSemaphore semaphore(1);
    return semaphore;
}

// What a progressive JPEG may take for its coefficients; a larger one is not read.
constexpr long jpegMemoryLimit = 96L * 1024 * 1024;

// Waits for a turn among the large decodings; false when told to stop first.
bool takeLargeTurn(const std::atomic_bool* stop) {
    while (!largeDecodings().tryAcquire(1, 20)) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

bool stopped(const std::atomic_bool* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// Takes the rows of a picture, in any order, and makes the small picture of them. Each pixel of the small picture
// is the average of the area of the whole that it covers, in premultiplied colour, so that transparent pixels lend
// no colour; a pixel of the whole on the edge between two of them is shared by its fractions. Only the sums of one
// row of the small picture and the sums of each of its pixels are kept. A picture smaller than the small one
// on a side is kept whole instead, to be scaled up as usual.
class Reducer {
public:
    Reducer(QSize full, QSize out)
        : m_full(full), m_out(out), m_whole(full.width() <= out.width() || full.height() <= out.height()) {
        if (m_whole) {
            m_image = QImage(full, QImage::Format_ARGB32);
            return;
        }
        m_columns = spans(full.width(), out.width(), m_columnWeights);
        m_rows = spans(full.height(), out.height(), m_rowWeights);
        m_row.assign(size_t(out.width()) * 4, 0);
        m_sums.assign(size_t(out.width()) * size_t(out.height()) * 4, 0);
    }

    bool isValid() const { return !m_whole || !m_image.isNull(); }

    // Pixels of source row `y` as RGBA bytes, straight alpha; the i-th sits in column `first` + i * `step`.
    void addRow(int y, const uchar* rgba, int count, int first = 0, int step = 1) {
        if (m_whole) {
            auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            for (int i = 0, x = first; i < count; ++i, x += step, rgba += 4)
                line[x] = qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
            return;
        }
        std::fill(m_row.begin(), m_row.end(), 0);
        for (int i = 0, x = first; i < count; ++i, x += step, rgba += 4) {
            const quint32 alpha = rgba[3];
            quint32 pixel[4] = {rgba[0], rgba[1], rgba[2], alpha};
            if (alpha != 255) {
                for (int c = 0; c < 3; ++c)
                    pixel[c] = (pixel[c] * alpha + 127) / 255;
            }
            const Span span = m_columns[size_t(x)];
            quint32* cell = m_row.data() + size_t(span.cell) * 4;
            if (span.weight == fullWeight) {
                for (int c = 0; c < 4; ++c)
                    cell[c] += pixel[c] << weightBits;
            } else {
                for (int c = 0; c < 4; ++c) {
                    cell[c] += pixel[c] * span.weight;
                    cell[c + 4] += pixel[c] * (fullWeight - span.weight);
                }
            }
        }
        const Span span = m_rows[size_t(y)];
        quint64* sums = m_sums.data() + size_t(span.cell) * size_t(m_out.width()) * 4;
        for (size_t i = 0; i < m_row.size(); ++i)
            sums[i] += quint64(m_row[i]) * span.weight;
        if (span.weight != fullWeight) {
            sums += size_t(m_out.width()) * 4;
            for (size_t i = 0; i < m_row.size(); ++i)
                sums[i] += quint64(m_row[i]) * (fullWeight - span.weight);
        }
    }

    QImage result() const {
        if (m_whole)
            return m_image;
        QImage image(m_out, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return image;
        for (int y = 0; y < m_out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const quint64* sums = m_sums.data() + size_t(y) * size_t(m_out.width()) * 4;
            for (int x = 0; x < m_out.width(); ++x, sums += 4) {
                const quint64 total = m_columnWeights[size_t(x)] * m_rowWeights[size_t(y)];
                const auto mean = [total](quint64 sum) { return int((sum + total / 2) / total); };
                line[x] = qRgba(mean(sums[0]), mean(sums[1]), mean(sums[2]), mean(sums[3]));
            }
        }
        return image;
    }

private:
    static constexpr int weightBits = 8;
    static constexpr quint32 fullWeight = 1 << weightBits;

    // Where one pixel of the whole falls among the pixels of the small picture: in `cell` with `weight` (out of
    // fullWeight), the rest of it in the next one.
    struct Span {
        quint32 cell;
        quint32 weight;
    };

    // The spans of `full` pixels over `out` (no more than `full`), and the weight each pixel of `out` gathers.
    static std::vector<Span> spans(int full, int out, std::vector<quint64>& weights) {
        std::vector<Span> result(static_cast<size_t>(full));
        weights.assign(size_t(out), 0);
        const double scale = double(full) / out;
        for (int i = 0; i < full; ++i) {
            const int cell = std::min(out - 1, int(i / scale));
            const double boundary = (cell + 1) * scale;
            quint32 weight = fullWeight;
            if (cell < out - 1 && i + 1 > boundary)
                weight = quint32(std::clamp(qRound((boundary - i) * fullWeight), 0, int(fullWeight)));
            result[size_t(i)] = {quint32(cell), weight};
            weights[size_t(cell)] += weight;
            if (weight != fullWeight)
                weights[size_t(cell) + 1] += fullWeight - weight;
        }
        return result;
    }

    QSize m_full;
    QSize m_out;
    bool m_whole;
    QImage m_image;
    std::vector<Span> m_columns;
    std::vector<Span> m_rows;
    std::vector<quint64> m_columnWeights;
    std::vector<quint64> m_rowWeights;
    std::vector<quint32> m_row;
    std::vector<quint64> m_sums;
};

// The size to reduce a picture of `full` pixels to, as the caller asks, kept within the picture and above 0.
QSize reducedSize(const std::function<QSize(QSize)>& sizeFor, QSize full) {
    const QSize wanted = sizeFor(full);
    return QSize(std::clamp(wanted.width(), 1, std::max(1, full.width())),
                 std::clamp(wanted.height(), 1, std::max(1, full.height())));
}

bool sideAcceptable(quint64 side, int maxSide) {
    return side > 0 && side <= quint64(maxSide);
}

// ---- PNG ----

// What the decoding needs past the point libpng may jump back to; kept out of the jumping function's own
// variables, whose values a jump would leave undefined.
struct PngState {
    QIODevice* device = nullptr;
    const std::atomic_bool* stop = nullptr;
    const std::function<QSize(QSize)>* sizeFor = nullptr;
    const ReducedPicture::PixelVisitor* visit = nullptr;
    std::unique_ptr<Reducer> reducer;
    std::vector<png_byte> row;
    QSize full;
};

void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    size_t filled = 0;
    while (filled < length) {
        const qint64 got = state->device->read(reinterpret_cast<char*>(data) + filled, qint64(length - filled));
        if (got <= 0)
            png_error(png, "short read");
        filled += size_t(got);
    }
}

// The decoding proper. Only `state` changes after the jump point; libpng's structures are made and freed by the
// caller.
bool decodePng(png_structp png, png_infop info, PngState* state, int maxSide) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, png_uint_32(maxSide), png_uint_32(maxSide));
    png_set_read_fn(png, state, pngRead);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (!sideAcceptable(width, maxSide) || !sideAcceptable(height, maxSide))
        return false;
    // Every kind of PNG as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // The passes of an interlaced picture are taken as libpng gives them, each a small picture of its own whose
    // pixels are spread over the whole: no full-size buffer is needed to put them together.
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8)
        return false;
    state->full = QSize(int(width), int(height));
    state->reducer = std::make_unique<Reducer>(state->full, reducedSize(*state->sizeFor, state->full));
    if (!state->reducer->isValid())
        return false;
    state->row.resize(png_get_rowbytes(png, info));
    const bool interlaced = interlace == PNG_INTERLACE_ADAM7;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0)
            continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            if (stopped(state->stop))
                return false;
            png_read_row(png, state->row.data(), nullptr);
            const png_uint_32 y = interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
            const int first = interlaced ? int(PNG_COL_FROM_PASS_COL(0, pass)) : 0;
            const int step = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
            state->reducer->addRow(int(y), state->row.data(), int(columns), first, step);
            if (*state->visit)
                (*state->visit)(int(y), state->row.data(), int(columns), first, step);
        }
    }
    return true;
}

std::optional<ReducedPicture> readPng(QIODevice& device, const std::function<QSize(QSize)>& sizeFor, int maxSide,
                                      const std::atomic_bool* stop, const ReducedPicture::PixelVisitor& visit) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    auto state = std::make_unique<PngState>();
    state->device = &device;
    state->stop = stop;
    state->sizeFor = &sizeFor;
    state->visit = &visit;
    const bool decoded = decodePng(png, info, state.get(), maxSide);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded)
        return std::nullopt;
    return ReducedPicture{state->reducer->result(), state->full};
}

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct JpegSource {
    jpeg_source_mgr manager;
    QIODevice* device = nullptr;
    const std::atomic_bool* stop = nullptr;
    JOCTET buffer[64 * 1024];
};

void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

void jpegInit(j_decompress_ptr) {}

void jpegTerm(j_decompress_ptr) {}

// A file that ends before its picture does is no picture (yet): a screenshot still being written is not taken
// half grey.
boolean jpegFill(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    const qint64 got = stopped(source->stop) ? -1
                                             : source->device->read(reinterpret_cast<char*>(source->buffer),
                                                                    qint64(sizeof source->buffer));
    if (got <= 0)
        ERREXIT(info, JERR_INPUT_EOF);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(got);
    return TRUE;
}

void jpegSkip(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    while (count > long(source->manager.bytes_in_buffer)) {
        count -= long(source->manager.bytes_in_buffer);
        jpegFill(info);
    }
    if (count > 0) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= size_t(count);
    }
}

struct JpegState {
    jpeg_decompress_struct info;
    JpegError error;
    JpegSource source;
    const std::function<QSize(QSize)>* sizeFor = nullptr;
    const ReducedPicture::PixelVisitor* visit = nullptr;
    std::unique_ptr<Reducer> reducer;
    std::vector<JSAMPLE> row;
    std::vector<uchar> rgba;
    QSize full;
    bool largeTurn = false;
};

bool decodeJpeg(JpegState* state, int maxSide) {
    j_decompress_ptr info = &state->info;
    if (setjmp(state->error.jump))
        return false;
    jpeg_read_header(info, TRUE);
    if (!sideAcceptable(info->image_width, maxSide) || !sideAcceptable(info->image_height, maxSide))
        return false;
    state->full = QSize(int(info->image_width), int(info->image_height));
    // The decoder itself scales down by up to eight, far cheaper than decoding every pixel; what it leaves, still
    // at least twice the size wanted, is averaged.
    const QSize wanted = reducedSize(*state->sizeFor, state->full);
    info->scale_num = 1;
    info->scale_denom = 1;
    for (const unsigned denominator : {8u, 4u, 2u}) {
        // Whoever sees the pixels sees all of them.
        if (*state->visit)
            break;
        if ((info->image_width + denominator - 1) / denominator >= 2 * unsigned(wanted.width()) &&
            (info->image_height + denominator - 1) / denominator >= 2 * unsigned(wanted.height())) {
            info->scale_denom = denominator;
            break;
        }
    }
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    if (jpeg_has_multiple_scans(info)) {
        state->largeTurn = takeLargeTurn(state->source.stop);
        if (!state->largeTurn)
            return false;
        info->mem->max_memory_to_use = jpegMemoryLimit;
    }
    jpeg_start_decompress(info);
    const QSize scaled(int(info->output_width), int(info->output_height));
    if (scaled.isEmpty() || info->output_components != 4)
        return false;
    state->reducer = std::make_unique<Reducer>(scaled, wanted);
    if (!state->reducer->isValid())
        return false;
    state->row.resize(size_t(scaled.width()) * 4);
    state->rgba.resize(size_t(scaled.width()) * 4);
    while (info->output_scanline < info->output_height) {
        if (stopped(state->source.stop))
            return false;
        const int y = int(info->output_scanline);
        JSAMPROW rows[1] = {state->row.data()};
        if (jpeg_read_scanlines(info, rows, 1) != 1)
            return false;
        const uchar* pixels = state->row.data();
        if (cmyk) {
            // As Adobe writes CMYK JPEGs: inverted, so that the values multiply.
            for (int x = 0; x < scaled.width(); ++x) {
                const uchar* in = pixels + x * 4;
                uchar* out = state->rgba.data() + x * 4;
                out[0] = uchar(in[0] * in[3] / 255);
                out[1] = uchar(in[1] * in[3] / 255);
                out[2] = uchar(in[2] * in[3] / 255);
                out[3] = 255;
            }
            pixels = state->rgba.data();
        }
        state->reducer->addRow(y, pixels, scaled.width());
        if (*state->visit)
            (*state->visit)(y, pixels, scaled.width(), 0, 1);
    }
    return true;
}

std::optional<ReducedPicture> readJpeg(QIODevice& device, const std::function<QSize(QSize)>& sizeFor, int maxSide,
                                       const std::atomic_bool* stop, const ReducedPicture::PixelVisitor& visit) {
    auto state = std::make_unique<JpegState>();
    state->info.err = jpeg_std_error(&state->error.manager);
    state->error.manager.error_exit = jpegErrorExit;
    state->error.manager.output_message = jpegQuiet;
    jpeg_create_decompress(&state->info);
    state->source.device = &device;
    state->source.stop = stop;
    state->source.manager.init_source = jpegInit;
    state->source.manager.fill_input_buffer = jpegFill;
    state->source.manager.skip_input_data = jpegSkip;
    state->source.manager.resync_to_restart = jpeg_resync_to_restart;
    state->source.manager.term_source = jpegTerm;
    state->source.manager.bytes_in_buffer = 0;
    state->source.manager.next_input_byte = nullptr;
    state->info.src = &state->source.manager;
    state->sizeFor = &sizeFor;
    state->visit = &visit;
    const bool decoded = decodeJpeg(state.get(), maxSide);
    jpeg_destroy_decompress(&state->info);
    if (state->largeTurn)
        largeDecodings().release();
    if (!decoded)
        return std::nullopt;
    return ReducedPicture{state->reducer->result(), state->full};
}

// ---- other formats ----

std::optional<ReducedPicture> readWhole(QIODevice& device, int maxSide, const std::atomic_bool* stop,
                                        const ReducedPicture::PixelVisitor& visit) {
    QImageReader reader(&device);
    const QSize full = reader.size();
    if (!full.isValid() || !sideAcceptable(quint64(full.width()), maxSide) ||
        !sideAcceptable(quint64(full.height()), maxSide) ||
        qint64(full.width()) * full.height() > ReducedPicture::wholePixelLimit)
        return std::nullopt;
    if (!takeLargeTurn(stop))
        return std::nullopt;
    QImage image;
    const bool read = reader.read(&image);
    largeDecodings().release();
    if (!read || image.size() != full)
        return std::nullopt;
    if (visit) {
        // A row at a time: no second copy of the whole picture.
        for (int y = 0; y < image.height(); ++y) {
            QImage row(image.constScanLine(y), image.width(), 1, image.bytesPerLine(), image.format());
            row.setColorTable(image.colorTable());
            const QImage rgba = row.convertToFormat(QImage::Format_RGBA8888);
            visit(y, rgba.constScanLine(0), image.width(), 0, 1);
        }
    }
    return ReducedPicture{image, full};
}

// The content decides, whatever the name says.
std::optional<ReducedPicture> readAny(const QByteArray& head, QIODevice& device,
                                      const std::function<QSize(QSize)>& sizeFor, int maxSide,
                                      const std::atomic_bool* stop, const ReducedPicture::PixelVisitor& visit) {
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return readPng(device, sizeFor, maxSide, stop, visit);
    if (head.startsWith("\xff\xd8\xff"))
        return readJpeg(device, sizeFor, maxSide, stop, visit);
    return readWhole(device, maxSide, stop, visit);
}

} // namespace

std::optional<ReducedPicture> ReducedPicture::read(const QString& path, const std::function<QSize(QSize)>& sizeFor,
                                                   int maxSide, std::shared_ptr<const std::atomic_bool> stop) {
    platform::RegularFile file = platform::RegularFile::open(path);
    if (!file.isOpen())
        return std::nullopt;
    const QByteArray head = file.readHead(8);
    const std::atomic_bool* stopFlag = stop.get();
    const std::unique_ptr<QIODevice> device = file.takeDevice(std::move(stop));
    if (!device)
        return std::nullopt;
    return readAny(head, *device, sizeFor, maxSide, stopFlag, {});
}

std::optional<ReducedPicture> ReducedPicture::read(QIODevice& device, const std::function<QSize(QSize)>& sizeFor,
                                                   int maxSide, const PixelVisitor& visit,
                                                   std::shared_ptr<const std::atomic_bool> stop) {
    return readAny(device.peek(8), device, sizeFor, maxSide, stop.get(), visit);
}
