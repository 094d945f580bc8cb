// The plug-in functions the browser calls on an instance: creation and destruction, the window,
// the movie stream, printing, and the URL handler through which the movie reaches the browser.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "debuglog.h"
#include "playerthread.h"
#include "shell.h"

namespace {

// Bytes of the file header that hold the declared length (bytes 4 to 7).
constexpr uint32_t kLengthFieldEnd = 8;
// The most the buffer takes, whatever the header declares: far above any movie of these format
// versions, and short of exhausting memory.
constexpr uint32_t kMaxMovieBytes = 128u << 20;
constexpr uint32_t kFirstCapacity = 16384;
constexpr int32_t kWriteReady = 16384;

const char kSavedBlock[] = "aSavedInstanceDataBlock";
static_assert(sizeof kSavedBlock == 24);

PlayerInstance *recordOf(NPP instance) {
    return instance ? static_cast<PlayerInstance *>(instance->pdata) : nullptr;
}

void logWindowPos(const char *first, HWND hwnd) {
    SWP pos{};
    WinQueryWindowPos(hwnd, &pos);
    debugLog(kPlayerLog, first, pos.x);
    debugLog(kPlayerLog, ",%d)\n", pos.y);
}

// How many bytes the movie may hold: the declared length once the header has it (the length field
// itself always fits), never more than kMaxMovieBytes.
uint32_t streamLimit(const PlayerInstance *inst) {
    if (inst->bytesReceived < kLengthFieldEnd) return kMaxMovieBytes;
    uint32_t declared = inst->fileLength < kLengthFieldEnd ? kLengthFieldEnd : inst->fileLength;
    return declared < kMaxMovieBytes ? declared : kMaxMovieBytes;
}

// Room for `needed` bytes, growing by doubling so that memory follows what arrived. False when
// the memory cannot be had; the buffer is then as it was.
bool reserve(PlayerInstance *inst, uint32_t needed) {
    if (needed <= inst->bufferCapacity) return true;
    uint64_t capacity = inst->bufferCapacity ? inst->bufferCapacity : kFirstCapacity;
    while (capacity < needed) capacity *= 2;
    if (capacity > kMaxMovieBytes) capacity = kMaxMovieBytes;
    void *grown = std::realloc(inst->movieBuffer, static_cast<size_t>(capacity));
    if (!grown) return false;
    inst->movieBuffer = static_cast<unsigned char *>(grown);
    inst->bufferCapacity = static_cast<uint32_t>(capacity);
    return true;
}

bool sameText(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// "true"/"false" as pages write them; -1 for anything else.
int truth(const char *v) {
    for (const char *t : {"true", "yes", "1", "on"})
        if (sameText(v, t)) return 1;
    for (const char *f : {"false", "no", "0", "off"})
        if (sameText(v, f)) return 0;
    return -1;
}

// "#RRGGBB" or "RRGGBB"; -1 for anything else.
int64_t colour(const char *v) {
    if (*v == '#') ++v;
    int64_t rgb = 0;
    int digits = 0;
    for (; *v; ++v, ++digits) {
        int d = std::isdigit(static_cast<unsigned char>(*v)) ? *v - '0'
                : std::isxdigit(static_cast<unsigned char>(*v))
                    ? std::tolower(static_cast<unsigned char>(*v)) - 'a' + 10
                    : -1;
        if (d < 0 || digits >= 6) return -1;
        rgb = rgb * 16 + d;
    }
    return digits == 6 ? rgb : -1;
}

int quality(const char *v) {
    for (const char *low : {"low", "autolow"})
        if (sameText(v, low)) return QUALITY_LOW;
    for (const char *high : {"high", "autohigh", "best", "medium"})
        if (sameText(v, high)) return QUALITY_HIGH;
    return -1;
}

// The attributes of the tag that change how the movie plays; the others are the browser's.
void readAttributes(PlayerInstance *inst, int16_t argc, char *argn[], char *argv[]) {
    if (argc <= 0 || !argn || !argv) return;
    for (int16_t i = 0; i < argc; ++i) {
        const char *name = argn[i], *value = argv[i];
        if (!name || !value) continue;
        if (sameText(name, "loop"))
            inst->loopAttribute = truth(value);
        else if (sameText(name, "play"))
            inst->playAttribute = truth(value);
        else if (sameText(name, "bgcolor"))
            inst->backgroundAttribute = colour(value);
        else if (sameText(name, "quality"))
            inst->qualityAttribute = quality(value);
    }
}

// The engine's messages about the movie (a damaged file, an unknown tag) are the plug-in's to
// report, never the page's output: they go to standard error whatever their level.
void movieMessage(int32_t, const char *text, void *) {
    std::fprintf(stderr, "%s\n", text);
}

// Gives the movie the window: drawing, the blitter and the visible region follow it.
void attachWindow(PlayerInstance *inst, NPP instance) {
    SWP pos{};
    WinQueryWindowPos(inst->hwnd, &pos);
    {
        std::lock_guard lock(inst->engineLock);
        FlashAttachWindow(inst->movie, inst->hwnd);
        // A new surface draws the whole frame at the next tick.
        FlashSetPan(inst->movie, 0, 0);
    }
    inst->attachedWidth = pos.cx;
    inst->attachedHeight = pos.cy;
    inst->visibleRegionKnown = false;
    SetupBlitter(instance);
    WinSetVisibleRegionNotify(inst->hwnd, TRUE);
}

}  // namespace

NPError NPP_New(NPMIMEType, NPP instance, uint16_t mode, int16_t argc, char *argn[], char *argv[],
                NPSavedData *saved) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    debugLog(kPlayerLog, "New\n");
    void *block = NPN_MemAlloc(sizeof(PlayerInstance));
    instance->pdata = block;
    if (!block) return NPERR_OUT_OF_MEMORY_ERROR;
    std::memset(block, 0, sizeof(PlayerInstance));
    auto *inst = new (block) PlayerInstance;
    inst->mode = mode;
    inst->savedData = saved;
    inst->instance = instance;
    readAttributes(inst, argc, argn, argv);
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow *window) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PlayerInstance *inst = recordOf(instance);
    if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
    HWND hwnd = window ? static_cast<HWND>(window->window) : nullptr;
    debugLog(kPlayerLog, "Setwindow\n");
    logWindowPos("SetWindowPos (%d", hwnd);
    if (hwnd == inst->hwnd) {
        // The same window at another size: the movie is drawn again at the new size.
        if (hwnd && inst->movie && inst->playerThreadId != 0) {
            SWP pos{};
            WinQueryWindowPos(hwnd, &pos);
            if (pos.cx != inst->attachedWidth || pos.cy != inst->attachedHeight) {
                inst->window = window;
                inst->windowSized = true;
                attachWindow(inst, instance);
            }
        }
        return NPERR_NO_ERROR;
    }
    inst->window = window;
    if (inst->hwnd) {
        WinSetVisibleRegionNotify(inst->hwnd, FALSE);
        dissociateInstance(inst, inst->hwnd);
    }
    inst->hwnd = hwnd;
    if (!hwnd) {
        // No window for now: nothing is copied until the browser gives one.
        if (inst->movie) {
            std::lock_guard lock(inst->engineLock);
            FlashDisableBlit(inst->movie);
        }
        return NPERR_NO_ERROR;
    }
    associateInstance(inst, hwnd);
    // The movie follows the window at any time: one loaded already draws into the new one, and
    // one whose stream ended before any window came starts playing now.
    if (inst->movie) {
        attachWindow(inst, instance);
        if (inst->playerThreadId == 0) playerStart(inst);
    }
    return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream *stream, NPBool, uint16_t *) {
    PlayerInstance *inst = recordOf(instance);
    debugLog(kPlayerLog, "Newstream\n");
    // One movie per instance: the first stream is it, later ones are read past.
    if (inst && !inst->stream && !inst->streamEnded) inst->stream = stream;
    return NPERR_NO_ERROR;
}

