// HeadlessPlayer: one movie loaded from a file and played into a frame buffer of its own, by the
// same FlashRun calls a player makes. Shared by swfinfo --timeline and swfrender.
#ifndef SWF_TOOLS_HEADLESSPLAYER_H
#define SWF_TOOLS_HEADLESSPLAYER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "eventscript.h"
#include "flash.h"

// One event as delivered, with FlashRun's answer.
struct DeliveredEvent {
    int32_t message = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t result = 0;
    bool synthesized = false;  // a move the player sent before a press or release
};

class HeadlessPlayer {
  public:
    HeadlessPlayer() = default;
    ~HeadlessPlayer();
    HeadlessPlayer(const HeadlessPlayer &) = delete;
    HeadlessPlayer &operator=(const HeadlessPlayer &) = delete;

    // Where the engine's messages go from load on (null: where the engine prints them).
    void setMessageHandler(FlashMessageHandler handler, void *userData) {
        messageHandler = handler;
        messageUserData = userData;
    }
    // Reads the file and creates the movie. False with a one-line reason naming the file.
    bool load(const std::string &path, std::string *error);
    // How the loaded movie is shown: the drawing quality, the stage colour (0xRRGGBB) used when
    // the movie sets none, and whether it starts again after its last frame.
    void present(int32_t quality, uint32_t background, bool loop);
    const MovieInfo &getInfo() const { return info; }
    // For the inspection functions (inspect.h).
    FlashHandle getHandle() const { return handle; }
    // The movie's own size in whole pixels (at least 1 by 1, at most the largest canvas).
    int movieWidthPixels() const;
    // Milliseconds per frame, as the movie plays.
    int32_t framePeriod() const;
    int movieHeightPixels() const;
    // The stage size the file declares, in pixels, as "WxH", before any bound.
    std::string declaredStage() const;

    // Binds a frame buffer of the given size and depth in bits (8: the 3-3-2 palette, 16, 24 or
    // 32) and a sound output; installs the URL recorder. False with a reason for another depth
    // or a frame too large; such a frame is named by windowName when one is given ("a window
    // for ..."), else by its size.
    bool attach(int width, int height, int depth, std::string *error,
                const std::string &windowName = "");

    // Where the movie's trace output goes (FlashSetTraceHandler).
    void setTraceHandler(FlashTraceHandler handler, void *userData);

    // One timer tick; returns FlashRun's answer.
    int32_t tick();
    // Delivers one scripted event. A host's window system reports the pointer's motion before a
    // press or release at a new place, so a down or up away from the last pointer position is
    // preceded by a move there; both are appended to delivered.
    void deliver(const ScriptedEvent &event, std::vector<DeliveredEvent> &delivered);

    // URL requests made since the last call, as (url, target).
    std::vector<std::pair<std::string, std::string>> takeUrls();

    // Frames shown so far.
    int blitCount() const;
    // The frame's pixels as 8-bit RGB, row by row.
    bool readRgb(std::vector<uint8_t> &rgb) const;
    int getWidth() const { return width; }
    int getHeight() const { return height; }

  private:
    static int32_t recordUrl(const char *url, const char *target, void *self);
    static uint32_t playClock(void *self);
    int32_t run(uint8_t flags, HostInput *input);

    FlashHandle handle = nullptr;
    FlashMessageHandler messageHandler = nullptr;
    void *messageUserData = nullptr;
    bool attached = false;
    std::vector<uint8_t> frame;  // the bound buffer
    int32_t format = 0;          // its FLASH_FORMAT_...
    int32_t rowBytes = 0;
    MovieInfo info{};
    int width = 0;
    int height = 0;
    bool pointerKnown = false;
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    uint32_t wakeUp = 0;
    // The movie's clock: one frame period on per tick, however long the tick took, so that what
    // the tools write does not depend on the machine's speed (a soundtrack's pace reads it).
    uint32_t clockMs = 0;
    std::vector<std::pair<std::string, std::string>> urls;
};

// The stage colour the tools show when a movie sets none: white.
constexpr uint32_t kToolBackground = 0xFFFFFF;

// Reads RRGGBB (exactly six hexadecimal digits) into 0xRRGGBB; false for anything else.
bool parseBackgroundColour(const std::string &text, uint32_t &rgb);

// The largest file the tools read into memory.
constexpr uint64_t kMaxToolFileBytes = 512ull * 1024 * 1024;

#endif
