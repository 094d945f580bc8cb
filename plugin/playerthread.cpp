#include "playerthread.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "debuglog.h"
#include "inspect.h"

const unsigned kPlayerStackBytes = SWF_PLAYER_STACK_BYTES;

namespace {

// The URL requests the last call made go to the browser, outside the engine lock.
void handOverUrls(PlayerInstance *inst) {
    if (inst->pendingUrls.empty() || !inst->handUrl) return;
    std::vector<std::pair<std::string, std::string>> urls;
    urls.swap(inst->pendingUrls);
    for (const auto &[url, target] : urls)
        inst->handUrl(inst->instance, url.c_str(), target.c_str());
}

// The engine is called with the engine lock held, so that the window thread's blitter changes
// fall between ticks and events, never inside one.
int32_t run(PlayerInstance *inst, uint8_t flags, HostInput *input, uint32_t *wakeUp) {
    int32_t result;
    {
        std::lock_guard lock(inst->engineLock);
        result = FlashRun(inst->movie, flags, input, wakeUp);
    }
    handOverUrls(inst);
    return result;
}

// Takes the oldest waiting request, if any, under the slot's lock; the event is reset only when
// none is left, so the next wait returns at once for the rest, and a request posted later stays
// posted for the next pass.
bool takeRequest(PlayerInstance *inst, PlayerRequest *request) {
    std::lock_guard lock(inst->requestLock);
    bool pending = inst->queuedCount > 0;
    if (pending) {
        *request = inst->queued[inst->queuedFirst];
        inst->queuedFirst = (inst->queuedFirst + 1) % PlayerInstance::kRequestQueue;
        --inst->queuedCount;
    }
    inst->requestPending = inst->queuedCount > 0;
    if (!inst->requestPending) {
        ULONG posts;
        DosResetEventSem(inst->event, &posts);
    }
    return pending;
}

bool isPointerMove(const PlayerRequest &r) {
    return r.kind == REQ_WINDOW_MESSAGE && r.message == HOST_MOUSEMOVE;
}

bool isRepaint(const PlayerRequest &r) {
    return r.kind == REQ_WINDOW_MESSAGE && r.message == HOST_PAINT;
}

// A request a later one of the same kind may stand for: only its latest one counts.
bool isReplaceable(const PlayerRequest &r) {
    return isPointerMove(r) || isRepaint(r);
}

// Folds `later` into `earlier` when doing both comes to doing one: the latest pointer position
// or repaint, or the sum of two pans of one direction or two zoom steps of one sign (zoom is held
// to its range step by step, which steps of one sign cannot tell from their sum).
bool merge(PlayerRequest &earlier, const PlayerRequest &later) {
    if (isReplaceable(later) && earlier.kind == later.kind && earlier.message == later.message) {
        earlier = later;
        return true;
    }
    bool pan = later.kind == REQ_PAN_HORIZONTAL || later.kind == REQ_PAN_VERTICAL;
    bool zoom = later.kind == REQ_ZOOM && (earlier.param1 < 0) == (later.param1 < 0);
    if (earlier.kind != later.kind || !(pan || zoom)) return false;
    int64_t sum = int64_t{earlier.param1} + later.param1;
    if (sum < -(int64_t{1} << 30) || sum > (int64_t{1} << 30)) return false;
    earlier.param1 = static_cast<int32_t>(sum);
    return true;
}

// Where the movie stands, told to the browser when it stops or starts playing, and while it
// plays at most this often.
constexpr uint32_t kStatusPeriod = 250;

struct Standing {
    int32_t frame = -1;
    int32_t frames = 0;
    int32_t playing = -1;
    uint32_t toldAt = 0;
};

TimelineInfo timeline(PlayerInstance *inst) {
    TimelineInfo t{};
    std::lock_guard lock(inst->engineLock);
    FlashInspectTimeline(inst->movie, &t);
    return t;
}

void tellStanding(PlayerInstance *inst, Standing &told, uint32_t now) {
    if (!inst->handStatus) return;
    TimelineInfo t = timeline(inst);
    bool changed = t.currentFrame != told.frame || t.frameCount != told.frames;
    if (t.playing == told.playing && (!changed || now - told.toldAt < kStatusPeriod)) return;
    told.frame = t.currentFrame;
    told.frames = t.frameCount;
    told.playing = t.playing;
    told.toldAt = now;
    char text[64];
    std::snprintf(text, sizeof text, "frame %d of %d%s", static_cast<int>(t.currentFrame) + 1,
                  static_cast<int>(t.frameCount), t.playing ? "" : ", paused");
    inst->handStatus(inst->instance, text);
}

// Plays the frame the timeline stands before and pauses there, ready for the one after it (a
// pause leaves the timeline before its current frame again: a step counts it as played).
void playOneFrame(PlayerInstance *inst, uint32_t *wakeUp) {
    run(inst, RUN_PLAY | RUN_ADVANCE, nullptr, wakeUp);
    run(inst, RUN_PAUSE, nullptr, wakeUp);
    run(inst, RUN_STEP, nullptr, wakeUp);
}

// One frame on, shown, and the movie paused there.
void showNextFrameAndPause(PlayerInstance *inst, uint32_t *wakeUp) {
    TimelineInfo t = timeline(inst);
    if (!t.playing && t.nextFrame == t.currentFrame) run(inst, RUN_STEP, nullptr, wakeUp);
    playOneFrame(inst, wakeUp);
}

constexpr int32_t kMinWait = 20;

// A scroll position moved by a step and held within the zoomed stage: at zoom factor f the
// picture is f times as large as the stage fitted in the window, and the view may move by what of
// it lies beyond the window, (f - 1) / f of the fitted picture (nothing at zoom 1).
int32_t panned(int32_t at, int64_t step, int32_t zoom, int64_t extent) {
    int64_t limit = zoom > 1 && extent > 0 ? extent * (zoom - 1) / zoom : 0;
    int64_t v = int64_t{at} + step;
    return static_cast<int32_t>(v < 0 ? 0 : v > limit ? limit : v);
}

// The stage as the window shows it at zoom 1, in pixels: the movie's size scaled to fit the
// window it was attached to (the movie's own size when that is not known).
std::pair<int64_t, int64_t> fittedStage(const PlayerInstance *inst) {
    int64_t w = inst->info.width / 20, h = inst->info.height / 20;
    int64_t ww = inst->attachedWidth, wh = inst->attachedHeight;
    if (w <= 0 || h <= 0 || ww <= 0 || wh <= 0) return {w, h};
    // min(ww / w, wh / h) applied to both sides
    if (ww * h <= wh * w) return {ww, h * ww / w};
    return {w * wh / h, wh};
}
constexpr int32_t kMinZoom = 1;
constexpr int32_t kMaxZoom = 5;

}  // namespace