int32_t NPP_WriteReady(NPP, NPStream *) {
    return kWriteReady;
}

namespace {

// Keeps the bytes of the block that continue the movie. Blocks of another stream, and blocks that
// would leave a gap (one before the first, say), are read past. False when memory ran out.
bool storeBlock(PlayerInstance *inst, NPStream *stream, int32_t offset, int32_t length,
                const unsigned char *bytes) {
    if (stream != inst->stream || inst->streamEnded || offset < 0 ||
        static_cast<uint32_t>(offset) > inst->bytesReceived)
        return true;
    uint32_t at = static_cast<uint32_t>(offset);
    uint32_t end = at + static_cast<uint32_t>(length);
    if (end < at) end = UINT32_MAX;
    bool lengthKnown = inst->bytesReceived >= kLengthFieldEnd;
    // Until the header's length field is in, at most that much; then up to the declared length.
    uint32_t limit = lengthKnown ? streamLimit(inst) : kLengthFieldEnd;
    while (true) {
        uint32_t stop = end < limit ? end : limit;
        if (stop > inst->bytesReceived) {
            if (!reserve(inst, stop)) return false;
            std::memcpy(inst->movieBuffer + at, bytes + (at - static_cast<uint32_t>(offset)),
                        stop - at);
            inst->bytesReceived = stop;
        }
        at = stop;
        if (lengthKnown || inst->bytesReceived < kLengthFieldEnd) return true;
        // The length field has just come in: the rest of the block goes up to the declared length.
        const unsigned char *h = inst->movieBuffer;
        inst->fileLength =
            uint32_t{h[4]} | uint32_t{h[5]} << 8 | uint32_t{h[6]} << 16 | uint32_t{h[7]} << 24;
        debugLog(kPlayerLog, "filesize %d\n", static_cast<int32_t>(inst->fileLength));
        lengthKnown = true;
        limit = streamLimit(inst);
    }
}

}  // namespace

