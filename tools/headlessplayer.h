// HeadlessPlayer: one movie loaded from a file and played on the memory back end, by the same
// FlashRun calls a player makes. Shared by swfinfo --timeline and swfrender.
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

    // Reads the file and creates the movie. False with a one-line reason naming the file.
    bool load(const std::string &path, std::string *error);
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

    // Makes a memory-screen window of the given size and depth and attaches it and a sound
    // output; installs the URL recorder. False with a reason when the screen cannot be had; a
    // window that cannot be made is named by windowName when one is given ("a window for ..."),
    // else by its size.
    bool attach(int width, int height, int depth, std::string *error,
                const std::string &windowName = "");
    void enableBlit() { FlashEnableBlit(handle); }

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

    int blitCount() const;
    // The window's pixels as 8-bit RGB, row by row.
    bool readRgb(std::vector<uint8_t> &rgb) const;
    int getWidth() const { return width; }
    int getHeight() const { return height; }

  private:
    static int32_t recordUrl(const char *url, const char *target, void *self);
    int32_t run(uint8_t flags, HostInput *input);

    FlashHandle handle = nullptr;
    HWND window = nullptr;
    MovieInfo info{};
    int width = 0;
    int height = 0;
    bool pointerKnown = false;
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    uint32_t wakeUp = 0;
    std::vector<std::pair<std::string, std::string>> urls;
};

// The largest file the tools read into memory.
constexpr uint64_t kMaxToolFileBytes = 512ull * 1024 * 1024;

#endif
