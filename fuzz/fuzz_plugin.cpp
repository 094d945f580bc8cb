// The plug-in's instance and stream calls in fuzzed orders and sizes, as a browser might make
// them: the input is a script (its length first, two bytes) and then the file the streams carry.
// Each script step is one call: a new stream (one of two), a block of the file written at a
// fuzzed or its own offset, the end of a stream, a window (one of two, or none), the write-ready
// question, a stream handed as a file, or the instance destroyed and made again.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzharness.h"
#include "memscreen.h"
#include "shell.h"

namespace {

NPError ignoreUrl(NPP, const char *, const char *) {
    return NPERR_NO_ERROR;
}
void *hostAlloc(uint32_t size) {
    return std::malloc(size ? size : 1);
}
void hostFree(void *block) {
    std::free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static NPNetscapeFuncs browser = [] {
        setenv("SWF_PLAYER_TRACE", "off", 1);
        NPNetscapeFuncs b{};
        b.size = sizeof b;
        b.version = NP_VERSION_MAJOR << 8 | NP_VERSION_MINOR;
        b.geturl = ignoreUrl;
        b.memalloc = hostAlloc;
        b.memfree = hostFree;
        return b;
    }();
    setBrowserTable(&browser);
    fuzzharness::Input header(data, size);
    size_t scriptSize = header.u16();
    size_t skip = size < 2 ? size : 2;
    if (scriptSize > size - skip) scriptSize = size - skip;
    fuzzharness::Input script(data + skip, scriptSize);
    const uint8_t *file = data + skip + scriptSize;
    size_t fileSize = size - skip - scriptSize;

    MemScreenReset();
    HWND windows[2] = {MemScreenCreateWindow(64, 48), MemScreenCreateWindow(32, 96)};
    NPWindow npWindows[2]{};
    for (int i = 0; i < 2; ++i) {
        npWindows[i].window = windows[i];
        npWindows[i].width = i ? 32 : 64;
        npWindows[i].height = i ? 96 : 48;
    }
    NPStream streams[2]{};
    NPP_t instance{};
    NPSavedData *saved = nullptr;
    char mime[] = "application/x-shockwave-flash";
    bool live = NPP_New(mime, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr) == NPERR_NO_ERROR;
    // Where each stream's next in-order block starts.
    uint32_t next[2] = {0, 0};
    for (int n = 0; n < 256 && script.left(); ++n) {
        uint8_t op = script.u8();
        int which = (op >> 4) & 1;
        NPStream *stream = &streams[which];
        switch (op & 7) {
            case 0: {
                uint16_t type = 0;
                NPP_NewStream(&instance, mime, stream, 0, &type);
                next[which] = 0;
                break;
            }
            case 1:
            case 2: {
                // A block of the file from where the stream is (op 1) or from a fuzzed place
                // given at a fuzzed offset (op 2).
                uint32_t from = next[which];
                int32_t offset = static_cast<int32_t>(from);
                if ((op & 7) == 2) {
                    from = script.u32() % (static_cast<uint32_t>(fileSize) + 1);
                    offset = static_cast<int32_t>(script.u32());
                    if (op & 0x20) offset = static_cast<int32_t>(from);
                }
                uint32_t length = script.u16();
                if (op & 0x40) length = length << 8 | script.u8();
                if (from > fileSize) from = static_cast<uint32_t>(fileSize);
                if (length > fileSize - from) length = static_cast<uint32_t>(fileSize - from);
                // A copy of exactly the block, so that a read beyond it is caught.
                std::vector<uint8_t> block(file + from, file + from + length);
                int32_t taken = NPP_Write(&instance, stream, offset, static_cast<int32_t>(length),
                                          block.empty() ? nullptr : block.data());
                if (taken > static_cast<int32_t>(length)) __builtin_trap();
                if ((op & 7) == 1) next[which] = from + length;
                break;
            }
            case 3:
                NPP_DestroyStream(&instance, stream, static_cast<NPReason>(script.u8() % 3));
                break;
            case 4: {
                uint8_t w = script.u8() % 3;
                NPP_SetWindow(&instance, w < 2 ? &npWindows[w] : nullptr);
                break;
            }
            case 5:
                if (NPP_WriteReady(&instance, stream) < 0) __builtin_trap();
                // A negative or empty write is answered without reading any data.
                NPP_Write(&instance, stream, 0, -static_cast<int32_t>(script.u8()), nullptr);
                break;
            case 6:
                NPP_StreamAsFile(&instance, stream, "movie.swf");
                break;
            case 7:
                if (live) {
                    NPP_Destroy(&instance, (op & 0x80) ? &saved : nullptr);
                    live = false;
                }
                // A new instance is given the saved data of the last one, as a browser does.
                live = NPP_New(mime, &instance, NP_EMBED, 0, nullptr, nullptr, saved) ==
                       NPERR_NO_ERROR;
                if (live) saved = nullptr;
                break;
        }
    }
    if (live) NPP_Destroy(&instance, nullptr);
    if (saved) {
        std::free(saved->buf);
        std::free(saved);
    }
    for (HWND w : windows)
        if (w) MemScreenDestroyWindow(w);
    setBrowserTable(nullptr);
    return 0;
}