void playerThread(void *arg) {
    auto *inst = static_cast<PlayerInstance *>(arg);
    HAB clock = inst->clock;
    int32_t zoomFactor = 1;
    int32_t panX = 0;
    int32_t panY = 0;
    int32_t timeout = 0;
    bool looping = inst->loopAttribute == 1;
    Standing told;
    uint32_t wakeUp = WinGetCurrentTime(clock);
    run(inst, RUN_ADVANCE, nullptr, &wakeUp);
    // A tag saying play="false": the first frame shows and the movie waits there.
    if (inst->playAttribute == 0) run(inst, RUN_PAUSE, nullptr, &wakeUp);
    tellStanding(inst, told, WinGetCurrentTime(clock));

    // The engine's answer (call me on the timer, or idle) does not change the wait: an idle
    // movie is asked again on the same frame schedule as a playing one instead of at once, so the
    // engine sees the same calls without a processor spinning on a paused movie.
    for (;;) {
        if (timeout <= 0) timeout = kMinWait;
        APIRET rc = DosWaitEventSem(inst->event, static_cast<ULONG>(timeout));
        if (rc == ERROR_TIMEOUT) {
            run(inst, RUN_ADVANCE, nullptr, &wakeUp);
        } else if (rc == NO_ERROR) {
            PlayerRequest req;
            if (takeRequest(inst, &req)) {
                debugLog(kPlayerLog, "Event %d\n", req.kind);
                switch (req.kind) {
                    case REQ_PAN_VERTICAL: {
                        debugLog(kPlayerLog, "UP/DOWN %d\n", req.param1);
                        panY = panned(panY, req.param1, zoomFactor, fittedStage(inst).second);
                        std::lock_guard lock(inst->engineLock);
                        FlashSetPan(inst->movie, panX, panY);
                        break;
                    }
                    case REQ_PAN_HORIZONTAL: {
                        debugLog(kPlayerLog, "LEFT/RIGHT %d\n", req.param1);
                        panX = panned(panX, req.param1, zoomFactor, fittedStage(inst).first);
                        std::lock_guard lock(inst->engineLock);
                        FlashSetPan(inst->movie, panX, panY);
                        break;
                    }
                    case REQ_ZOOM: {
                        debugLog(kPlayerLog, "%s\n", "ZOOM");
                        // One step per request, held to the factors the engine takes.
                        int64_t z = int64_t{zoomFactor} + req.param1;
                        zoomFactor = static_cast<int32_t>(z < kMinZoom   ? kMinZoom
                                                          : z > kMaxZoom ? kMaxZoom
                                                                         : z);
                        // Zoomed out, the scroll comes back within the smaller stage.
                        auto [w, h] = fittedStage(inst);
                        panX = panned(panX, 0, zoomFactor, w);
                        panY = panned(panY, 0, zoomFactor, h);
                        std::lock_guard lock(inst->engineLock);
                        FlashSetZoom(inst->movie, zoomFactor);
                        FlashSetPan(inst->movie, panX, panY);
                        break;
                    }
                    case REQ_QUIT: {
                        debugLog(kPlayerLog, "%s\n", "QUIT");
                        {
                            // _endthread does not come back: the lock is let go first.
                            std::lock_guard lock(inst->requestLock);
                            inst->acceptingRequests = false;
                            inst->queuedCount = 0;
                            inst->requestPending = false;
                        }
                        _endthread();
                        return;
                    }
                    case REQ_PLAY:
                        debugLog(kPlayerLog, "%s\n", "PLAY");
                        run(inst, RUN_PLAY, nullptr, &wakeUp);
                        break;
                    case REQ_PAUSE:
                        debugLog(kPlayerLog, "%s\n", "PAUSE");
                        run(inst, RUN_PAUSE, nullptr, &wakeUp);
                        break;
                    case REQ_REWIND: {
                        debugLog(kPlayerLog, "%s\n", "REWIND");
                        // A paused movie goes back to its first frame and stays paused there.
                        bool wasPlaying = timeline(inst).playing != 0;
                        run(inst, RUN_REWIND, nullptr, &wakeUp);
                        if (wasPlaying)
                            run(inst, RUN_PLAY, nullptr, &wakeUp);
                        else
                            playOneFrame(inst, &wakeUp);
                        break;
                    }
                    case REQ_TOGGLE_PLAY:
                        debugLog(kPlayerLog, "%s\n", "PLAY/PAUSE");
                        run(inst, timeline(inst).playing ? RUN_PAUSE : RUN_PLAY, nullptr, &wakeUp);
                        break;
                    case REQ_STEP: {
                        debugLog(kPlayerLog, "STEP %d\n", req.param1);
                        if (req.param1 >= 0) {
                            showNextFrameAndPause(inst, &wakeUp);
                            break;
                        }
                        // Back: from the first frame, forward to the one before this one.
                        int32_t now = timeline(inst).currentFrame;
                        int32_t target = now > 0 ? now - 1 : 0;
                        run(inst, RUN_REWIND, nullptr, &wakeUp);
                        playOneFrame(inst, &wakeUp);
                        for (int32_t f = 0; f < target && timeline(inst).currentFrame < target; ++f)
                            showNextFrameAndPause(inst, &wakeUp);
                        break;
                    }
                    case REQ_RESET_VIEW: {
                        debugLog(kPlayerLog, "%s\n", "RESET VIEW");
                        zoomFactor = 1;
                        panX = panY = 0;
                        std::lock_guard lock(inst->engineLock);
                        FlashSetZoom(inst->movie, 1);
                        FlashSetPan(inst->movie, 0, 0);
                        break;
                    }
                    case REQ_TOGGLE_LOOP: {
                        looping = !looping;
                        debugLog(kPlayerLog, "LOOP %d\n", looping ? 1 : 0);
                        std::lock_guard lock(inst->engineLock);
                        FlashSetOptions(inst->movie, looping ? OPT_LOOP : 0);
                        break;
                    }
                    case REQ_TOGGLE_QUALITY: {
                        std::lock_guard lock(inst->engineLock);
                        int32_t q = FlashGetQuality(inst->movie) == QUALITY_HIGH ? QUALITY_LOW
                                                                                 : QUALITY_HIGH;
                        debugLog(kPlayerLog, "QUALITY %d\n", q);
                        FlashSetQuality(inst->movie, q);
                        FlashSetPan(inst->movie, panX, panY);  // drawn again
                        break;
                    }
                    case REQ_WINDOW_MESSAGE: {
                        HostInput input;
                        input.message = static_cast<int32_t>(req.message);
                        if (req.message == HOST_MOUSEMOVE) {
                            auto p = static_cast<uint32_t>(req.param1);
                            input.x = static_cast<int32_t>(p & 0xFFFF);
                            input.y = static_cast<int32_t>(p >> 16);
                            debugLog(kPlayerLog, "Inside ?!%s", "\n");
                        } else {
                            input.x = req.param1;
                            input.y = static_cast<int32_t>(req.param2);
                        }
                        run(inst, RUN_EVENT, &input, &wakeUp);
                        break;
                    }
                    default:
                        break;
                }
            }
        }
        uint32_t now = WinGetCurrentTime(clock);
        tellStanding(inst, told, now);
        timeout = static_cast<int32_t>(wakeUp - now);
    }
}

