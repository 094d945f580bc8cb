// The record of one plug-in instance, shared by the browser's window thread (plug-in functions,
// window procedure, blitter setup) and the instance's player thread, and the one-slot request the
// window thread hands to the player thread.
#ifndef SWF_PLUGIN_PLAYERINSTANCE_H
#define SWF_PLUGIN_PLAYERINSTANCE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio.h"
#include "bsedos.h"
#include "dive.h"
#include "flash.h"
#include "flashwindow.h"
#include "npapi.h"
#include "pmwin.h"

// Request kinds.
enum : uint8_t {
    REQ_PAN_VERTICAL = 0,
    REQ_PAN_HORIZONTAL = 1,
    REQ_ZOOM = 2,
    REQ_QUIT = 3,
    REQ_PLAY = 4,
    REQ_PAUSE = 5,
    REQ_REWIND = 6,
    REQ_WINDOW_MESSAGE = 7,
    REQ_TOGGLE_PLAY = 8,      // play a paused or stopped movie, pause a playing one
    REQ_STEP = 9,             // param1: +1 the next frame, -1 the one before; the movie pauses
    REQ_RESET_VIEW = 10,      // zoom 1, no scroll
    REQ_TOGGLE_LOOP = 11,     // loop after the last frame, or stop there
    REQ_TOGGLE_QUALITY = 12,  // high and low quality
};

struct PlayerRequest {
    uint8_t kind = 0;
    uint32_t message = 0;  // REQ_WINDOW_MESSAGE: the window message
    int32_t param1 = 0;    // pan and zoom: the step; REQ_WINDOW_MESSAGE: the first parameter
    uint32_t param2 = 0;   // REQ_WINDOW_MESSAGE: the second parameter
};

constexpr int kMaxVisibleRects = 50;

struct PlayerInstance {
    NPWindow *window = nullptr;
    uint16_t mode = 0;
    HWND hwnd = nullptr;
    PFNWP oldWindowProc = nullptr;
    NPP instance = nullptr;
    NPStream *stream = nullptr;
    NPSavedData *savedData = nullptr;
    unsigned char *movieBuffer = nullptr;  // malloc'd, as FlashCreate takes it
    uint32_t bytesReceived = 0;
    uint32_t fileLength = 0;
    FlashHandle movie = nullptr;
    MovieInfo info{};
    TID playerThreadId = 0;
    SETUP_BLITTER blitterSetup{};
    HEV event = 0;
    uint32_t visibleRectCount = 0;
    RECTL visibleRects[kMaxVisibleRects]{};
    PlayerRequest request;

    // Beyond the record proper: what keeps its two threads apart.
    // Guards request, the queue, requestPending and acceptingRequests. The event is posted with a
    // request waiting and reset when the player thread takes the last one, both under this lock,
    // so a request is read whole. `request` is the slot the window thread writes; behind it, a
    // queue keeps the requests the player thread has not taken yet, so a button release that
    // follows its press within a tick is not lost. Consecutive pointer moves share one entry
    // (only the latest position matters), as do consecutive repaints, pans of one direction and
    // zoom steps of one sign (they add up). A full queue makes room by dropping its oldest
    // pointer move or repaint; presses, releases, keys and commands are never dropped for a
    // later request (only a new one finding the queue full of them is).
    std::mutex requestLock;
    bool requestPending = false;
    // Requests are taken only while the player thread runs: one made while the movie is still
    // loading, or after the thread ended, is dropped rather than acted on later.
    bool acceptingRequests = false;
    static constexpr int kRequestQueue = 64;
    PlayerRequest queued[kRequestQueue]{};
    int queuedFirst = 0;
    int queuedCount = 0;
    // Held by the player thread around every engine call and by the window thread around every
    // change of the blitter setup or the blit switch: a frame is never copied with rectangles
    // half rewritten, and the blit-enable flag is never written under a running tick. Recursive,
    // because a browser may answer a call the engine makes (a URL request) by sending the window
    // a message on the same thread.
    std::recursive_mutex engineLock;
    // The clock the player thread reads, fixed before it starts.
    HAB clock = nullptr;
    // Capacity of movieBuffer; grows with the bytes received (see the stream code).
    uint32_t bufferCapacity = 0;
    // The movie's stream has ended: later streams are read past.
    bool streamEnded = false;
    // visibleRects holds a visible region queried from the window (before the first, the window
    // counts as fully visible).
    bool visibleRegionKnown = false;
    // The blitter's copy of visibleRects, moved to the window's origin once per setup.
    RECTL blitRects[kMaxVisibleRects]{};
    // The movie's stream on the process's audio output while it plays: the output's thread pulls
    // the movie's sound through it, without the engine lock (the engine's mixing call needs
    // none). Closed before the movie is destroyed.
    HAUDIO audio = nullptr;
    // URL requests the movie made inside a tick, handed to the browser once the tick is over and
    // the engine lock released: a browser may serve them on its window thread and wait, and that
    // thread takes the engine lock for the blitter setup. Player thread only.
    std::vector<std::pair<std::string, std::string>> pendingUrls;
    // What the tag's attributes ask (-1: the attribute is absent, the engine's own behaviour):
    // loop after the last frame, start playing, the stage colour when the movie sets none
    // (0xRRGGBB), the drawing quality.
    int loopAttribute = -1;
    int playAttribute = -1;
    int64_t backgroundAttribute = -1;
    int qualityAttribute = -1;
    // The size of the window the movie draws into, as it was when it was attached.
    LONG attachedWidth = 0;
    LONG attachedHeight = 0;
    // The browser resized the window after the movie was attached: the picture is drawn and
    // copied at the window's size, no longer the stage's.
    bool windowSized = false;
    // Hands one of them to the browser (the plug-in's call of the browser's GetURL).
    void (*handUrl)(NPP instance, const char *url, const char *target) = nullptr;
    // Tells the browser, as a status line, where the movie is ("frame 3 of 24", with ", paused"
    // when it does not play); called by the player thread outside the engine lock.
    void (*handStatus)(NPP instance, const char *text) = nullptr;
};

#endif
