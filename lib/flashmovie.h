// FlashMovie: what a FlashHandle points at. Tools and tests include this to look inside a loaded
// movie; hosts use flash.h only.
#ifndef SWF_FLASHMOVIE_H
#define SWF_FLASHMOVIE_H

#include <memory>

#include "flash.h"
#include "graphic.h"
#include "moviebudget.h"
#include "script.h"
#include "sound.h"
#include "soundstream.h"

struct FlashMovie {
    // The movie's limits and counters: first, so that it outlives the reader, the timelines and
    // the surface that spend it.
    explicit FlashMovie(const MovieLimits &limits = MovieLimits{}) : budget(limits) {}

    MovieBudget budget;
    std::unique_ptr<ScriptParser> movie;
    int32_t framePeriod = 0;  // milliseconds per frame
    StreamTimer streamTimer;  // the main timeline's frames, while its soundtrack plays
    std::unique_ptr<GraphicSurface> device;
    std::unique_ptr<SoundOutput> mixer;
    // The attached window's clock, which times the ticks when the host set none; null without
    // a window.
    FlashClock windowClock = nullptr;
    void *windowClockData = nullptr;
    bool bufferBound = false;  // device draws into a host's buffer (FlashSetBuffer)

    // The host's callbacks and settings of the window-free core (flash.h).
    FlashMessageHandler messageHandler = nullptr;
    void *messageUserData = nullptr;
    FlashTraceHandler traceHandler = nullptr;
    void *traceUserData = nullptr;
    FlashClock clock = nullptr;
    void *clockUserData = nullptr;
    int32_t quality = QUALITY_LOW;
    bool qualitySet = false;  // the host chose a quality: the movie may toggle it
    bool defaultBackgroundSet = false;
    uint32_t defaultBackground = 0;  // 0xRRGGBB

    // The script machine's clock: milliseconds of movie time, one frame period a tick, so that
    // timers and getTimer run the same in every host and every run.
    uint32_t scriptClock = 0;
    // The pointer as the host last reported it, in window pixels.
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    bool pointerDown = false;
    // What a new device takes over from the one before: the stage colour the movie set (it sets
    // it once, not on every frame).
    struct Handover {
        bool stageSet = false;
        Color stage;
    };
    // Drops the device, the window's clock and the buffer's binding.
    Handover releaseDevice();
    // Makes device the movie's, spending its budget, fitted to the stage, with the stage colour
    // handed over, else the host's.
    void bindDevice(std::unique_ptr<GraphicSurface> newDevice, const Handover &handover);
};

#endif
