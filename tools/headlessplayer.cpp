/*
 * Reads a movie file into memory, hands the inflated bytes to the engine and plays the result into
 * a frame buffer that the object owns, with no window. load comes first, because the engine calls
 * need the handle it stores; attach then binds the buffer, the sound output, the URL recorder and
 * the clock. After that tick and deliver drive the movie through run, and readRgb converts what
 * the buffer holds. The engine's callbacks get the object's own address as user data, so it has to
 * stay in place while the movie lives.
 */
#include "headlessplayer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect.h"
#include "movieinflate.h"
#include "movielimits.h"

namespace {

// The largest frame the tools draw, in pixels.
constexpr int64_t kMaxFramePixels = 64ll * 1024 * 1024;

}  // namespace

HeadlessPlayer::~HeadlessPlayer() {
    // Runs before the members are destroyed, so the frame buffer and the URL list still exist
    // while the engine takes the movie down.
    FlashDestroy(handle);
}

bool HeadlessPlayer::load(const std::string &path, std::string *error) {
    struct stat st;
    // On Linux fopen opens a folder for reading without complaint and only the read fails, so
    // folders are named here. A failing stat is no error yet: fopen below then fails too and its
    // errno gives the reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error) *error = path + ": is a folder, not a movie file";
        return false;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // ftell answers -1 on failure. This has to be tested before the cast below, which would turn
    // -1 into a huge number and report the file as too large.
    if (size < 0) {
        if (error) *error = path + ": cannot read: " + std::strerror(errno);
        std::fclose(f);
        return false;
    }
    if (static_cast<uint64_t>(size) > kMaxToolFileBytes) {
        if (error) *error = path + ": too large to be a movie (" + std::to_string(size) + " bytes)";
        std::fclose(f);
        return false;
    }
    std::vector<uint8_t> file(static_cast<size_t>(size));
    // An empty file skips the read and goes on with no bytes; inflateMovie then answers NotAMovie
    // for it.
    size_t got = size > 0 ? std::fread(file.data(), 1, file.size(), f) : 0;
    // Taken before fclose, after which the stream may no longer be asked.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError || got != static_cast<size_t>(size)) {
        if (error) *error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    // Compressed movies are inflated here, as a player does before it hands the bytes over.
    InflatedMovie inflated = inflateMovie(std::move(file));
    if (inflated.status == InflateStatus::Failed) {
        if (error) *error = path + ": " + inflated.reason;
        return false;
    }
    if (inflated.status == InflateStatus::NotAMovie) {
        if (error) *error = path + ": not a movie (SWF) that can be read";
        return false;
    }
    if (inflated.status == InflateStatus::Partial)
        std::fprintf(stderr, "%s: %s; playing what inflated\n", path.c_str(),
                     inflated.reason.c_str());
    // FlashCreate takes over a malloc'd buffer; at least one byte so that malloc(0) never
    // counts as a failure.
    const size_t length = inflated.bytes.size();
    auto *buffer = static_cast<unsigned char *>(std::malloc(length > 0 ? length : 1));
    if (!buffer) {
        if (error) *error = path + ": out of memory";
        return false;
    }
    if (length) std::memcpy(buffer, inflated.bytes.data(), length);
    // The message handler is passed at creation, so setMessageHandler has to be called before load
    // to have an effect here.
    FlashCreateOptions options{nullptr, messageHandler, messageUserData};
    handle = FlashCreateEx(buffer, static_cast<uint32_t>(length), &options, nullptr);
    // Without a handle the buffer still belongs to this function and is freed here; with one it is
    // the engine's and is not touched again.
    if (!handle) {
        std::free(buffer);
        if (error) *error = path + ": not a movie (SWF) that can be read";
        return false;
    }
    // The size methods below answer from this copy and do not ask the engine again.
    FlashQueryInfo(handle, &info);
    return true;
}

void HeadlessPlayer::present(int32_t quality, uint32_t background, bool loop) {
    FlashSetQuality(handle, quality);
    FlashSetDefaultBackground(handle, background);
    FlashSetOptions(handle, loop ? OPT_LOOP : 0);
}

// Each digit moves the earlier ones up four bits, so "FF8000" gives 0xFF8000; six digits fill 24
// bits and cannot overflow. rgb is written only on success, so a caller's default survives bad
// text.
bool parseBackgroundColour(const std::string &text, uint32_t &rgb) {
    if (text.size() != 6) return false;
    uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    rgb = value;
    return true;
}

namespace {
// A pixel is 20 twips and the division drops the remainder: 11000 twips give 550 pixels. 19 twips,
// zero and negative sizes all end up as 1.
int pixelsOf(int32_t twips) {
    int64_t p = twips / 20;
    if (p < 1) p = 1;
    if (p > limits::kMaxCanvasSide) p = limits::kMaxCanvasSide;
    return static_cast<int>(p);
}
}  // namespace

// Gives 0 when the engine has no timeline to report; tick then leaves the clock where it is.
int32_t HeadlessPlayer::framePeriod() const {
    TimelineInfo timeline{};
    return FlashInspectTimeline(handle, &timeline) ? timeline.framePeriod : 0;
}

int HeadlessPlayer::movieWidthPixels() const {
    return pixelsOf(info.width);
}
int HeadlessPlayer::movieHeightPixels() const {
    return pixelsOf(info.height);
}

// Unlike the pixel sizes above this is not bounded, so a tiny stage of 19 by 19 twips reads "0x0".
std::string HeadlessPlayer::declaredStage() const {
    return std::to_string(info.width / 20) + "x" + std::to_string(info.height / 20);
}