bool playerStart(PlayerInstance *inst) {
    if (!inst || !inst->movie) return false;
    // Made here, before the thread runs, so that no request (quit included) can be posted to an
    // event that does not exist yet.
    if (inst->event == 0 && DosCreateEventSem(nullptr, &inst->event, 0, FALSE) != NO_ERROR) {
        inst->event = 0;
        return false;
    }
    inst->clock = WinQueryAnchorBlock(inst->hwnd);
    {
        // Whatever was asked while the movie loaded is dropped; from now on requests count.
        std::lock_guard lock(inst->requestLock);
        inst->queuedFirst = 0;
        inst->queuedCount = 0;
        inst->requestPending = false;
        inst->acceptingRequests = true;
        ULONG posts;
        DosResetEventSem(inst->event, &posts);
    }
    int id = _beginthread(playerThread, nullptr, kPlayerStackBytes, inst);
    if (id < 0) {
        std::lock_guard lock(inst->requestLock);
        inst->acceptingRequests = false;
        return false;
    }
    inst->playerThreadId = static_cast<TID>(id);
    return true;
}

void playerPost(PlayerInstance *inst, const PlayerRequest &request) {
    if (!inst) return;
    std::lock_guard lock(inst->requestLock);
    if (!inst->acceptingRequests) return;
    inst->request = request;
    constexpr int kQueue = PlayerInstance::kRequestQueue;
    auto at = [&](int i) -> PlayerRequest & {
        return inst->queued[(inst->queuedFirst + i) % kQueue];
    };
    bool queued = inst->queuedCount > 0 && merge(at(inst->queuedCount - 1), request);
    if (!queued && inst->queuedCount == kQueue) {
        // Full: the oldest pointer move or repaint gives way (a later one stands for it); with
        // none, the new request is dropped.
        int drop = -1;
        for (int i = 0; i < kQueue && drop < 0; ++i)
            if (isReplaceable(at(i))) drop = i;
        if (drop < 0) {
            inst->requestPending = true;
            if (inst->event != 0) DosPostEventSem(inst->event);
            return;
        }
        for (int i = drop; i + 1 < inst->queuedCount; ++i) at(i) = at(i + 1);
        --inst->queuedCount;
    }
    if (!queued) {
        at(inst->queuedCount) = request;
        ++inst->queuedCount;
    }
    inst->requestPending = true;
    if (inst->event != 0) DosPostEventSem(inst->event);
}

void playerStop(PlayerInstance *inst) {
    if (!inst || inst->playerThreadId == 0) return;
    PlayerRequest quit;
    quit.kind = REQ_QUIT;
    playerPost(inst, quit);
    TID id = inst->playerThreadId;
    DosWaitThread(&id, DCWW_WAIT);
}
