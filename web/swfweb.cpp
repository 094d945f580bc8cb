// The engine's face towards the page script: one movie per WebAssembly instance, driven by the
// script through the plain C functions below. The script owns the timing (animation frames), the
// canvas and the sound device; this side keeps the frame buffer, inflates compressed files and
// queues what the movie says (URL requests, trace lines, messages) for the script to collect
// after each call, so that nothing calls back into the script while the engine runs.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "flash.h"
#include "inspect.h"
#include "movieinflate.h"

namespace {

// The largest canvas the page may ask for, per side, in device pixels: a buffer this size is
// 64 MB, far above any box on a page.
constexpr int32_t kMaxViewSide = 4096;
// Notes kept while the script does not collect them; a movie tracing in a tight loop must not
// fill the instance's memory.
constexpr size_t kMaxNotes = 1000;
// The longest note kept, in bytes; longer ones are cut.
constexpr size_t kMaxNoteBytes = 4096;

struct WebMovie {
    FlashHandle handle = nullptr;
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t now = 0;
    std::deque<std::string> notes;
    size_t droppedNotes = 0;
    std::string current;  // the note last handed out; valid until the next take
    std::vector<int16_t> mix;
};

// Why the last open failed, for the script to show.
std::string lastError;

void addNote(WebMovie *m, char kind, const char *text, const char *extra = nullptr) {
    if (m->notes.size() >= kMaxNotes) {
        ++m->droppedNotes;
        return;
    }
    std::string note(1, kind);
    note += text ? text : "";
    if (extra) {
        note += '\t';
        note += extra;
    }
    if (note.size() > kMaxNoteBytes) note.resize(kMaxNoteBytes);
    m->notes.push_back(std::move(note));
}

void onMessage(int32_t level, const char *text, void *user) {
    char kind = level == FLASH_MSG_ERROR ? 'e' : level == FLASH_MSG_WARNING ? 'w' : 'i';
    addNote(static_cast<WebMovie *>(user), kind, text);
}

void onTrace(const char *text, void *user) {
    addNote(static_cast<WebMovie *>(user), 't', text);
}

int32_t onUrl(const char *url, const char *target, void *user) {
    addNote(static_cast<WebMovie *>(user), 'u', url, target ? target : "");
    return 0;
}

uint32_t clockOf(void *user) {
    return static_cast<WebMovie *>(user)->now;
}

// The buffer is RGBX; the canvas takes RGBA, so the fourth byte is made opaque.
void makeOpaque(WebMovie *m) {
    for (uint32_t &p : m->pixels) p |= 0xFF000000u;
}

}  // namespace

