#include "bitmap.h"

#include <jpeglib.h>
// jpeglib.h needs <cstdio> before it; jerror.h after it, for the message codes.
#include <jerror.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "message.h"
#include "movielimits.h"

void JpegTablesDeleter::operator()(JpegTables *tables) const {
    delete tables;
}

// ---------------------------------------------------------------------------------------------
// JPEG decoding.
//
// The library reports a fatal error by calling error_exit, which must not return; ours jumps
// back to the decode step that is running. A longjmp skips destructors, so every step that sets
// the return point is a plain function on a plain record (JpegJob): no object with a
// destructor lives between setjmp and the library calls, and the pixel buffer is allocated by
// the caller between two steps.

namespace {

struct JpegErrorManager {
    jpeg_error_mgr pub;  // first, so that the library's pointer is ours
    jmp_buf returnPoint;
};

// Serves up to two byte ranges of the movie: a tables-only stream, then the image stream.
struct JpegSource {
    jpeg_source_mgr pub;  // first, as above
    const unsigned char *next;
    size_t left;
    // The end of the data stands for the stream's EOI marker once, as the library's own file
    // source does: the entropy decoder reads ahead, and some writers leave the marker out.
    // Asked again, the stream is damaged.
    bool eoiGiven;
};

struct JpegProgress {
    jpeg_progress_mgr pub;
};

}  // namespace

namespace {

// The library writes at most its first warning and the fatal error of a decode; a tables stream
// read by the same decompressor may add one of each.
constexpr int kHeldMessages = 4;

// Where a probe of the stream (see jpegProbe) stopped.
enum JpegStage : uint8_t {
    StageStart,      // headers and jpeg_start_decompress
    StageScanlines,  // reading the scanlines
    StageFinish,     // jpeg_finish_decompress: the rest of the stream to its end
    StageDone,
};

}  // namespace

struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    JpegSource source;
    JpegProgress progress;
    bool created;
    int32_t width;
    int32_t height;
    int32_t colorCount;
    uint8_t colors[256][3];
    size_t tablesConsumed;  // bytes of the tables stream the library read

    // A probe's record: its stage, the messages it holds back, and the whole-image buffers
    // the library asks for, with the memory manager's own entries that it stands in front of.
    JpegStage stage;
    bool twoPass;    // the full decode quantizes in two passes
    bool decideNow;  // the probe cannot tell the full decode's outcome: decode at once
    int heldCount;
    bool heldOverflow;
    char held[kHeldMessages][JMSG_LENGTH_MAX];
    int64_t wholeImageBytes;
    jvirt_sarray_ptr (*requestSarray)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                      JDIMENSION);
    jvirt_barray_ptr (*requestBarray)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                      JDIMENSION);
    void (*realize)(j_common_ptr);
};

// Nothing in a job may need a destructor: a longjmp leaves the steps that use it.
static_assert(std::is_trivially_destructible_v<JpegJob>);

namespace {

struct JpegJobDeleter {
    void operator()(JpegJob *job) const {
        if (job->created) jpeg_destroy_decompress(&job->cinfo);
        delete job;
    }
};
using JpegJobPtr = std::unique_ptr<JpegJob, JpegJobDeleter>;

// Whole-image buffers of a full decode within this much of the work limit: the library counts
// its other allocations (row buffers, the quantizer's histogram: a few megabytes at the largest
// sizes) against the limit too, so only the decode itself can tell whether it fits.
constexpr int64_t kJpegWorkMargin = limits::kMaxJpegWorkBytes / 32;

// Huffman-coded data spends at least a bit on each 8 x 8 block of its largest component in its
// first scan, so real data carries at most 512 pixels a byte. A frame header that claims far more
// sits on missing data, which the library would decode as flat blocks at the full cost in time
// and memory.
constexpr int64_t kMaxJpegPixelsPerByte = 1024;

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

// Stands in for the data of a tag that has no bytes left, so that "no data" and "no tables" stay
// apart.
const unsigned char kNoBytes[1] = {0};

void sourceInit(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
    auto *src = reinterpret_cast<JpegSource *>(cinfo->src);
    if (src->left > 0) {
        src->pub.next_input_byte = src->next;
        src->pub.bytes_in_buffer = src->left;
        src->next += src->left;
        src->left = 0;
        return TRUE;
    }
    if (!src->eoiGiven) {
        src->eoiGiven = true;
        src->pub.next_input_byte = kFakeEoi;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
    auto *src = reinterpret_cast<JpegSource *>(cinfo->src);
    if (count <= 0) return;
    size_t n = static_cast<size_t>(count);
    if (n <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= n;
        return;
    }
    n -= src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    n = std::min(n, src->left);
    src->next += n;
    src->left -= n;
}

void sourceTerm(j_decompress_ptr) {}

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    longjmp(err->returnPoint, 1);
}

// A progressive stream can hold any number of scans, each a pass over the whole image.
void progressCheck(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > limits::kMaxJpegScans) ERREXIT(cinfo, JERR_NOTIMPL);
    }
}