int32_t NPP_Write(NPP instance, NPStream *stream, int32_t offset, int32_t length, void *data) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PlayerInstance *inst = recordOf(instance);
    if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
    if (length <= 0 || !data) return length < 0 ? 0 : length;
    if (!storeBlock(inst, stream, offset, length, static_cast<const unsigned char *>(data)))
        return -1;
    debugLog(kPlayerLog, "Write %d\n", length);
    return length;
}

NPError NPP_DestroyStream(NPP instance, NPStream *stream, NPReason) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PlayerInstance *inst = recordOf(instance);
    if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
    if (stream != inst->stream || inst->streamEnded) return NPERR_NO_ERROR;  // not the movie's
    inst->stream = nullptr;
    inst->streamEnded = true;
    if (inst->movieBuffer) {
        FlashCreateOptions options{};
        options.messageHandler = movieMessage;
        inst->movie = FlashCreateEx(inst->movieBuffer, inst->bytesReceived, &options, nullptr);
    }
    if (inst->movie) {
        inst->movieBuffer = nullptr;  // the movie's now
        FlashQueryInfo(inst->movie, &inst->info);
        // Only what the tag asks for changes the engine's own behaviour.
        if (inst->loopAttribute >= 0)
            FlashSetOptions(inst->movie, inst->loopAttribute ? OPT_LOOP : 0);
        if (inst->backgroundAttribute >= 0)
            FlashSetDefaultBackground(inst->movie,
                                      static_cast<uint32_t>(inst->backgroundAttribute));
        if (inst->qualityAttribute >= 0) FlashSetQuality(inst->movie, inst->qualityAttribute);
        FlashAttachSound(inst->movie, "sound.txt");
        FlashSetUrlHandler(inst->movie, getUrlCallback, instance);
        inst->handUrl = [](NPP np, const char *url, const char *target) {
            NPN_GetURL(np, url, target);
        };
        inst->handStatus = [](NPP np, const char *text) { NPN_Status(np, text); };
        inst->audio = AudioOpenStream(pullMovieSound, inst->movie);
        if (!inst->hwnd) {
            // The window comes later (NPP_SetWindow), and with it the player thread.
            debugLog(kPlayerLog, "streamDestroy %d\n", 0);
            return NPERR_NO_ERROR;
        }
        FlashAttachWindow(inst->movie, inst->hwnd);
        SWP pos{};
        WinQueryWindowPos(inst->hwnd, &pos);
        inst->attachedWidth = pos.cx;
        inst->attachedHeight = pos.cy;
        SetupBlitter(instance);
        WinSetVisibleRegionNotify(inst->hwnd, TRUE);
        debugLog(kPlayerLog, "SET TINFO %08X\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(inst)));
        debugLog(kPlayerLog, "FlashHandle %08X\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(inst->movie)));
        playerStart(inst);
    }
    // Not a movie: the instance stays without one; its window is painted, no thread runs.
    debugLog(kPlayerLog, "streamDestroy %d\n", 0);
    return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP instance, NPStream *, const char *) {
    PlayerInstance *inst = recordOf(instance);
    if (inst && inst->hwnd) WinInvalidateRect(inst->hwnd, nullptr, TRUE);
}

void NPP_Print(NPP instance, NPPrint *print) {
    debugLog(kPlayerLog, "print\n");
    if (!instance || !print) return;
    if (print->mode == NP_FULL) {
        print->print.fullPrint.pluginPrinted = 0;
        return;
    }
    auto ps = static_cast<HPS>(print->print.embedPrint.platformPrint);
    MATRIXLF m;
    if (!GpiQueryModelTransformMatrix(ps, 9, &m)) return;
    m.lM31 += print->print.embedPrint.window.x;
    m.lM32 += print->print.embedPrint.window.y;
    GpiSetModelTransformMatrix(ps, 9, &m, TRANSFORM_REPLACE);
}

NPError NPP_Destroy(NPP instance, NPSavedData **save) {
    debugLog(kPlayerLog, "destroy in %d\n", 0);
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PlayerInstance *inst = recordOf(instance);
    debugLog(kPlayerLog, "destroy in %d\n", 1);
    if (inst) {
        if (inst->hwnd) dissociateInstance(inst, inst->hwnd);
        debugLog(kPlayerLog, "destroy in %d\n", 2);
        if (inst->hwnd) WinSetVisibleRegionNotify(inst->hwnd, FALSE);
        if (!inst->savedData) {
            auto *saved = static_cast<NPSavedData *>(NPN_MemAlloc(sizeof(NPSavedData)));
            if (saved) {
                saved->len = 0;
                saved->buf = nullptr;
                debugLog(kPlayerLog, "destroy in %d\n", 3);
                void *block = NPN_MemAlloc(sizeof kSavedBlock);
                if (block) {
                    std::memcpy(block, kSavedBlock, sizeof kSavedBlock);
                    saved->buf = block;
                    saved->len = sizeof kSavedBlock;
                }
            }
            inst->savedData = saved;
        }
        debugLog(kPlayerLog, "destroy in %d\n", 4);
        playerStop(inst);
        debugLog(kPlayerLog, "destroy in %d\n", 5);
        // No pull of the movie's sound runs once the stream is closed.
        AudioCloseStream(inst->audio);
        inst->audio = nullptr;
        FlashDestroy(inst->movie);
        inst->movie = nullptr;
        debugLog(kPlayerLog, "destroy in %d\n", 6);
        std::free(inst->movieBuffer);
        inst->movieBuffer = nullptr;
        if (inst->event) DosCloseEventSem(inst->event);
        debugLog(kPlayerLog, "destroy in %d\n", 7);
        if (save) {
            *save = inst->savedData;
        } else if (inst->savedData) {
            // Nobody takes it: release it rather than lose it.
            NPN_MemFree(inst->savedData->buf);
            NPN_MemFree(inst->savedData);
        }
        debugLog(kPlayerLog, "destroy in %d\n", 8);
        inst->~PlayerInstance();
        NPN_MemFree(inst);
        debugLog(kPlayerLog, "destroy in %d\n", 9);
        instance->pdata = nullptr;
    }
    debugLog(kPlayerLog, "destroy out\n");
    return NPERR_NO_ERROR;
}

void pullMovieSound(int16_t *out, uint32_t frames, uint32_t rate, void *userData) {
    FlashMixAudio(static_cast<FlashHandle>(userData), out, frames, rate);
}

// The engine calls this inside a tick, with the engine lock held: the request waits in the
// instance and the player thread hands it to the browser once the lock is released.
int32_t getUrlCallback(const char *url, const char *target, void *userData) {
    debugLog(kPlayerLog, "GetURL : %s", url);
    debugLog(kPlayerLog, " , %s\n", target);
    PlayerInstance *inst = recordOf(static_cast<NPP>(userData));
    if (!inst || !url) return 0;
    // A movie asking without end within one tick loses the surplus.
    constexpr size_t kMaxUrlsPerCall = 256;
    if (inst->pendingUrls.size() < kMaxUrlsPerCall)
        inst->pendingUrls.emplace_back(url, target ? target : "");
    return 0;
}
