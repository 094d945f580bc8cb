// A browser as far as the plug-in sees one: loads libnpswf.so with the kernel's module calls,
// exchanges the function tables, creates instances, gives them windows of the memory screen and
// streams movies into them. It knows only the plug-in interface and the platform stand-in.
#ifndef SWF_TESTS_BROWSERHOST_H
#define SWF_TESTS_BROWSERHOST_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bsedos.h"
#include "memscreen.h"
#include "npapi.h"
#include "pmwin.h"
#include "swfwriter.h"

namespace swftest {

// A movie of `frames` frames at `rate` frames a second, `w` x `h` pixels, white, with a square of
// colour (r, g, b) at (10, 10) 20 pixels wide; each frame asks for URL "frame:N".
Bytes colouredMovie(int frames, int rate, int w, int h, uint8_t r, uint8_t g, uint8_t b);

class BrowserHost {
  public:
    struct UrlRequest {
        NPP instance;
        std::string url;
        std::string target;
        std::thread::id thread;
    };

    // Loads the library; the trace goes to a fresh folder of its own.
    BrowserHost();
    ~BrowserHost();
    bool loaded() const { return module != 0; }

    // The library's entry points.
    NP_GetEntryPointsFunc getEntryPoints = nullptr;
    NP_InitializeFunc initialize = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    NP_GetMIMEDescriptionFunc mimeDescription = nullptr;
    NP_GetValueFunc getValue = nullptr;
    unsigned long (*initTerm)(unsigned long, unsigned long) = nullptr;
    HMODULE module = 0;

    // Hands over the tables (both at full size); true when both calls answered 0.
    bool start();
    NPNetscapeFuncs browserFuncs{};
    NPPluginFuncs pluginFuncs{};

    // An instance in the given mode.
    NPP newInstance(uint16_t mode = NP_EMBED, NPSavedData *saved = nullptr);
    // An embedded instance with the tag's attributes (name, value).
    NPP newInstance(const std::vector<std::pair<std::string, std::string>> &attributes);
    NPError setWindow(NPP instance, HWND window);
    // NPP_NewStream, the blocks (sizes; the last size repeats), NPP_DestroyStream.
    void stream(NPP instance, const Bytes &file, std::vector<int32_t> blocks = {16384},
                NPStream *stream = nullptr);
    NPError destroy(NPP instance, NPSavedData **save = nullptr);

    // The trace so far, and its lines.
    std::string trace() const;
    // Waits (up to five seconds) until pred holds; false if it never did.
    static bool waitFor(const std::function<bool()> &pred);
    // Dispatches every message waiting in the queue; true if WM_QUIT was among them.
    bool pump();

    std::vector<UrlRequest> urls() const;
    // Called on every URL request, on the thread that made it, before it is recorded.
    static void setUrlHook(std::function<void(NPP)> hook);
    int liveBlocks() const;
    std::string traceDir;

  private:
    static NPError onGetURL(NPP instance, const char *url, const char *target);
    static void *onMemAlloc(uint32_t size);
    static void onMemFree(void *block);
    std::vector<std::unique_ptr<NPP_t>> instances;
    std::vector<std::unique_ptr<NPWindow>> windows;
    std::vector<std::unique_ptr<NPStream>> streams;
};

}  // namespace swftest

#endif