void setSource(JpegJob *job, const unsigned char *data, size_t length) {
    job->source.pub.next_input_byte = nullptr;
    job->source.pub.bytes_in_buffer = 0;
    job->source.next = data;
    job->source.left = data ? length : 0;
    job->source.eoiGiven = false;
}

void silentOutput(j_common_ptr) {}

JpegJob *jobOf(j_common_ptr cinfo) {
    return static_cast<JpegJob *>(cinfo->client_data);
}

// Keeps a message for later, as the library's own output would write it.
void holdOutput(j_common_ptr cinfo) {
    JpegJob *job = jobOf(cinfo);
    if (job->heldCount == kHeldMessages) {
        job->heldOverflow = true;
        return;
    }
    (*cinfo->err->format_message)(cinfo, job->held[job->heldCount++]);
}

void writeHeld(const JpegJob *job) {
    for (int i = 0; i < job->heldCount; ++i) message::sendText(message::Warning, job->held[i]);
}

jvirt_sarray_ptr countSarray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION samples,
                             JDIMENSION rows, JDIMENSION access) {
    JpegJob *job = jobOf(cinfo);
    job->wholeImageBytes += int64_t{samples} * rows * static_cast<int64_t>(sizeof(JSAMPLE));
    return job->requestSarray(cinfo, pool, preZero, samples, rows, access);
}

jvirt_barray_ptr countBarray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocks,
                             JDIMENSION rows, JDIMENSION access) {
    JpegJob *job = jobOf(cinfo);
    job->wholeImageBytes += int64_t{blocks} * rows * static_cast<int64_t>(sizeof(JBLOCK));
    return job->requestBarray(cinfo, pool, preZero, blocks, rows, access);
}

// Before the probe's buffers are made: the full decode asks for the same coefficient buffers
// (their size does not depend on the scale) and, quantizing in two passes, for a buffer of the
// whole image at full size, three samples a pixel, in strips of the largest vertical sampling
// factor. When that comes near the limit, the probe gives way to the decode itself.
void checkRealize(j_common_ptr cinfo) {
    JpegJob *job = jobOf(cinfo);
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    int64_t need = job->wholeImageBytes;
    if (job->twoPass) {
        const int64_t strip = std::max(d->max_v_samp_factor, 1);
        const int64_t rows = (int64_t{d->image_height} + strip - 1) / strip * strip;
        need += int64_t{d->image_width} * 3 * rows;
    }
    if (need > limits::kMaxJpegWorkBytes - kJpegWorkMargin) {
        job->decideNow = true;
        ERREXIT(cinfo, JERR_NO_BACKING_STORE);
    }
    job->realize(cinfo);
}

