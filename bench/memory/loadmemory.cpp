// What a movie costs in memory against the size of its body: the peak of the heap from the copy
// of the file to the end of the first drawn tick, over the corpus and over generated hostile
// movies (many one-action DoActions, RemoveObject2s, PlaceObject2s, one shape of many edges) of
// 1, 16 and 64 MB. The bound is 4 times the body plus 1 MB; the frame buffer (a 64 x 48 window)
// the decoded bitmap pixels and sound samples, the JPEG decoder's working memory and the
// prepared fills, which have limits of their own, are left out. Prints one line a movie and the
// worst ratio, (peak - 1 MB) / body, per kind.
//   swf_memory_bench [--sizes 1,16,64] [--corpus DIR] [--no-corpus] [--no-hostile]
// Every allocation of the process goes through the counting malloc below.
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "flash.h"
#include "flashmovie.h"
#include "flashwindow.h"
#include "memscreen.h"

extern "C" {
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

// The JPEG library's code: what it allocates is the decoder's working memory (whole-image
// buffers of its colour quantizer among them), which belongs with the decoded bitmaps and has a
// limit of its own. Those blocks are kept apart, in a short list, and not counted.
uintptr_t jpegStart = 0, jpegEnd = 0;
constexpr int kMaxJpegBlocks = 4096;
std::atomic_flag jpegLock = ATOMIC_FLAG_INIT;
void *jpegBlocks[kMaxJpegBlocks];
std::atomic<int> jpegCount{0};

bool fromJpeg(const void *caller) {
    auto a = reinterpret_cast<uintptr_t>(caller);
    return a >= jpegStart && a < jpegEnd;
}
bool keepApart(void *p) {
    while (jpegLock.test_and_set()) {
    }
    bool kept = false;
    int n = jpegCount.load();
    if (n < kMaxJpegBlocks) {
        jpegBlocks[n] = p;
        jpegCount.store(n + 1);
        kept = true;
    }
    jpegLock.clear();
    return kept;
}
// Whether the block was one kept apart (and forgets it).
bool wasApart(void *p) {
    if (jpegCount.load() == 0) return false;
    while (jpegLock.test_and_set()) {
    }
    bool found = false;
    int n = jpegCount.load();
    for (int i = 0; i < n; ++i)
        if (jpegBlocks[i] == p) {
            jpegBlocks[i] = jpegBlocks[n - 1];
            jpegCount.store(n - 1);
            found = true;
            break;
        }
    jpegLock.clear();
    return found;
}

int findJpeg(struct dl_phdr_info *info, size_t, void *) {
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libjpeg")) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        jpegStart = info->dlpi_addr + ph.p_vaddr;
        jpegEnd = jpegStart + ph.p_memsz;
    }
    return 1;
}

void counted(void *p) {
    if (!p) return;
    int64_t now = liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                  static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
void uncounted(void *p) {
    if (p && wasApart(p)) return;
    if (p) liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}

}  // namespace

