// Parsing, loading and unloading, each figure beside its baseline in the same run:
//  - parse of the 20 largest uncompressed corpus files (FlashCreate of every one) against memcpy
//    of the same bytes, with the parse rate in MB/s, overall and for each kind of file;
//  - FlashCreate of a photo movie (one 3400 x 1036 JPEG of about 230 KB) per KB of file, and its
//    first frame (FlashCreate, the window attached and the first tick, which draws the photo);
//  - FlashDestroy of the corpus's largest font movie per KB of file;
//  - peak heap while loading, per byte of file (the file buffer itself not counted), through a
//    counting allocator that sees every malloc of the process, the JPEG and zlib libraries' too:
//    the worst file and the mean, overall and for each kind of file;
//  - the parse rate of the ten largest files of each kind, with their peak heap while loading;
//  - one frame of the font movie, against memset of its frame buffer;
//  - FlashCreate and the first tick of the font movie together.
// The corpus figures are skipped when the corpus is absent (SWF_CORPUS names its folder).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"
#include "displaylist.h"
#include "flashmovie.h"
#include "flashwindow.h"
#include "jpeg_fixture.h"
#include "memscreen.h"
#include "program.h"
#include "swfwriter.h"

// --- Counting allocator -------------------------------------------------------------------------
// glibc's own entry points do the work; these count the bytes live and their peak.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *__libc_memalign(size_t, size_t);
}