// Creates the decompressor on job with the source, the limits and the error exit; output is
// the message writer (the library's own when null).
void jpegCreate(JpegJob *job, void (*output)(j_common_ptr)) {
    job->cinfo.err = jpeg_std_error(&job->error.pub);
    job->error.pub.error_exit = errorExit;
    if (output) job->error.pub.output_message = output;
    jpeg_create_decompress(&job->cinfo);
    job->created = true;
    job->cinfo.client_data = job;
    job->cinfo.mem->max_memory_to_use = limits::kMaxJpegWorkBytes;
    job->progress.pub.progress_monitor = progressCheck;
    job->cinfo.progress = &job->progress.pub;

    job->source.pub.init_source = sourceInit;
    job->source.pub.fill_input_buffer = sourceFill;
    job->source.pub.skip_input_data = sourceSkip;
    job->source.pub.resync_to_restart = jpeg_resync_to_restart;
    job->source.pub.term_source = sourceTerm;
    job->cinfo.src = &job->source.pub;
}

// Reads the tables stream (when given) and the image's header, and checks the declared size.
// Runs under the caller's return point. False when there was only a tables stream to read (the
// decompressor is then destroyed).
bool jpegReadHeaders(JpegJob *job, const unsigned char *tables, size_t tablesLength,
                     const unsigned char *data, size_t length) {
    if (tables) {
        setSource(job, tables, tablesLength);
        int r = jpeg_read_header(&job->cinfo, FALSE);
        // A tables stream that holds a whole image still leaves its tables behind.
        if (r != JPEG_HEADER_TABLES_ONLY) jpeg_abort_decompress(&job->cinfo);
        job->tablesConsumed = tablesLength - job->source.left - job->source.pub.bytes_in_buffer;
        if (!data) {
            jpeg_destroy_decompress(&job->cinfo);
            job->created = false;
            return false;
        }
    }
    setSource(job, data, length);
    // Consumes a tables-only stream at the start of the data when there is one; the image
    // stream follows it. A single stream is already at its first scan after the first call.
    if (jpeg_read_header(&job->cinfo, FALSE) == JPEG_HEADER_TABLES_ONLY)
        jpeg_read_header(&job->cinfo, TRUE);

    // Check the declared size before the library allocates whole-image buffers for it.
    int64_t w = job->cinfo.image_width, h = job->cinfo.image_height;
    if (w > limits::kMaxBitmapSide || h > limits::kMaxBitmapSide ||
        w * h > limits::kMaxBitmapPixels)
        ERREXIT1(&job->cinfo, JERR_IMAGE_TOO_BIG, static_cast<int>(limits::kMaxBitmapSide));
    // The data cannot hold that many pixels: it ends long before the image would.
    if (w * h > (static_cast<int64_t>(length) + 1) * kMaxJpegPixelsPerByte)
        ERREXIT(&job->cinfo, JERR_INPUT_EOF);
    return true;
}

// Creates the decompressor on job and reads the tables stream (when given) and the image's
// header, then starts decompression with colour quantization. -1 after a fatal error, with the
// decompressor destroyed.
int jpegStart(JpegJob *job, const unsigned char *tables, size_t tablesLength,
              const unsigned char *data, size_t length, bool silent = false) {
    job->created = false;
    if (setjmp(job->error.returnPoint)) {
        if (job->created) jpeg_destroy_decompress(&job->cinfo);
        job->created = false;
        return -1;
    }
    jpegCreate(job, silent ? silentOutput : nullptr);
    if (!jpegReadHeaders(job, tables, tablesLength, data, length)) return 0;
    job->cinfo.quantize_colors = TRUE;
    jpeg_start_decompress(&job->cinfo);
    job->width = static_cast<int32_t>(job->cinfo.output_width);
    job->height = static_cast<int32_t>(job->cinfo.output_height);
    return 0;
}