extern "C" {
void *malloc(size_t n) {
    void *p = __libc_malloc(n);
    if (p && jpegEnd && fromJpeg(__builtin_return_address(0)) && keepApart(p)) return p;
    counted(p);
    return p;
}
void free(void *p) {
    uncounted(p);
    __libc_free(p);
}
void *calloc(size_t a, size_t b) {
    void *p = __libc_calloc(a, b);
    counted(p);
    return p;
}
void *realloc(void *old, size_t n) {
    uncounted(old);
    void *p = __libc_realloc(old, n);
    // A failed realloc leaves the old block as it was.
    counted(p ? p : (n ? old : nullptr));
    return p;
}
void *memalign(size_t a, size_t n) {
    void *p = __libc_memalign(a, n);
    counted(p);
    return p;
}
void *aligned_alloc(size_t a, size_t n) {
    return memalign(a, n);
}
int posix_memalign(void **out, size_t a, size_t n) {
    void *p = memalign(a, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

constexpr int64_t kAllowance = 1 << 20;

struct Result {
    int64_t body = 0;
    int64_t peak = 0;
    int64_t decoded = 0;
    bool loaded = false;
};

// Loads the movie from a malloc'd copy, runs the first tick into a small window and destroys
// it, counting from before the copy.
Result measure(const std::vector<uint8_t> &file) {
    Result r;
    r.body = static_cast<int64_t>(file.size());
    MemScreenReset();
    HWND window = MemScreenCreateWindow(64, 48);
    int64_t base = liveBytes.load();
    peakBytes.store(base);
    auto *buffer = static_cast<unsigned char *>(std::malloc(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    if (!movie) {
        std::free(buffer);
    } else {
        r.loaded = true;
        FlashAttachWindow(movie, window);
        FlashEnableBlit(movie);
        uint32_t wakeUp = 0;
        FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
        // Scaled bitmap images and gradient ramps held prepared have a limit of their own too.
        r.decoded = movie->budget.getDecodedBytes() + movie->budget.getPreparedBytes();
        FlashDestroy(movie);
    }
    r.peak = peakBytes.load() - base;
    MemScreenDestroyWindow(window);
    return r;
}

double ratio(const Result &r) {
    int64_t held = r.peak - r.decoded - kAllowance;
    return r.body ? static_cast<double>(held < 0 ? 0 : held) / static_cast<double>(r.body) : 0;
}

// The uncompressed movie of a file: FWS as it is, CWS inflated; empty for anything else.
std::vector<uint8_t> movieOf(std::vector<uint8_t> file) {
    if (file.size() < 8) return {};
    if (file[0] == 'F' && file[1] == 'W' && file[2] == 'S') return file;
    if (file[0] != 'C' || file[1] != 'W' || file[2] != 'S') return {};
    uint32_t length = file[4] | file[5] << 8 | file[6] << 16 | uint32_t{file[7]} << 24;
    if (length < 8 || length > (256u << 20)) return {};
    std::vector<uint8_t> out(length);
    std::memcpy(out.data(), file.data(), 8);
    out[0] = 'F';
    z_stream z{};
    inflateInit(&z);
    z.next_in = file.data() + 8;
    z.avail_in = static_cast<uInt>(file.size() - 8);
    z.next_out = out.data() + 8;
    z.avail_out = length - 8;
    inflate(&z, Z_FINISH);
    out.resize(8 + z.total_out);
    inflateEnd(&z);
    uint32_t real = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(real >> (8 * i));
    return out;
}

// --- Hostile movies ---

void put16(std::vector<uint8_t> &o, uint32_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}

// The header of a 550 x 400 movie at 12 fps; the length is set by finish().
std::vector<uint8_t> startMovie(uint16_t frames) {
    std::vector<uint8_t> o = {'F', 'W', 'S', 4, 0, 0, 0, 0};
    static const uint8_t rect[] = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};
    o.insert(o.end(), rect, rect + sizeof rect);
    put16(o, 12 << 8);
    put16(o, frames);
    return o;
}

void shortTag(std::vector<uint8_t> &o, int code, std::initializer_list<uint8_t> body) {
    put16(o, static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(body.size()));
    o.insert(o.end(), body);
}

void finish(std::vector<uint8_t> &o) {
    shortTag(o, 1, {});
    shortTag(o, 0, {});
    uint32_t n = static_cast<uint32_t>(o.size());
    for (int i = 0; i < 4; ++i) o[4 + i] = static_cast<uint8_t>(n >> (8 * i));
}

// A red square of id 1, as a DefineShape tag.
void squareShape(std::vector<uint8_t> &o) {
    // Bounds 0..400 twips, one solid fill, no lines, a move and four edges, written bit by bit.
    std::vector<uint8_t> b;
    put16(b, 1);
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++bits == 8) {
                b.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                bits = 0;
            }
        }
    };
    auto flush = [&] {
        if (bits) put(0, 8 - bits);
    };
    put(10, 5), put(0, 10), put(400, 10), put(0, 10), put(400, 10);
    flush();
    b.push_back(1);  // fills
    b.push_back(0), b.push_back(255), b.push_back(0), b.push_back(0);
    b.push_back(0);                       // lines
    put(1, 4), put(0, 4);                 // fill and line index bits
    put(0, 1), put(0x03, 5), put(10, 5);  // style change: move, fill 0
    put(400, 10), put(0, 10), put(1, 1);  // to (400, 0), fill0 1
    for (int i = 0; i < 4; ++i) {
        int dx = i == 0 ? 0 : i == 1 ? -400 : i == 2 ? 0 : 400;
        int dy = i == 0 ? 400 : i == 1 ? 0 : i == 2 ? -400 : 0;
        put(1, 1), put(1, 1), put(10 - 2, 4), put(0, 1);  // straight, 10 bits, not general
        bool vertical = dx == 0;
        put(vertical ? 1 : 0, 1);
        put(static_cast<uint32_t>(vertical ? dy : dx) & 0x3FF, 10);
    }
    put(0, 6);
    flush();
    put16(o, 2u << 6 | 0x3F);
    uint32_t n = static_cast<uint32_t>(b.size());
    put16(o, n & 0xFFFF);
    put16(o, n >> 16);
    o.insert(o.end(), b.begin(), b.end());
}

std::vector<uint8_t> doActions(int64_t bytes) {
    std::vector<uint8_t> o = startMovie(1);
    o.reserve(static_cast<size_t>(bytes) + 64);
    while (static_cast<int64_t>(o.size()) < bytes) shortTag(o, 12, {0x07, 0x00});
    finish(o);
    return o;
}

std::vector<uint8_t> removes(int64_t bytes) {
    std::vector<uint8_t> o = startMovie(1);
    o.reserve(static_cast<size_t>(bytes) + 64);
    for (uint32_t d = 1; static_cast<int64_t>(o.size()) < bytes; ++d)
        shortTag(o, 28, {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8)});
    finish(o);
    return o;
}

std::vector<uint8_t> places(int64_t bytes) {
    std::vector<uint8_t> o = startMovie(1);
    o.reserve(static_cast<size_t>(bytes) + 64);
    squareShape(o);
    // Character 1 with an empty matrix, at depths 1 to 65535 over and over.
    for (uint32_t d = 1; static_cast<int64_t>(o.size()) < bytes; d = d % 65535 + 1)
        shortTag(o, 26, {0x06, static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), 1, 0, 0});
    finish(o);
    return o;
}