extern "C" {

// Takes over data (from malloc) whatever the outcome. NULL with the reason in swf_error().
EMSCRIPTEN_KEEPALIVE WebMovie *swf_open(uint8_t *data, uint32_t length) {
    lastError.clear();
    if (!data || length == 0) {
        std::free(data);
        lastError = "the file is empty";
        return nullptr;
    }
    auto *m = new WebMovie;
    unsigned char *buffer = data;
    size_t size = length;
    // An uncompressed movie is handed over as it is; a compressed one is inflated first.
    if (length >= 3 && (data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' && data[2] == 'S') {
        std::vector<uint8_t> file(data, data + length);
        std::free(data);
        InflatedMovie inflated = inflateMovie(std::move(file));
        if (inflated.status == InflateStatus::Failed) {
            lastError = inflated.reason;
            delete m;
            return nullptr;
        }
        if (inflated.status == InflateStatus::Partial) addNote(m, 'w', inflated.reason.c_str());
        size = inflated.bytes.size();
        buffer = static_cast<unsigned char *>(std::malloc(size));
        if (!buffer) {
            delete m;
            lastError = "out of memory";
            return nullptr;
        }
        std::memcpy(buffer, inflated.bytes.data(), size);
    }
    FlashCreateOptions options{};
    options.messageHandler = onMessage;
    options.messageUserData = m;
    FlashStatus status{};
    m->handle = FlashCreateEx(buffer, static_cast<uint32_t>(size), &options, &status);
    if (!m->handle) {
        std::free(buffer);
        lastError = status.message[0] ? status.message : "not a movie that can be read";
        delete m;
        return nullptr;
    }
    FlashSetTraceHandler(m->handle, onTrace, m);
    FlashSetUrlHandler(m->handle, onUrl, m);
    FlashSetClock(m->handle, clockOf, m);
    FlashAttachSound(m->handle, "web");
    return m;
}

EMSCRIPTEN_KEEPALIVE const char *swf_error() {
    return lastError.c_str();
}

// out: stage width and height in pixels (at least 1), frame rate, frame count, version, and the
// milliseconds between frames as the movie plays.
EMSCRIPTEN_KEEPALIVE int32_t swf_info(WebMovie *m, int32_t *out) {
    if (!m || !out) return 0;
    MovieInfo info{};
    FlashQueryInfo(m->handle, &info);
    TimelineInfo timeline{};
    FlashInspectTimeline(m->handle, &timeline);
    out[0] = info.width / 20 > 0 ? info.width / 20 : 1;
    out[1] = info.height / 20 > 0 ? info.height / 20 : 1;
    out[2] = info.frameRate;
    out[3] = info.frameCount;
    out[4] = info.version;
    out[5] = timeline.framePeriod > 0 ? timeline.framePeriod : 1000;
    return 1;
}

// out: current frame, next frame, playing.
EMSCRIPTEN_KEEPALIVE int32_t swf_state(WebMovie *m, int32_t *out) {
    if (!m || !out) return 0;
    TimelineInfo timeline{};
    FlashInspectTimeline(m->handle, &timeline);
    out[0] = timeline.currentFrame;
    out[1] = timeline.nextFrame;
    out[2] = timeline.playing;
    return 1;
}

// Makes the frame buffer width by height pixels (RGBA bytes in memory) and binds it; answers
// its address, or 0 when the size cannot be had.
EMSCRIPTEN_KEEPALIVE uint8_t *swf_set_view(WebMovie *m, int32_t width, int32_t height) {
    if (!m || width < 1 || height < 1 || width > kMaxViewSide || height > kMaxViewSide)
        return nullptr;
    FlashSetBuffer(m->handle, nullptr);
    m->pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    m->width = width;
    m->height = height;
    FlashBuffer buffer{m->pixels.data(), width, height, width * 4, FLASH_FORMAT_RGBX};
    if (!FlashSetBuffer(m->handle, &buffer)) {
        m->pixels = {};
        return nullptr;
    }
    return reinterpret_cast<uint8_t *>(m->pixels.data());
}

// loop 0/1; quality QUALITY_LOW or QUALITY_HIGH; background 0xRRGGBB, or -1 for the engine's.
EMSCRIPTEN_KEEPALIVE void swf_options(WebMovie *m, int32_t loop, int32_t quality,
                                      int32_t background) {
    if (!m) return;
    FlashSetOptions(m->handle, loop ? OPT_LOOP : 0);
    FlashSetQuality(m->handle, quality);
    if (background >= 0) FlashSetDefaultBackground(m->handle, static_cast<uint32_t>(background));
}

// One timer tick at the given time (milliseconds); FlashRun's answer.
EMSCRIPTEN_KEEPALIVE int32_t swf_tick(WebMovie *m, uint32_t now) {
    if (!m) return 0;
    m->now = now;
    uint32_t wakeUp = 0;
    int32_t result = FlashRun(m->handle, RUN_ADVANCE, nullptr, &wakeUp);
    makeOpaque(m);
    return result;
}

// A pointer or key event (HOST_... message); FlashRun's answer.
EMSCRIPTEN_KEEPALIVE int32_t swf_event(WebMovie *m, int32_t message, int32_t x, int32_t y,
                                       uint32_t now) {
    if (!m) return 0;
    m->now = now;
    HostInput input{message, x, y};
    uint32_t wakeUp = 0;
    int32_t result = FlashRun(m->handle, RUN_EVENT, &input, &wakeUp);
    makeOpaque(m);
    return result;
}

// RUN_PLAY, RUN_PAUSE, RUN_REWIND or RUN_STEP.
EMSCRIPTEN_KEEPALIVE int32_t swf_command(WebMovie *m, int32_t command) {
    if (!m) return 0;
    uint32_t wakeUp = 0;
    return FlashRun(m->handle, static_cast<uint8_t>(command & RUN_COMMAND_MASK), nullptr, &wakeUp);
}

// Shows frame and stops there (FlashGotoFrame), drawn now.
EMSCRIPTEN_KEEPALIVE int32_t swf_goto(WebMovie *m, int32_t frame) {
    if (!m || !FlashGotoFrame(m->handle, frame)) return 0;
    FlashDraw(m->handle);
    makeOpaque(m);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int32_t swf_draw(WebMovie *m) {
    if (!m) return 0;
    int32_t drawn = FlashDraw(m->handle);
    makeOpaque(m);
    return drawn;
}

// Mixes frames of sound at rate into left and right (floats, -1..1); the sounds still playing.
EMSCRIPTEN_KEEPALIVE int32_t swf_mix(WebMovie *m, float *left, float *right, uint32_t frames,
                                     uint32_t rate) {
    if (!m || !left || !right) return 0;
    m->mix.resize(static_cast<size_t>(frames) * 2);
    int32_t playing = FlashMixAudio(m->handle, m->mix.data(), frames, rate);
    for (uint32_t i = 0; i < frames; ++i) {
        left[i] = static_cast<float>(m->mix[2 * i]) / 32768.0f;
        right[i] = static_cast<float>(m->mix[2 * i + 1]) / 32768.0f;
    }
    return playing;
}

// The next thing the movie said, as a kind letter and its text: 'u' URL request (URL, a tab,
// the target), 't' trace line, 'e' / 'w' / 'i' a message; NULL when there is none. Valid until
// the next call.
EMSCRIPTEN_KEEPALIVE const char *swf_take_note(WebMovie *m) {
    if (!m) return nullptr;
    if (m->droppedNotes > 0 && m->notes.size() < kMaxNotes) {
        std::string dropped = std::to_string(m->droppedNotes) + " messages were dropped";
        m->droppedNotes = 0;
        addNote(m, 'w', dropped.c_str());
    }
    if (m->notes.empty()) return nullptr;
    m->current = std::move(m->notes.front());
    m->notes.pop_front();
    return m->current.c_str();
}

EMSCRIPTEN_KEEPALIVE void swf_close(WebMovie *m) {
    if (!m) return;
    FlashDestroy(m->handle);
    delete m;
}

EMSCRIPTEN_KEEPALIVE void *swf_malloc(uint32_t size) {
    return std::malloc(size ? size : 1);
}

EMSCRIPTEN_KEEPALIVE void swf_free(void *p) {
    std::free(p);
}
}