// Reads the stream as the full decode would, at an eighth of its size in each direction and
// without quantizing colours: the markers and the entropy-coded data are read the same way
// and in the same order, so the library finds the same faults at the same places and says the
// same things, but decodes only one sample of each block and keeps no full-size buffer.
// Messages are held back in the job. The stage at which it stopped tells where the full decode
// would stop: 0 when the whole stream was read, else -1.
int jpegProbe(JpegJob *job, const unsigned char *tables, size_t tablesLength,
              const unsigned char *data, size_t length) {
    job->created = false;
    job->stage = StageStart;
    job->twoPass = false;
    job->decideNow = false;
    job->heldCount = 0;
    job->heldOverflow = false;
    job->wholeImageBytes = 0;
    if (setjmp(job->error.returnPoint)) {
        if (job->created) jpeg_destroy_decompress(&job->cinfo);
        job->created = false;
        return -1;
    }
    jpegCreate(job, holdOutput);
    jpegReadHeaders(job, tables, tablesLength, data, length);
    j_decompress_ptr cinfo = &job->cinfo;
    // What the full decode will do: quantize one component in one pass, three in two passes.
    // Other colour spaces go the full way now.
    cinfo->quantize_colors = TRUE;
    jpeg_calc_output_dimensions(cinfo);
    job->width = static_cast<int32_t>(cinfo->output_width);
    job->height = static_cast<int32_t>(cinfo->output_height);
    if (cinfo->out_color_components != 1 && cinfo->out_color_components != 3) {
        job->decideNow = true;
        ERREXIT(cinfo, JERR_NOTIMPL);
    }
    job->twoPass = cinfo->out_color_components == 3 && cinfo->two_pass_quantize;

    cinfo->quantize_colors = FALSE;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 8;
    cinfo->do_fancy_upsampling = FALSE;
    job->requestSarray = cinfo->mem->request_virt_sarray;
    job->requestBarray = cinfo->mem->request_virt_barray;
    job->realize = cinfo->mem->realize_virt_arrays;
    cinfo->mem->request_virt_sarray = countSarray;
    cinfo->mem->request_virt_barray = countBarray;
    cinfo->mem->realize_virt_arrays = checkRealize;
    jpeg_start_decompress(cinfo);

    job->stage = StageScanlines;
    const JDIMENSION rowSize =
        cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components);
    JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                  JPOOL_IMAGE, std::max<JDIMENSION>(rowSize, 1), 8);
    while (cinfo->output_scanline < cinfo->output_height)
        if (jpeg_read_scanlines(cinfo, rows, 8) == 0) break;

    job->stage = StageFinish;
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    job->created = false;
    job->stage = StageDone;
    return 0;
}

// Reads every scanline into pixels (width * height bytes, allocated by the caller), takes the
// library's colour map and destroys the decompressor on both paths. 0 or -1.
int jpegFinish(JpegJob *job, uint8_t *pixels) {
    if (setjmp(job->error.returnPoint)) {
        jpeg_destroy_decompress(&job->cinfo);
        job->created = false;
        return -1;
    }
    j_decompress_ptr cinfo = &job->cinfo;
    const size_t rowSize = static_cast<size_t>(cinfo->output_components) * cinfo->output_width;
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(rowSize), 1);
    const size_t width = static_cast<size_t>(job->width);
    while (cinfo->output_scanline < cinfo->output_height) {
        size_t y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, row, 1) != 1) break;
        // Quantized output has one component; never copy more than the row holds.
        std::memcpy(pixels + y * width, row[0], std::min(width, rowSize));
    }
    int n = std::clamp(cinfo->actual_number_of_colors, 0, 256);
    job->colorCount = n;
    const int rows = cinfo->out_color_components;
    for (int i = 0; i < n; ++i) {
        // A greyscale map has one row; it serves all three channels.
        for (int c = 0; c < 3; ++c) job->colors[i][c] = cinfo->colormap[rows >= 3 ? c : 0][i];
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    job->created = false;
    return 0;
}

}  // namespace

int32_t Bitmap::loadJpegTables(const unsigned char *data, uint32_t length,
                               std::unique_ptr<JpegTables, JpegTablesDeleter> &tables) {
    tables.reset();
    if (!data) data = kNoBytes, length = 0;
    auto job = std::make_unique<JpegJob>();
    if (jpegStart(job.get(), data, length, nullptr, 0) < 0) return -1;
    std::unique_ptr<JpegTables, JpegTablesDeleter> made(new JpegTables);
    made->stream.assign(data, data + job->tablesConsumed);
    tables = std::move(made);
    return 0;
}