bool HeadlessPlayer::attach(int w, int h, int depth, std::string *error,
                            const std::string &windowName) {
    int pixelBytes;
    switch (depth) {
        case 8:
            format = FLASH_FORMAT_PALETTE332;
            pixelBytes = 1;
            break;
        case 16:
            format = FLASH_FORMAT_RGB565;
            pixelBytes = 2;
            break;
        // Both depths share one layout of four bytes a pixel; readRgb drops the fourth.
        case 24:
        case 32:
            format = FLASH_FORMAT_RGBX;
            pixelBytes = 4;
            break;
        default:
            if (error) *error = "the memory screen cannot have depth " + std::to_string(depth);
            return false;
    }
    // Widened before multiplying, because 65536 by 65536 would overflow an int. The largest square
    // that passes is 8192 by 8192.
    if (w < 0 || h < 0 || int64_t{w} * h > kMaxFramePixels) {
        if (error)
            *error = "cannot make " + (windowName.empty() ? "a window of " + std::to_string(w) +
                                                                "x" + std::to_string(h)
                                                          : windowName);
        return false;
    }
    width = w;
    height = h;
    rowBytes = w * pixelBytes;
    // Sized before its address is handed over below: resizing the vector later could move the
    // pixels away from where the engine draws.
    frame.assign(static_cast<size_t>(rowBytes) * h, 0);
    // A frame the engine cannot draw into (a side beyond the largest canvas) stays black.
    FlashBuffer buffer{frame.data(), w, h, rowBytes, format};
    FlashSetBuffer(handle, &buffer);
    attached = true;
    FlashAttachSound(handle, "sound.txt");
    FlashSetUrlHandler(handle, &HeadlessPlayer::recordUrl, this);
    FlashSetClock(handle, &HeadlessPlayer::playClock, this);
    return true;
}

// Both texts are copied, so they need not outlive the call, and a null one is stored as an empty
// string, since std::string cannot be built from null.
int32_t HeadlessPlayer::recordUrl(const char *url, const char *target, void *self) {
    static_cast<HeadlessPlayer *>(self)->urls.emplace_back(url ? url : "", target ? target : "");
    return 0;
}

int32_t HeadlessPlayer::run(uint8_t flags, HostInput *input) {
    return FlashRun(handle, flags, input, &wakeUp);
}

void HeadlessPlayer::setTraceHandler(FlashTraceHandler handler, void *userData) {
    FlashSetTraceHandler(handle, handler, userData);
}

// Events delivered between two ticks all see the same time, as deliver does not move the clock.
uint32_t HeadlessPlayer::playClock(void *self) {
    return static_cast<HeadlessPlayer *>(self)->clockMs;
}

// The clock moves on after the run, so the first tick plays at time 0; with a period of 83 ms the
// next ones see 83 and 166.
int32_t HeadlessPlayer::tick() {
    int32_t result = run(RUN_ADVANCE, nullptr);
    clockMs += static_cast<uint32_t>(framePeriod());
    return result;
}

// With the pointer last at (10, 10), a press at (50, 60) runs a move and then the press, adding
// two entries; a release at the same spot adds one. Before the first event no position is known,
// so anything but a move gets a move ahead of it, even at (0, 0).
void HeadlessPlayer::deliver(const ScriptedEvent &event, std::vector<DeliveredEvent> &delivered) {
    bool moved = !pointerKnown || pointerX != event.x || pointerY != event.y;
    if (event.message != HOST_MOUSEMOVE && moved) {
        HostInput move{HOST_MOUSEMOVE, event.x, event.y};
        DeliveredEvent d{HOST_MOUSEMOVE, event.x, event.y, 0, true};
        d.result = run(RUN_EVENT, &move);
        delivered.push_back(d);
    }
    pointerKnown = true;
    pointerX = event.x;
    pointerY = event.y;
    HostInput input{event.message, event.x, event.y};
    DeliveredEvent d{event.message, event.x, event.y, 0, false};
    d.result = run(RUN_EVENT, &input);
    delivered.push_back(d);
}

// The swap leaves the recorder's list empty, so no request is returned twice.
std::vector<std::pair<std::string, std::string>> HeadlessPlayer::takeUrls() {
    std::vector<std::pair<std::string, std::string>> out;
    out.swap(urls);
    return out;
}

int HeadlessPlayer::blitCount() const {
    return static_cast<int>(FlashInspectFramesShown(handle));
}

// Before attach there is no frame, and rgb is left as it was. The output has no padding: each row
// takes exactly width * 3 bytes.
bool HeadlessPlayer::readRgb(std::vector<uint8_t> &rgb) const {
    if (!attached) return false;
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    uint8_t *out = rgb.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = frame.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x, out += 3) {
            if (format == FLASH_FORMAT_PALETTE332) {
                // The 3-3-2 cell, each field spread over 0..255.
                const unsigned cell = row[x];
                out[0] = static_cast<uint8_t>((cell >> 5) * 255 / 7);
                out[1] = static_cast<uint8_t>(((cell >> 3) & 3) * 255 / 3);
                out[2] = static_cast<uint8_t>((cell & 7) * 255 / 7);
            } else if (format == FLASH_FORMAT_RGB565) {
                // Widened by bit replication, so that 0 stays 0 and the maximum becomes 255.
                const unsigned word = row[2 * x] | row[2 * x + 1] << 8;
                // The low byte comes first in memory: bytes 00 F8 make the word 0xF800, whose red
                // field is 31 and widens to 248 | 7 = 255. A green of 32 becomes 128 | 2 = 130.
                const unsigned r = word >> 11, g = (word >> 5) & 63, b = word & 31;
                out[0] = static_cast<uint8_t>(r << 3 | r >> 2);
                out[1] = static_cast<uint8_t>(g << 2 | g >> 4);
                out[2] = static_cast<uint8_t>(b << 3 | b >> 2);
            } else {
                out[0] = row[4 * x];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x + 2];
            }
        }
    }
    return true;
}
