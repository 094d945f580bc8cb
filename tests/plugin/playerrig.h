// A player thread on a movie in a memory-screen window, run on the manual clock: every wait of the
// thread is recorded and a script acts between them, on the player thread, so a test reads back
// exactly what the loop and the engine did at each step.
#ifndef SWF_TESTS_PLAYERRIG_H
#define SWF_TESTS_PLAYERRIG_H

#include <functional>
#include <string>
#include <vector>

#include "bsedos.h"
#include "memscreen.h"
#include "playerinstance.h"
#include "playerthread.h"
#include "swfwriter.h"

namespace swftest {

// One frame per entry: each frame's actions ask for URL "frame:N" (N from 0), so the URL handler
// sees every frame the engine plays. A red square at (x, y) pixels, squareSide wide, is placed in
// frame 0 and moved to the same place in every frame, so every frame is drawn again.
Bytes framedMovie(int frames, uint16_t rate = 12 << 8, int32_t squareX = 40, int32_t squareY = 40,
                  int32_t widthPx = 100, int32_t heightPx = 100, int32_t squareSide = 20);

class PlayerRig {
  public:
    struct Wait {
        ULONG timeout;
        ULONG clock;  // when the wait began
    };
    struct Url {
        std::string url;
        ULONG clock;  // when the engine asked
    };

    // Loads the movie into a window of the given size on the manual clock, started at `start`.
    PlayerRig(const Bytes &movie, int windowWidth, int windowHeight, ULONG start = 1000);
    ~PlayerRig();

    bool loaded() const { return inst.movie != nullptr; }
    // Starts the thread and waits until it has ended (the script must end it, with quit; after
    // maxWaits waits the rig sends quit itself and the test fails).
    void run(int maxWaits = 5000);

    // Script, called on the player thread before each of its waits with the wait's index (0 for the
    // first); it may post requests and move the clock.
    std::function<void(int)> onWait;
    // Milliseconds each URL request (one a frame) moves the clock on: the time a tick takes.
    ULONG tickCost = 0;
    // Called on the player thread, inside the tick, when frame N asks for its URL.
    std::function<void(int)> onFrame;

    void post(uint8_t kind, int32_t param1 = 0, uint32_t message = 0, uint32_t param2 = 0);
    // The frames played so far, by their URL requests.
    std::vector<int> frames() const;
    int lastFrame() const;
    // The window's pixel colour (0xRRGGBB) at (x, y) from the top-left.
    uint32_t pixel(int x, int y) const;
    // Left and top of the first pixel of the given colour, scanning rows from the top; -1, -1 if
    // none.
    std::pair<int, int> find(uint32_t rgb) const;

    PlayerInstance inst;
    HWND window = nullptr;
    std::vector<Wait> waits;
    std::vector<Url> urls;
    bool hitLimit = false;

  private:
    static void hook(HEV event, ULONG timeout, void *data);
    static int32_t onUrl(const char *url, const char *target, void *data);
    int maxWaits = 0;
};

}  // namespace swftest

#endif