int32_t Bitmap::decodeJpegWithTables(const JpegTables *tables, const unsigned char *data,
                                     uint32_t length, bool mayDefer) {
    if (!tables) return decodeJpegStreams(nullptr, 0, data, length, mayDefer);
    const unsigned char *t = tables->stream.empty() ? kNoBytes : tables->stream.data();
    return decodeJpegStreams(t, static_cast<uint32_t>(tables->stream.size()), data, length,
                             mayDefer);
}

int32_t Bitmap::decodeJpeg(const unsigned char *data, uint32_t length, bool mayDefer) {
    return decodeJpegStreams(nullptr, 0, data, length, mayDefer);
}

int32_t Bitmap::decodeJpegStreams(const unsigned char *tables, uint32_t tablesLength,
                                  const unsigned char *data, uint32_t length, bool mayDefer) {
    finishDecode();
    if (!data) data = kNoBytes, length = 0;
    if (!mayDefer) return decodeJpegNow(tables, tablesLength, data, length, false, width, height);

    JpegJobPtr probe(new JpegJob());
    const int result = jpegProbe(probe.get(), tables, tablesLength, data, length);
    if (probe->decideNow || probe->heldOverflow)
        return decodeJpegNow(tables, tablesLength, data, length, false, width, height);
    writeHeld(probe.get());
    // The decode done at once sets the size once decompression has started (for two-pass
    // quantization, after its first pass over all of the data) and makes the pixels then; a
    // fault after that leaves the pixels it made without a palette. Such a decode is left for
    // later as well: run again silently, it stops at the same fault.
    const JpegStage started = probe->twoPass ? StageFinish : StageScanlines;
    if (probe->stage < started) return result;
    width = probe->width;
    height = probe->height;
    deferred = DeferredDecode{};
    deferred.kind = DeferredDecode::Jpeg;
    deferred.tables = tables;
    deferred.tablesLength = tablesLength;
    deferred.data = data;
    deferred.length = length;
    return result;
}

int32_t Bitmap::decodeJpegNow(const unsigned char *tables, uint32_t tablesLength,
                              const unsigned char *data, uint32_t length, bool silent, int32_t &w,
                              int32_t &h) const {
    JpegJobPtr job(new JpegJob);
    if (jpegStart(job.get(), tables, tablesLength, data, length, silent) < 0) return -1;
    w = job->width;
    h = job->height;
    pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h);
    if (jpegFinish(job.get(), pixels.get()) < 0) return -1;
    colorCount = job->colorCount;
    colormap = std::make_unique<Color[]>(std::max(colorCount, 1));
    for (int32_t i = 0; i < colorCount; ++i) {
        colormap[i].red = job->colors[i][0];
        colormap[i].green = job->colors[i][1];
        colormap[i].blue = job->colors[i][2];
    }
    return 0;
}

void Bitmap::finishDecode() const {
    if (deferred.kind == DeferredDecode::None) return;
    const DeferredDecode d = deferred;
    deferred = DeferredDecode{};
    // Its messages were written when the data was read.
    int32_t w, h;  // as set when the data was read
    decodeJpegNow(d.tables, d.tablesLength, d.data, d.length, true, w, h);
}

// ---------------------------------------------------------------------------------------------
// Lossless decoding.

