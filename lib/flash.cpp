// The engine interface: free functions on the opaque movie handle.
//
// Every function checks its handle first; a null handle does nothing and answers 0 (or null).
// RUN_ADVANCE without an attached, usable device still moves the timeline on but draws nothing;
// RUN_EVENT without one is ignored, since input can only reach characters through the screen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "button.h"
#include "displaylist.h"
#include "flashmovie.h"
#include "message.h"
#include "movielimits.h"
#include "program.h"

// The timeline takes the host's callback and option bits as they are.
static_assert(std::is_same_v<UrlHandler, Program::UrlHandler>);
static_assert(OPT_LOOP == ProgramLoop);
// The host's message callback and levels are the engine's own.
static_assert(std::is_same_v<FlashMessageHandler, message::Handler>);
static_assert(FLASH_MSG_INFO == message::Info && FLASH_MSG_WARNING == message::Warning &&
              FLASH_MSG_ERROR == message::Error);

namespace {

Program *mainProgram(FlashHandle h) {
    return h && h->movie ? h->movie->getMainProgram() : nullptr;
}

GraphicSurface *usableDevice(FlashHandle h) {
    return h->device && h->device->isValid() ? h->device.get() : nullptr;
}

// The host's clock, else the attached window's, else the system's monotonic one.
uint32_t clockNow(FlashHandle h) {
    if (h->clock) return h->clock(h->clockUserData);
    if (h->windowClock) return h->windowClock(h->windowClockData);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// A tick of the main timeline. While its soundtrack plays, the frames keep the soundtrack's
// pace on the clock: a late call plays the frames it missed without drawing them, and the wake-up
// is when the next frame is due. Without a soundtrack, one frame a tick as always.
int32_t advanceInStep(FlashHandle h, Program *program, GraphicSurface *device, SoundOutput *mixer,
                      uint32_t now, uint32_t *wakeUp) {
    SoundStream *stream = program->getStream();
    const int32_t rate = h->movie->getFrameRate();
    if (!mixer || !stream || !stream->isPlaying()) {
        h->streamTimer.reset();
        int32_t result = program->tick(device, mixer);
        if (stream && stream->isPlaying()) {
            h->streamTimer.framesDue(now, rate);
            h->streamTimer.shown(1);
        }
        return result;
    }
    int32_t due = h->streamTimer.framesDue(now, rate);
    int32_t result = 0;
    for (int32_t i = 1; i < due && stream->isPlaying(); ++i) {
        program->tick(device, mixer, false);
        h->streamTimer.shown(1);
    }
    result = program->tick(device, mixer);
    h->streamTimer.shown(1);
    if (wakeUp && stream->isPlaying()) *wakeUp = h->streamTimer.nextFrameAt(rate);
    return result;
}

// For the length of one call on a movie, what the engine says goes to the movie's handler.
class MessageRoute {
  public:
    explicit MessageRoute(FlashHandle h)
        : sink{h ? h->messageHandler : nullptr, h ? h->messageUserData : nullptr}, scope(&sink) {}

  private:
    message::Sink sink;
    message::Scope scope;
};

// The host's record and the budget's hold the same limits under the same names.
template <typename To, typename From>
To copyLimits(const From &from) {
    To to{};
    to.decodedBytes = from.decodedBytes;
    to.spriteNesting = from.spriteNesting;
    to.glyphReadUnitsPerTagByte = from.glyphReadUnitsPerTagByte;
    to.preparedFillBytes = from.preparedFillBytes;
    to.drawsPerFrame = from.drawsPerFrame;
    to.drawWorkCanvasesPerFrame = from.drawWorkCanvasesPerFrame;
    to.minDrawWork = from.minDrawWork;
    to.controlsPerFrame = from.controlsPerFrame;
    to.textDrawRecords = from.textDrawRecords;
    to.renderNesting = from.renderNesting;
    to.jumpChain = from.jumpChain;
    to.loadMemoryBytes = from.loadMemoryBytes;
    return to;
}

ActionMachine *machineOf(FlashHandle h) {
    return h && h->movie ? h->movie->getMachine() : nullptr;
}

// What the script machine reports goes where the host's messages go.
void scriptMessage(int32_t level, const char *text, void *data) {
    FlashHandle h = static_cast<FlashHandle>(data);
    if (h->messageHandler)
        h->messageHandler(level, text, h->messageUserData);
    else
        message::print(level, text);
}

// ToggleQuality: the movie switches between low and high, but only where the host asked for a
// quality; a host that asked nothing keeps the exact picture.
void scriptToggleQuality(void *data) {
    FlashHandle h = static_cast<FlashHandle>(data);
    if (!h->qualitySet) return;
    FlashSetQuality(h, h->quality == QUALITY_LOW ? QUALITY_HIGH : QUALITY_LOW);
}

Color colorOf(uint32_t rgb) {
    Color c;
    c.red = static_cast<int32_t>(rgb >> 16 & 0xFF);
    c.green = static_cast<int32_t>(rgb >> 8 & 0xFF);
    c.blue = static_cast<int32_t>(rgb & 0xFF);
    return c;
}

MovieLimits movieLimits(const FlashLimits &f) {
    return copyLimits<MovieLimits>(f);
}
FlashLimits flashLimits(const MovieLimits &m) {
    return copyLimits<FlashLimits>(m);
}

// Why the bytes are not a movie FlashCreate can read, for a read that failed.
void explainFailure(const unsigned char *data, uint32_t length, FlashStatus &status) {
    char *text = status.message;
    const size_t size = sizeof status.message;
    if (!data || length == 0) {
        status.code = FLASH_ERR_ARGUMENT;
        std::snprintf(text, size, "no movie data");
        return;
    }
    static const char *const kSignatures[] = {"FWS", "CWS", "ZWS"};
    const char *match = nullptr;
    for (const char *sig : kSignatures) {
        if (std::memcmp(data, sig, length < 3 ? length : 3) == 0) match = sig;
    }
    if (!match) {
        status.code = FLASH_ERR_NOT_A_MOVIE;
        std::snprintf(text, size, "not a movie: no SWF signature");
    } else if (length >= 3 && match[0] != 'F') {
        status.code = FLASH_ERR_COMPRESSED;
        std::snprintf(text, size, "a compressed movie (%s): only uncompressed ones (FWS) are read",
                      match);
    } else if (length < 8) {
        status.code = FLASH_ERR_TOO_SHORT;
        std::snprintf(text, size, "too short: %u bytes, a movie's header needs 21",
                      static_cast<unsigned>(length));
    } else {
        const uint32_t declared =
            static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
            static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
        status.code = FLASH_ERR_TOO_SHORT;
        std::snprintf(text, size, "too short: the header declares %u bytes, a movie needs 21",
                      static_cast<unsigned>(declared));
    }
}

FlashHandle createMovie(unsigned char *buffer, uint32_t length, const FlashLimits *limits,
                        FlashMessageHandler handler, void *userData, FlashStatus *status) {
    FlashStatus ignored;
    FlashStatus &st = status ? *status : ignored;
    st.code = FLASH_OK;
    st.message[0] = 0;
    std::unique_ptr<FlashMovie> handle(
        new (std::nothrow) FlashMovie(limits ? movieLimits(*limits) : MovieLimits{}));
    if (!handle) {
        st.code = FLASH_ERR_OUT_OF_MEMORY;
        std::snprintf(st.message, sizeof st.message, "out of memory for a movie");
        return nullptr;
    }
    handle->messageHandler = handler;
    handle->messageUserData = userData;
    MessageRoute route(handle.get());
    handle->budget.setBodyBytes(length);
    handle->movie = std::make_unique<ScriptParser>(handle->budget);
    if (!handle->movie->parseMovie(buffer, length)) {
        explainFailure(buffer, length, st);
        return nullptr;  // the buffer stays the caller's
    }
    int32_t rate = handle->movie->getFrameRate();
    // A rate whose integer part is 0 would divide by zero; such a movie plays at one frame per
    // second and still reports 0 as its rate.
    handle->framePeriod = rate > 0 ? 1000 / rate : 1000;
    if (Program *p = handle->movie->getMainProgram()) p->rewind();
    if (ActionMachine *m = handle->movie->getMachine()) {
        m->setMessageHandler(scriptMessage, handle.get());
        m->setQualityToggle(scriptToggleQuality, handle.get());
    }
    return handle.release();
}

}  // namespace

FlashMovie::Handover FlashMovie::releaseDevice() {
    Handover handover;
    if (device && device->hasMovieBackground()) {
        handover.stageSet = true;
        handover.stage = device->getBackgroundColor();
    }
    device.reset();
    windowClock = nullptr;
    windowClockData = nullptr;
    bufferBound = false;
    return handover;
}

void FlashMovie::bindDevice(std::unique_ptr<GraphicSurface> newDevice, const Handover &handover) {
    MovieInfo info{};
    FlashQueryInfo(this, &info);
    newDevice->useBudget(&budget);
    newDevice->setMovieSize(info.width, info.height);
    newDevice->setHighQuality(quality == QUALITY_HIGH);
    if (handover.stageSet)
        newDevice->setBackgroundColor(handover.stage);
    else if (defaultBackgroundSet)
        newDevice->setDefaultBackground(colorOf(defaultBackground));
    device = std::move(newDevice);
}

extern "C" {

void FlashDefaultLimits(FlashLimits *limits) {
    if (limits) *limits = flashLimits(MovieLimits{});
}

FlashHandle FlashCreate(unsigned char *buffer, uint32_t length) {
    return FlashCreateWithLimits(buffer, length, nullptr);
}

FlashHandle FlashCreateWithLimits(unsigned char *buffer, uint32_t length,
                                  const FlashLimits *limits) {
    return createMovie(buffer, length, limits, nullptr, nullptr, nullptr);
}

FlashLimits *FlashQueryLimits(FlashHandle handle, FlashLimits *limits) {
    if (!handle || !limits) return nullptr;
    *limits = flashLimits(handle->budget.getLimits());
    return limits;
}

void FlashSetPlayLimits(FlashHandle handle, const FlashLimits *limits) {
    if (handle && limits) handle->budget.setPlayLimits(movieLimits(*limits));
}

MovieInfo *FlashQueryInfo(FlashHandle handle, MovieInfo *info) {
    if (!handle || !handle->movie || !info) return nullptr;
    const ScriptParser &m = *handle->movie;
    info->frameRate = m.getFrameRate();
    info->frameCount = m.getFrameCount();
    info->width =
        static_cast<int32_t>(static_cast<int64_t>(m.getFrameRect().xmax) - m.getFrameRect().xmin);
    info->height =
        static_cast<int32_t>(static_cast<int64_t>(m.getFrameRect().ymax) - m.getFrameRect().ymin);
    info->version = m.getVersion();
    return info;
}

void FlashSetUrlHandler(FlashHandle handle, UrlHandler handler, void *userData) {
    if (Program *p = mainProgram(handle)) p->setUrlHandler(handler, userData);
}

void FlashSetOptions(FlashHandle handle, uint32_t options) {
    if (Program *p = mainProgram(handle)) p->setOptions(options);
}

// The movie goes first (its timeline, then its characters, then its buffer), so nothing it
// points at is gone before it; then the screen and the sound output. The sound output is closed
// before all of them, so that no mix reads the samples of a sound that is gone.
void FlashDestroy(FlashHandle handle) {
    if (!handle) return;
    MessageRoute route(handle);
    if (handle->mixer) handle->mixer->close();
    handle->movie.reset();
    handle->device.reset();
    handle->mixer.reset();
    delete handle;
}

// A second call keeps the output there is: an audio thread may be mixing it already.
void FlashAttachSound(FlashHandle handle, const char *name) {
    if (!handle || handle->mixer) return;
    handle->mixer = std::make_unique<SoundOutput>(name);
}

int32_t FlashRun(FlashHandle handle, uint8_t flags, HostInput *input, uint32_t *wakeUp) {
    Program *program = mainProgram(handle);
    if (!program) return 0;
    MessageRoute route(handle);
    int32_t result = 0;
    switch (flags & RUN_COMMAND_MASK) {
        case RUN_PAUSE:
            program->pause();
            result = 0;
            break;
        case RUN_PLAY:
            program->play();
            result = 1;
            break;
        case RUN_REWIND:
            program->rewind();
            result = 0;
            break;
        case RUN_STEP:
            program->step();
            result = 0;
            break;
        default:
            break;
    }
    GraphicSurface *device = usableDevice(handle);
    SoundOutput *mixer = handle->mixer.get();
    if (flags & RUN_ADVANCE) {
        // Taken before the tick, so the time spent drawing comes out of the wait that follows.
        uint32_t now = clockNow(handle);
        if (wakeUp) *wakeUp = now + static_cast<uint32_t>(handle->framePeriod);
        if (ActionMachine *m = machineOf(handle)) m->beginTick(handle->scriptClock, mixer);
        handle->scriptClock += static_cast<uint32_t>(handle->framePeriod);
        result = advanceInStep(handle, program, device, mixer, now, wakeUp);
    }
    if ((flags & RUN_EVENT) && input &&
        (input->message == HOST_KEYDOWN || input->message == HOST_KEYUP)) {
        const bool down = input->message == HOST_KEYDOWN;
        if (ActionMachine *m = machineOf(handle)) {
            MovieBudget::Frame frame(handle->budget);
            m->keyEvent(input->x, input->y, down);
            result = 1;
        }
        // A key press reaches the buttons whose conditions name it.
        if (down) {
            MovieEvent event;
            event.kind = EventKeyDown;
            event.x = Button::keyCondition(input->x, input->y);
            if (event.x && program->processEvent(usableDevice(handle), handle->mixer.get(), &event))
                result = 1;
        }
    }
    if ((flags & RUN_EVENT) && input && device) {
        if (ActionMachine *m = machineOf(handle)) {
            // Window pixels to stage twips, at the view's default scale.
            if (input->message == HOST_MOUSEMOVE)
                handle->pointerX = input->x, handle->pointerY = input->y;
            if (input->message == HOST_BUTTON1DOWN) handle->pointerDown = true;
            if (input->message == HOST_BUTTON1UP) handle->pointerDown = false;
            MovieBudget::Frame frame(handle->budget);
            // A host may pass any position: the twips are held within their range.
            auto twips = [](int32_t pixels) {
                const int64_t t = int64_t{pixels} * 20;
                return static_cast<int32_t>(t < INT32_MIN   ? INT32_MIN
                                            : t > INT32_MAX ? INT32_MAX
                                                            : t);
            };
            m->setMouse(twips(handle->pointerX), twips(handle->pointerY), handle->pointerDown);
        }
        MovieEvent event;
        switch (input->message) {
            case HOST_PAINT:
                event.kind = EventRefresh;
                break;
            case HOST_MOUSEMOVE:
                event.kind = EventMouseMove;
                event.x = input->x;
                event.y = input->y;
                break;
            case HOST_BUTTON1DOWN:
                event.kind = EventButtonDown;
                break;
            case HOST_BUTTON1UP:
                event.kind = EventButtonUp;
                break;
            default:
                event.kind = EventNone;
                break;
        }
        if (program->processEvent(device, mixer, &event)) {
            if (wakeUp) *wakeUp = clockNow(handle);
            result = 1;
        }
    }
    return result;
}

// A taken zoom or pan empties the hit map; the stage is marked for drawing so that the next tick
// shows the new view and buttons react where they are then drawn, also on a paused movie.
void FlashSetZoom(FlashHandle handle, int32_t factor) {
    if (!handle || !handle->device) return;
    handle->device->setZoomFactor(factor);
    Program *program = mainProgram(handle);
    if (program && factor >= 1 && factor <= 5) program->markDirty();
}

void FlashSetPan(FlashHandle handle, int32_t x, int32_t y) {
    if (!handle || !handle->device) return;
    handle->device->setViewOffset(x, y);
    if (Program *program = mainProgram(handle)) program->markDirty();
}

int32_t FlashMixAudio(FlashHandle handle, int16_t *out, uint32_t frames, uint32_t rate) {
    if (!out) return 0;
    if (!handle || !handle->mixer) {
        std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
        return 0;
    }
    return handle->mixer->mix(out, frames, rate);
}

FlashHandle FlashCreateEx(unsigned char *buffer, uint32_t length, const FlashCreateOptions *options,
                          FlashStatus *status) {
    return createMovie(buffer, length, options ? options->limits : nullptr,
                       options ? options->messageHandler : nullptr,
                       options ? options->messageUserData : nullptr, status);
}

void FlashSetMessageHandler(FlashHandle handle, FlashMessageHandler handler, void *userData) {
    if (!handle) return;
    handle->messageHandler = handler;
    handle->messageUserData = userData;
}

void FlashSetTraceHandler(FlashHandle handle, FlashTraceHandler handler, void *userData) {
    if (!handle) return;
    handle->traceHandler = handler;
    handle->traceUserData = userData;
    if (ActionMachine *m = machineOf(handle)) m->setTraceHandler(handler, userData);
}

void FlashSetClock(FlashHandle handle, FlashClock clock, void *userData) {
    if (!handle) return;
    handle->clock = clock;
    handle->clockUserData = userData;
}

int32_t FlashSetBuffer(FlashHandle handle, const FlashBuffer *buffer) {
    if (!handle) return 0;
    if (!buffer) {
        if (handle->bufferBound) handle->releaseDevice();
        return 1;
    }
    PixelFormat format;
    switch (buffer->format) {
        case FLASH_FORMAT_PALETTE332:
            format = PixelFormat::Palette332;
            break;
        case FLASH_FORMAT_RGB565:
            format = PixelFormat::Rgb565;
            break;
        case FLASH_FORMAT_RGBX:
            format = PixelFormat::Rgb4;
            break;
        case FLASH_FORMAT_BGRX:
            format = PixelFormat::Bgr4;
            break;
        default:
            return 0;
    }
    MessageRoute route(handle);
    auto device =
        std::make_unique<GraphicSurface>(static_cast<uint8_t *>(buffer->pixels), buffer->width,
                                         buffer->height, buffer->rowBytes, format);
    if (!device->isValid()) return 0;  // what was bound stays
    const bool replaces = handle->device != nullptr;
    handle->bindDevice(std::move(device), handle->releaseDevice());
    handle->bufferBound = true;
    // A new buffer holds none of the stage yet: the next tick draws it whole.
    if (Program *p = mainProgram(handle); p && replaces) p->markDirty();
    return 1;
}

int32_t FlashDraw(FlashHandle handle) {
    Program *program = mainProgram(handle);
    if (!program || !handle->bufferBound) return 0;
    GraphicSurface *device = usableDevice(handle);
    if (!device) return 0;
    MessageRoute route(handle);
    return program->redraw(device);
}

void FlashSetQuality(FlashHandle handle, int32_t quality) {
    if (!handle || (quality != QUALITY_LOW && quality != QUALITY_HIGH)) return;
    handle->quality = quality;
    handle->qualitySet = true;
    if (handle->device) {
        handle->device->setHighQuality(quality == QUALITY_HIGH);
        // The next tick draws the stage in the new quality, also on a paused movie.
        if (Program *program = mainProgram(handle)) program->markDirty();
    }
}

int32_t FlashGetQuality(FlashHandle handle) {
    return handle ? handle->quality : QUALITY_LOW;
}

void FlashSetDefaultBackground(FlashHandle handle, uint32_t rgb) {
    if (!handle) return;
    handle->defaultBackground = rgb & 0xFFFFFFu;
    handle->defaultBackgroundSet = true;
    if (handle->device) handle->device->setDefaultBackground(colorOf(handle->defaultBackground));
}

int32_t FlashGotoFrame(FlashHandle handle, int32_t frame) {
    Program *program = mainProgram(handle);
    if (!program || frame < 0 || frame >= program->getFrameCount()) return 0;
    program->pause();
    // The buttons of the frame left behind must not answer the pointer any more.
    if (handle->device) handle->device->resetHitMap();
    program->replayTo(frame);
    program->setFrame(frame);
    return 1;
}
}