// One DefineShape of straight edges that zigzag inside a square, placed once.
std::vector<uint8_t> edges(int64_t bytes) {
    std::vector<uint8_t> o = startMovie(1);
    std::vector<uint8_t> b;
    b.reserve(static_cast<size_t>(bytes) + 64);
    put16(b, 1);
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++bits == 8) {
                b.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                bits = 0;
            }
        }
    };
    auto flush = [&] {
        if (bits) put(0, 8 - bits);
    };
    put(12, 5), put(0, 12), put(2000, 12), put(0, 12), put(2000, 12);
    flush();
    b.push_back(1), b.push_back(0), b.push_back(0), b.push_back(0), b.push_back(200);
    b.push_back(0);
    put(1, 4), put(0, 4);
    put(0, 1), put(0x03, 5), put(12, 5), put(1000, 12), put(1000, 12), put(1, 1);
    // Vertical edges of +-8 twips (5-bit deltas): 1 + 1 + 4 + 1 + 1 + 5 = 13 bits each.
    for (int64_t i = 0; static_cast<int64_t>(b.size()) < bytes - 32; ++i) {
        put(1, 1), put(1, 1), put(5 - 2, 4), put(0, 1), put(1, 1);
        put(static_cast<uint32_t>(i & 1 ? -8 : 8) & 0x1F, 5);
    }
    put(0, 6);
    flush();
    put16(o, 2u << 6 | 0x3F);
    uint32_t n = static_cast<uint32_t>(b.size());
    put16(o, n & 0xFFFF);
    put16(o, n >> 16);
    o.insert(o.end(), b.begin(), b.end());
    shortTag(o, 26, {0x06, 1, 0, 1, 0, 0});
    finish(o);
    return o;
}

}  // namespace

int main(int argc, char **argv) {
    dl_iterate_phdr(findJpeg, nullptr);
    std::vector<int> sizes = {1, 16, 64};
    std::string corpus = SWF_CORPUS_DIR;
    bool doCorpus = true, doHostile = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (char *s = argv[++i]; *s;) {
                sizes.push_back(static_cast<int>(std::strtol(s, &s, 10)));
                if (*s == ',') ++s;
            }
        } else if (a == "--corpus" && i + 1 < argc) {
            corpus = argv[++i];
        } else if (a == "--no-corpus") {
            doCorpus = false;
        } else if (a == "--no-hostile") {
            doHostile = false;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--sizes 1,16,64] [--corpus DIR] [--no-corpus] "
                         "[--no-hostile]\n",
                         argv[0]);
            return 2;
        }
    }
    // The engine's own messages (damaged corpus files have many) go nowhere; the figures go to
    // what was standard output.
    FILE *out = fdopen(dup(1), "w");
    int devnull = open("/dev/null", O_WRONLY);
    if (!out || devnull < 0) return 1;
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::map<std::string, std::pair<double, std::string>> worst;
    auto report = [&](const std::string &kind, const std::string &name, const Result &r) {
        double q = ratio(r);
        std::fprintf(out, "%-10s %-60s body %10lld  peak %11lld  decoded %9lld  ratio %6.2f%s\n",
                     kind.c_str(), name.c_str(), static_cast<long long>(r.body),
                     static_cast<long long>(r.peak), static_cast<long long>(r.decoded), q,
                     r.loaded ? "" : "  (not loaded)");
        std::fflush(out);
        auto &w = worst[kind];
        if (q >= w.first) w = {q, name};
    };
    if (doCorpus && std::filesystem::is_directory(corpus)) {
        std::vector<std::filesystem::path> files;
        for (const auto &e : std::filesystem::recursive_directory_iterator(corpus))
            if (e.is_regular_file() && e.path().extension() == ".swf") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto &p : files) {
            std::ifstream in(p, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            std::vector<uint8_t> m = movieOf(std::move(bytes));
            if (m.empty()) continue;
            report("corpus", std::filesystem::relative(p, corpus).string(), measure(m));
        }
    } else if (doCorpus) {
        std::fprintf(out, "corpus     %s not found: skipped\n", corpus.c_str());
    }
    if (doHostile) {
        struct Kind {
            const char *name;
            std::vector<uint8_t> (*make)(int64_t);
        } kinds[] = {
            {"doaction", doActions}, {"remove2", removes}, {"place2", places}, {"edges", edges}};
        for (const Kind &k : kinds)
            for (int mb : sizes) {
                std::vector<uint8_t> m = k.make(int64_t{mb} << 20);
                report(k.name, std::to_string(mb) + " MB", measure(m));
            }
    }
    std::fprintf(out, "\nworst ratio, (peak - 1 MB) / body, per kind (bound 4):\n");
    double all = 0;
    for (const auto &[kind, w] : worst) {
        std::fprintf(out, "  %-10s %6.2f  %s\n", kind.c_str(), w.first, w.second.c_str());
        all = std::max(all, w.first);
    }
    std::fprintf(out, "  %-10s %6.2f\n", "all", all);
    std::fclose(out);
    return 0;
}