namespace {

const char *zlibMessage(const z_stream &zs, int code) {
    return zs.msg ? zs.msg : zError(code);
}

// Inflates into out until it is full or the stream ends. Z_STREAM_END, Z_OK (out is full and
// the stream goes on) or the error code.
int inflateInto(z_stream &zs, uint8_t *out, size_t size) {
    // zlib refuses a null output even when it has no room; an empty image has no buffer.
    uint8_t nowhere;
    zs.next_out = out ? out : &nowhere;
    zs.avail_out = static_cast<uInt>(size);
    for (;;) {
        int r = inflate(&zs, Z_SYNC_FLUSH);
        if (r == Z_STREAM_END) return r;
        if (r != Z_OK) return r;
        if (zs.avail_out == 0) return Z_OK;
    }
}

// Starts inflating length bytes of data; false, with zlib's message written, when it cannot.
bool startInflate(z_stream &zs, const unsigned char *data, uint32_t length) {
    zs = z_stream{};
    zs.next_in = const_cast<Bytef *>(data);
    zs.avail_in = length;
    if (inflateInit(&zs) == Z_OK) return true;
    message::send(message::Info, "Zlib data error : %s", zlibMessage(zs, Z_MEM_ERROR));
    return false;
}

constexpr size_t kInflateWindow = 16 * 1024;

// Bytes of one source row: palette rows and 15-bit rows are padded to four bytes.
size_t sourceRowBytes(int32_t declaredWidth, int32_t format) {
    const size_t w = static_cast<size_t>(declaredWidth);
    if (format == 3) return (w + 3) & ~size_t{3};
    if (format == 4) return (w * 2 + 3) & ~size_t{3};
    return w * 4;
}

// Inflates the colour table of a palette image into table (3 * n bytes). Z_OK, Z_STREAM_END
// (the data ends with it) or the error code.
int inflateColorTable(z_stream &zs, uint8_t *table, int32_t n) {
    return inflateInto(zs, table, static_cast<size_t>(3 * n));
}

}  // namespace

int32_t Bitmap::decodeLossless(const unsigned char *data, uint32_t length, int32_t w, int32_t h,
                               int32_t format, int32_t colorTableSize, bool mayDefer) {
    finishDecode();
    width = w;
    height = h;
    if (format != 3 && format != 4 && format != 5) return 1;
    if (w < 0 || h < 0 || w > limits::kMaxBitmapSide || h > limits::kMaxBitmapSide) return 1;
    const int32_t n = std::clamp(colorTableSize, 0, 255) + 1;
    if (format == 3) width = (w + 3) & ~3;
    bytesPerPixel = format == 3 ? 1 : format == 4 ? 2 : 4;
    const int64_t pixelCount = static_cast<int64_t>(width) * height;
    if (pixelCount > limits::kMaxBitmapPixels) return 1;
    const size_t dataBytes = sourceRowBytes(w, format) * static_cast<size_t>(h);
    const int64_t needed = static_cast<int64_t>(dataBytes) + (format == 3 ? 3 * n : 0);
    if (needed > (static_cast<int64_t>(length) + 1) * limits::kMaxInflateRatio) return 1;
    if (!data) data = kNoBytes, length = 0;

    z_stream zs;
    if (!startInflate(zs, data, length)) return 1;
    bool ended = false;
    if (format == 3) {
        uint8_t table[3 * 256] = {};
        int r = inflateColorTable(zs, table, n);
        if (r != Z_OK && r != Z_STREAM_END) {
            message::send(message::Info, "Zlib cmap error : %s", zlibMessage(zs, r));
            inflateEnd(&zs);
            return 1;
        }
        ended = r == Z_STREAM_END;
        colorCount = n;
        colormap = std::make_unique<Color[]>(n);
        for (int32_t i = 0; i < n; ++i) {
            colormap[i].red = table[3 * i];
            colormap[i].green = table[3 * i + 1];
            colormap[i].blue = table[3 * i + 2];
        }
    }
    // One pass of the stream gives the result, the messages and the pixels: the image is kept
    // from the load (its bytes were charged to the movie's decode budget there either way).
    (void)mayDefer;
    const int32_t r = inflatePixels(zs, ended, w, format);
    inflateEnd(&zs);
    return r;
}