namespace heapcount {
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

inline void added(void *p) {
    if (!p) return;
    int64_t now =
        live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
        static_cast<int64_t>(malloc_usable_size(p));
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}
inline void removed(void *p) {
    if (p) live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace heapcount

extern "C" {
void *malloc(size_t n) {
    void *p = __libc_malloc(n);
    heapcount::added(p);
    return p;
}
void *calloc(size_t n, size_t size) {
    void *p = __libc_calloc(n, size);
    heapcount::added(p);
    return p;
}
void *realloc(void *old, size_t n) {
    heapcount::removed(old);
    void *p = __libc_realloc(old, n);
    if (p)
        heapcount::added(p);
    else if (old && n)
        heapcount::added(old);  // the old block stays
    return p;
}
void free(void *p) {
    heapcount::removed(p);
    __libc_free(p);
}
void *memalign(size_t align, size_t n) {
    void *p = __libc_memalign(align, n);
    heapcount::added(p);
    return p;
}
void *aligned_alloc(size_t align, size_t n) {
    return memalign(align, n);
}
int posix_memalign(void **out, size_t align, size_t n) {
    void *p = memalign(align, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

using Clock = std::chrono::steady_clock;
using swftest::Bytes;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// What a corpus file mostly holds, for the parse rate of each kind: bitmaps (their decoding is
// the JPEG and zlib libraries' time), else fonts, else actions, else shapes and placements.
enum FileKind { BitmapFile, FontFile, ActionFile, ShapeFile, FileKinds };
const char *const kKindNames[FileKinds] = {"bitmaps", "fonts", "actions", "shapes"};

struct File {
    std::string name;
    Bytes bytes;
    FileKind kind = ShapeFile;
};

FileKind kindOf(const swftest::CorpusEntry &e) {
    for (int code : {6, 20, 21, 35, 36})
        if (e.hasTag(code)) return BitmapFile;
    if (e.hasTag(10) || e.hasTag(48)) return FontFile;
    if (e.hasTag(12)) return ActionFile;
    return ShapeFile;
}

// Every uncompressed file of the corpus, largest first.
const std::vector<File> &uncompressedFiles() {
    static std::vector<File> files = [] {
        std::vector<File> all;
        swftest::Corpus corpus;
        std::string why;
        if (!swftest::readCorpus(&corpus, &why)) return all;
        for (const auto &e : corpus.entries) {
            if (e.signature() != "FWS") continue;
            File f;
            f.name = e.name;
            f.kind = kindOf(e);
            if (e.readBytes(&f.bytes) && f.bytes.size() > 8) all.push_back(std::move(f));
        }
        std::stable_sort(all.begin(), all.end(), [](const File &a, const File &b) {
            return a.bytes.size() > b.bytes.size();
        });
        return all;
    }();
    return files;
}

// The n largest uncompressed files of the corpus, largest first.
const std::vector<File> &largestFiles(size_t n) {
    const std::vector<File> &files = uncompressedFiles();
    static std::vector<File> head;
    if (head.empty()) head.assign(files.begin(), files.begin() + std::min(n, files.size()));
    return head;
}

// The n largest uncompressed files of one kind, largest first.
std::vector<const File *> largestOfKind(FileKind kind, size_t n) {
    std::vector<const File *> of;
    for (const File &f : uncompressedFiles())
        if (f.kind == kind && of.size() < n) of.push_back(&f);
    return of;
}

// The largest uncompressed file with a DefineFont2 and a DefineText.
const File *fontMovie() {
    static File file = [] {
        File best;
        swftest::Corpus corpus;
        std::string why;
        if (!swftest::readCorpus(&corpus, &why)) return best;
        int64_t bestSize = -1;
        for (const auto &e : corpus.entries) {
            if (e.signature() != "FWS" || !e.hasTag(48) || !e.hasTag(11)) continue;
            int64_t size = e.number("file_size");
            if (size <= bestSize) continue;
            File f;
            f.name = e.name;
            if (!e.readBytes(&f.bytes)) continue;
            best = std::move(f);
            bestSize = size;
        }
        return best;
    }();
    return file.bytes.empty() ? nullptr : &file;
}

// A photo movie: one DefineBitsJPEG2 of a 3400 x 1036 picture with fine detail, placed as a
// bitmap-filled rectangle, so that the JPEG stream is about 230 KB.
const Bytes &photoJpeg(bool progressive = false) {
    static Bytes jpegs[2];
    Bytes &jpeg = jpegs[progressive];
    if (jpeg.empty())
        jpeg = [progressive] {
            swftest::JpegPicture picture;
            picture.width = 3400;
            picture.height = 1036;
            picture.samples.resize(static_cast<size_t>(picture.width) * picture.height * 3);
            std::mt19937 rng(15);
            for (int y = 0; y < picture.height; y++) {
                for (int x = 0; x < picture.width; x++) {
                    uint8_t *p = &picture.samples[(static_cast<size_t>(y) * picture.width + x) * 3];
                    const int noise = static_cast<int>(rng() % 20);
                    p[0] = static_cast<uint8_t>((x * 255 / picture.width + noise) & 0xFF);
                    p[1] = static_cast<uint8_t>((y * 255 / picture.height + noise) & 0xFF);
                    p[2] = static_cast<uint8_t>(((x ^ y) & 0x7F) + noise);
                }
            }
            return swftest::encodeJpeg(picture, 35, progressive);
        }();
    return jpeg;
}

swftest::MovieHeader photoHeader() {
    swftest::MovieHeader header;
    header.xmax = 3400 * 20;
    header.ymax = 1036 * 20;
    return header;
}

Bytes photoTag(bool progressive = false) {
    swftest::Writer body;
    body.u16(1).bytes(photoJpeg(progressive));
    return swftest::tag(TagDefineBitsJPEG2, body);
}

const Bytes &photoMovie() {
    static Bytes movie =
        swftest::movie(photoHeader(), {photoTag(), swftest::showFrame(), swftest::end()});
    return movie;
}

// The same photo encoded progressively: its decoder holds every coefficient of the image until
// the last scan, whatever the size it decodes to.
const Bytes &photoProgressiveMovie() {
    static Bytes movie =
        swftest::movie(photoHeader(), {photoTag(true), swftest::showFrame(), swftest::end()});
    return movie;
}

// The photo movie with the photo drawn in its first frame: a rectangle of the whole stage filled
// with the bitmap (clipped, one pixel a bitmap pixel), placed at depth 1.
const Bytes &photoFrameMovie() {
    static Bytes movie = [] {
        const int32_t w = 3400 * 20, h = 1036 * 20;
        swftest::Writer shape;
        shape.u16(2).rect(0, w, 0, h);
        shape.u8(1).u8(0x41).u16(1).matrix(20, 0, 0, 20);  // one clipped bitmap fill
        shape.u8(0);                                       // no line styles
        shape.bits(1, 4).bits(0, 4);                       // fill bits 1, line bits 0
        // Style change: fill style 0 = 1, move to (0, 0); then four edges of 18-bit deltas.
        shape.bits(0, 1).bits(0, 1).bits(0, 1).bits(0, 1).bits(1, 1).bits(1, 1);
        shape.bits(1, 5).sbits(0, 1).sbits(0, 1).bits(1, 1);
        const int32_t edges[4][2] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
        for (const auto &e : edges)
            shape.bits(1, 1).bits(1, 1).bits(18 - 2, 4).bits(1, 1).sbits(e[0], 18).sbits(e[1], 18);
        shape.bits(0, 6);
        return swftest::movie(photoHeader(),
                              {photoTag(), swftest::tag(TagDefineShape, shape),
                               swftest::placeObject2(1, 2), swftest::showFrame(), swftest::end()});
    }();
    return movie;
}

FlashHandle create(const Bytes &bytes) {
    unsigned char *copy = swftest::mallocCopy(bytes);
    FlashHandle h = FlashCreate(copy, static_cast<uint32_t>(bytes.size()));
    if (!h) std::free(copy);
    return h;
}

// The engine's and the JPEG library's messages about the files would flood the output.
struct Quiet {
    Quiet() {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut = dup(1);
        savedErr = dup(2);
        FILE *null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        dup2(fileno(null), 2);
        std::fclose(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut, 1);
        dup2(savedErr, 2);
        close(savedOut);
        close(savedErr);
    }
    int savedOut, savedErr;
};

// Rounds over a set of files: each copies every file into a fresh buffer (the baseline, a memcpy
// of the same bytes into the buffers the engine will own), reads each buffer with FlashCreate,
// then destroys the movies. The copies and the reads are timed apart, and each file's read too.
class ParseRounds {
  public:
    explicit ParseRounds(std::vector<const File *> files)
        : files(std::move(files)), copies(this->files.size()), handles(this->files.size()) {
        for (const File *f : this->files) total += f->bytes.size();
    }

    // One round; perFile(file, seconds) hears each file's read. Returns the round's read time.
    template <class PerFile>
    double run(PerFile perFile) {
        auto t0 = Clock::now();
        for (size_t i = 0; i < files.size(); i++) {
            copies[i] = static_cast<unsigned char *>(std::malloc(files[i]->bytes.size()));
            std::memcpy(copies[i], files[i]->bytes.data(), files[i]->bytes.size());
        }
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        for (size_t i = 0; i < files.size(); i++) {
            auto from = Clock::now();
            handles[i] = FlashCreate(copies[i], static_cast<uint32_t>(files[i]->bytes.size()));
            perFile(*files[i], seconds(from, Clock::now()));
        }
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        for (size_t i = 0; i < files.size(); i++) {
            if (handles[i])
                FlashDestroy(handles[i]);
            else
                std::free(copies[i]);
        }
        copied += seconds(t0, t1);
        parsed += seconds(t1, t2);
        return seconds(t1, t2);
    }

    // Rates over n rounds.
    void report(benchmark::State &state, double n, bool withMemcpyRate) const {
        state.counters["parse_MBps"] = parsed > 0 ? total * n / parsed / 1e6 : 0;
        if (withMemcpyRate)
            state.counters["memcpy_MBps"] = copied > 0 ? total * n / copied / 1e6 : 0;
        state.counters["vs_memcpy"] = copied > 0 ? parsed / copied : 0;
        state.counters["KB"] = total / 1024.0;
    }

    const std::vector<const File *> files;
    size_t total = 0;

  private:
    std::vector<unsigned char *> copies;
    std::vector<FlashHandle> handles;
    double parsed = 0, copied = 0;
};

void BM_ParseLargestCorpusFiles(benchmark::State &state) {
    const auto &largest = largestFiles(20);
    if (largest.empty()) {
        state.SkipWithError("corpus absent");
        return;
    }
    std::vector<const File *> files;
    for (const File &f : largest) files.push_back(&f);
    ParseRounds rounds(files);
    double kindTime[FileKinds] = {};
    size_t kindBytes[FileKinds] = {};
    for (const File *f : files) kindBytes[f->kind] += f->bytes.size();
    Quiet quiet;
    for (auto _ : state) {
        state.SetIterationTime(
            rounds.run([&](const File &f, double read) { kindTime[f.kind] += read; }));
    }
    const double n = static_cast<double>(state.iterations());
    rounds.report(state, n, true);
    // The rate of each kind of file among them (the clock read around each file included).
    for (int k = 0; k < FileKinds; k++)
        if (kindBytes[k] && kindTime[k] > 0)
            state.counters[std::string(kKindNames[k]) + "_MBps"] =
                kindBytes[k] * n / kindTime[k] / 1e6;
}

void BM_CreatePhotoMovie(benchmark::State &state) {
    const Bytes &movie = photoMovie();
    double created = 0;
    for (auto _ : state) {
        unsigned char *copy = swftest::mallocCopy(movie);
        auto t0 = Clock::now();
        FlashHandle h = FlashCreate(copy, static_cast<uint32_t>(movie.size()));
        auto t1 = Clock::now();
        FlashDestroy(h);
        created += seconds(t0, t1);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = created / n * 1e3;
    state.counters["us_per_KB"] = created / n * 1e6 / (movie.size() / 1024.0);
    state.counters["KB"] = movie.size() / 1024.0;
}

// Load and first frame of the photo movie on a 850 x 259 32-bit screen (a quarter of the stage
// each way): FlashCreate, the window attached, the first tick, which draws the photo.
void BM_PhotoMovieFirstFrame(benchmark::State &state) {
    const Bytes &movie = photoFrameMovie();
    MemScreenReset();
    MemScreenConfigure(32, FOURCC_RGB4);
    HWND window = MemScreenCreateWindow(850, 259);
    double total = 0, created = 0;
    for (auto _ : state) {
        unsigned char *copy = swftest::mallocCopy(movie);
        auto t0 = Clock::now();
        FlashHandle h = FlashCreate(copy, static_cast<uint32_t>(movie.size()));
        auto t1 = Clock::now();
        uint32_t wake = 0;
        if (!h || !FlashAttachWindow(h, window)) {
            state.SkipWithError("movie does not load");
            if (h) FlashDestroy(h);
            break;
        }
        FlashRun(h, RUN_ADVANCE, nullptr, &wake);
        auto t2 = Clock::now();
        FlashDestroy(h);
        created += seconds(t0, t1);
        total += seconds(t0, t2);
        state.SetIterationTime(seconds(t0, t2));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = total / n * 1e3;
    state.counters["create_ms"] = created / n * 1e3;
    MemScreenDestroyWindow(window);
    MemScreenReset();
}

void BM_DestroyFontMovie(benchmark::State &state) {
    const File *font = fontMovie();
    if (!font) {
        state.SkipWithError("corpus absent");
        return;
    }
    double destroyed = 0;
    Quiet quiet;
    for (auto _ : state) {
        FlashHandle h = create(font->bytes);
        auto t0 = Clock::now();
        FlashDestroy(h);
        auto t1 = Clock::now();
        destroyed += seconds(t0, t1);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = destroyed / n * 1e3;
    state.counters["us_per_KB"] = destroyed / n * 1e6 / (font->bytes.size() / 1024.0);
    state.counters["KB"] = font->bytes.size() / 1024.0;
    state.SetLabel(font->name);
}

// Peak heap above what was live before FlashCreate, per byte of file.
double peakPerByte(const Bytes &bytes) {
    unsigned char *copy = swftest::mallocCopy(bytes);
    const int64_t before = heapcount::live.load();
    heapcount::peak.store(before);
    FlashHandle h = FlashCreate(copy, static_cast<uint32_t>(bytes.size()));
    const int64_t peak = heapcount::peak.load();
    if (h)
        FlashDestroy(h);
    else
        std::free(copy);
    return static_cast<double>(peak - before) / static_cast<double>(bytes.size());
}

// The ten largest files of one kind: parse rate against memcpy of the same bytes, and the peak
// heap while loading per byte of file (mean and worst over the files).
void BM_ParseKind(benchmark::State &state) {
    const FileKind kind = static_cast<FileKind>(state.range(0));
    const std::vector<const File *> files = largestOfKind(kind, 10);
    if (files.empty()) {
        state.SkipWithError("no such files");
        return;
    }
    ParseRounds rounds(files);
    Quiet quiet;
    for (auto _ : state) state.SetIterationTime(rounds.run([](const File &, double) {}));
    double sum = 0, worst = 0;
    std::string worstName;
    for (const File *f : files) {
        const double r = peakPerByte(f->bytes);
        sum += r;
        if (r > worst) worst = r, worstName = f->name;
    }
    rounds.report(state, static_cast<double>(state.iterations()), false);
    state.counters["peak_mean_x_file"] = sum / static_cast<double>(files.size());
    state.counters["peak_worst_x_file"] = worst;
    state.SetLabel(std::string(kKindNames[kind]) + ", worst " + worstName);
}

void BM_PeakLoadMemory(benchmark::State &state) {
    const auto &files = largestFiles(20);
    double worst = 0, photo = 0, progressive = 0, sum = 0;
    double kindWorst[FileKinds] = {}, kindSum[FileKinds] = {};
    int kindFiles[FileKinds] = {};
    std::string worstName;
    Quiet quiet;
    for (auto _ : state) {
        worst = 0, sum = 0;
        for (int k = 0; k < FileKinds; k++) kindWorst[k] = kindSum[k] = 0, kindFiles[k] = 0;
        for (const File &f : files) {
            double r = peakPerByte(f.bytes);
            sum += r;
            if (r > worst) worst = r, worstName = f.name;
            kindWorst[f.kind] = std::max(kindWorst[f.kind], r);
            kindSum[f.kind] += r;
            kindFiles[f.kind]++;
        }
        photo = peakPerByte(photoMovie());
        progressive = peakPerByte(photoProgressiveMovie());
    }
    state.counters["worst_x_file"] = worst;
    state.counters["mean_x_file"] = files.empty() ? 0 : sum / files.size();
    for (int k = 0; k < FileKinds; k++) {
        if (!kindFiles[k]) continue;
        state.counters[std::string(kKindNames[k]) + "_worst_x_file"] = kindWorst[k];
        state.counters[std::string(kKindNames[k]) + "_mean_x_file"] = kindSum[k] / kindFiles[k];
    }
    state.counters["photo_x_file"] = photo;
    state.counters["progressive_photo_x_file"] = progressive;
    if (const File *font = fontMovie()) state.counters["font_x_file"] = peakPerByte(font->bytes);
    state.SetLabel(worstName);
}

// One frame of the font movie on a 550 x 400 32-bit screen, background and display list drawn
// every iteration as a changed frame is, against memset of the same canvas.
void BM_FontMovieFrame(benchmark::State &state) {
    const File *font = fontMovie();
    if (!font) {
        state.SkipWithError("corpus absent");
        return;
    }
    Quiet quiet;
    MemScreenReset();
    MemScreenConfigure(32, FOURCC_RGB4);
    HWND window = MemScreenCreateWindow(550, 400);
    FlashHandle h = create(font->bytes);
    if (!h || !FlashAttachWindow(h, window)) {
        state.SkipWithError("movie does not load");
        if (h) FlashDestroy(h);
        return;
    }
    uint32_t wake = 0;
    FlashRun(h, RUN_ADVANCE, nullptr, &wake);
    GraphicSurface *device = h->device.get();
    DisplayList *list = h->movie->getMainProgram()->getDisplayList();
    std::vector<uint8_t> canvas(static_cast<size_t>(device->getCanvas().rowBytes) *
                                device->getHeight());
    double frame = 0, set = 0;
    int value = 0;
    for (auto _ : state) {
        // Drawn as a tick draws a changed frame.
        auto t0 = Clock::now();
        device->fillBackground();
        list->render(device, nullptr);
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        std::memset(canvas.data(), ++value & 0xFF, canvas.size());
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        frame += seconds(t0, t1);
        set += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["vs_memset"] = set > 0 ? frame / set : 0;
    state.SetLabel(font->name);
    FlashDestroy(h);
    MemScreenReset();
}

// FlashCreate of the font movie and its first tick on a 550 x 400 32-bit screen, the first
// drawing of every glyph it shows included, per KB of file.
void BM_FontMovieCreateAndFirstFrame(benchmark::State &state) {
    const File *font = fontMovie();
    if (!font) {
        state.SkipWithError("corpus absent");
        return;
    }
    Quiet quiet;
    MemScreenReset();
    MemScreenConfigure(32, FOURCC_RGB4);
    HWND window = MemScreenCreateWindow(550, 400);
    double total = 0;
    for (auto _ : state) {
        unsigned char *copy = swftest::mallocCopy(font->bytes);
        auto t0 = Clock::now();
        FlashHandle h = FlashCreate(copy, static_cast<uint32_t>(font->bytes.size()));
        uint32_t wake = 0;
        if (h && FlashAttachWindow(h, window)) FlashRun(h, RUN_ADVANCE, nullptr, &wake);
        auto t1 = Clock::now();
        if (h)
            FlashDestroy(h);
        else
            std::free(copy);
        total += seconds(t0, t1);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = total / n * 1e3;
    state.counters["us_per_KB"] = total / n * 1e6 / (font->bytes.size() / 1024.0);
    state.SetLabel(font->name);
    MemScreenReset();
}

}  // namespace

BENCHMARK(BM_ParseLargestCorpusFiles)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreatePhotoMovie)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoMovieFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestroyFontMovie)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakLoadMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKind)
    ->DenseRange(0, FileKinds - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontMovieFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontMovieCreateAndFirstFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