int32_t Bitmap::inflatePixels(z_stream &zs, bool ended, int32_t w, int32_t format) {
    const int32_t h = height;
    const size_t rowBytes = sourceRowBytes(w, format);
    const int64_t pixelCount = static_cast<int64_t>(width) * height;
    const size_t dataBytes = rowBytes * static_cast<size_t>(h);
    auto fail = [&](int code) {
        message::send(message::Info, "Zlib data error : %s", zlibMessage(zs, code));
        pixels.reset();
        if (format != 3) {
            colormap.reset();
            colorCount = 0;
        }
        return 1;
    };
    // After the last row only the stream's end may follow; more data is an error.
    auto finish = [&]() -> int {
        uint8_t spare;
        zs.next_out = &spare;
        zs.avail_out = 0;
        int r = inflate(&zs, Z_SYNC_FLUSH);
        return r == Z_OK ? Z_BUF_ERROR : r;
    };

    // Data that ends early leaves the rest of the image zero.
    pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(pixelCount));
    if (pixelCount > 0) std::memset(pixels.get(), 0, static_cast<size_t>(pixelCount));
    if (format == 3) {
        // Palette rows are the image's own rows: they inflate in place.
        if (!ended) {
            int r = inflateInto(zs, pixels.get(), dataBytes);
            if (r == Z_OK) r = finish();
            if (r != Z_STREAM_END) return fail(r);
        }
        return 0;
    }
    // True colour: reduced to a palette of the first 256 distinct colours in pixel order, row by
    // row as the rows inflate through a window of whole rows. A colour that finds no room gets
    // entry 0.
    colorCount = 0;
    colormap = std::make_unique<Color[]>(256);
    for (int32_t i = 0; i < 256; ++i) colormap[i] = Color{0, 0, 0, 0.0f, 0};
    // Three bits per channel: 512 reduced colours; remember where each one went.
    int16_t slot[512];
    std::fill(slot, slot + 512, int16_t{-1});
    const size_t windowRows = rowBytes ? std::max<size_t>(1, kInflateWindow / rowBytes) : 1;
    std::vector<uint8_t> window(std::max<size_t>(1, windowRows * rowBytes));
    uint8_t *out = pixels.get();
    for (int32_t y = 0; y < h;) {
        const int32_t rows =
            static_cast<int32_t>(std::min<size_t>(windowRows, static_cast<size_t>(h - y)));
        const size_t room = static_cast<size_t>(rows) * rowBytes;
        std::memset(window.data(), 0, room);
        if (!ended) {
            int r = inflateInto(zs, window.data(), room);
            if (r == Z_STREAM_END)
                ended = true;
            else if (r != Z_OK)
                return fail(r);
        }
        for (int32_t row = 0; row < rows; ++row) {
            const uint8_t *src = window.data() + static_cast<size_t>(row) * rowBytes;
            for (int32_t x = 0; x < w; ++x) {
                int32_t r, g, b;
                float alpha;
                if (format == 4) {
                    // 16 bits, most significant byte first: one unused bit, then 5 bits each of
                    // red, green and blue. The top three bits of each channel are kept.
                    uint32_t v = static_cast<uint32_t>(src[0]) << 8 | src[1];
                    r = static_cast<int32_t>((v >> 10 & 0x1F) << 3) & 0xE0;
                    g = static_cast<int32_t>((v >> 5 & 0x1F) << 3) & 0xE0;
                    b = static_cast<int32_t>((v & 0x1F) << 3) & 0xE0;
                    alpha = 255.0f;
                    src += 2;
                } else {
                    alpha = static_cast<float>(src[0]);
                    r = src[1] & 0xE0;
                    g = src[2] & 0xE0;
                    b = src[3] & 0xE0;
                    src += 4;
                }
                const int key = (r >> 5) << 6 | (g >> 5) << 3 | b >> 5;
                if (slot[key] < 0 && colorCount < 256) {
                    slot[key] = static_cast<int16_t>(colorCount);
                    colormap[colorCount] = Color{r, g, b, alpha, 0};
                    ++colorCount;
                }
                *out++ = static_cast<uint8_t>(slot[key] < 0 ? 0 : slot[key]);
            }
        }
        y += rows;
    }
    if (!ended) {
        int r = finish();
        if (r != Z_STREAM_END) return fail(r);
    }
    return 0;
}

PaletteImage Bitmap::getPaletteImage() const {
    finishDecode();
    return PaletteImage{pixels.get(), width, height, colormap.get(), colorCount};
}

Bitmap::Bitmap(int32_t id) : Character(CharBitmap, id) {}

Bitmap::~Bitmap() = default;
