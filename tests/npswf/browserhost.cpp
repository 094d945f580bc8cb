/*
 * Plays the browser's side of the plug-in interface so tests can drive the plug-in module
 * in-process. Constructing a host loads the module and looks up its exports, and start() must then
 * succeed before instances are made, given windows and fed streams through the plug-in's function
 * table. Calls coming back from the plug-in land in static callbacks, which log URL requests and
 * track memory blocks in state shared by the whole process. That state and the trace environment
 * variables are reset by each new host, so hosts should live one after another.
 */
#include "browserhost.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace swftest {

namespace {

// Guards the three variables below. They sit at file level because the callbacks are plain
// function pointers that receive no host object, and plug-in threads may call them while a test
// reads.
std::mutex hostMutex;
std::vector<BrowserHost::UrlRequest> requests;
std::set<void *> blocks;
std::function<void(NPP)> urlHook;

}  // namespace

Bytes colouredMovie(int frames, int rate, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    MovieHeader header;
    header.xmax = w * 20;
    header.ymax = h * 20;
    header.rate = static_cast<uint16_t>(rate << 8);
    header.frames = static_cast<uint16_t>(frames);
    std::vector<Bytes> tags = {setBackgroundColor(255, 255, 255),
                               defineRectShape(1, 0, 0, 400, 400, r, g, b)};
    for (int f = 0; f < frames; ++f) {
        tags.push_back(placeObject2(1, f == 0 ? 1 : -1, 200, 200, f != 0));
        tags.push_back(doAction(actionGetURL("frame:" + std::to_string(f), "")));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

BrowserHost::BrowserHost() {
    namespace fs = std::filesystem;
    static int serial = 0;
    // The process id separates test processes running side by side, and the serial separates
    // successive hosts within one process.
    traceDir = (fs::temp_directory_path() /
                ("swf-npswf-" + std::to_string(getpid()) + "-" + std::to_string(serial++)))
                   .string();
    fs::remove_all(traceDir);
    fs::create_directories(traceDir);
    // Set before the module is loaded, so that the variables are already in place when its code
    // first runs.
    setenv("SWF_PLAYER_TRACE", "on", 1);
    setenv("SWF_PLAYER_TRACE_DIR", traceDir.c_str(), 1);
    {
        std::lock_guard lock(hostMutex);
        requests.clear();
        blocks.clear();
    }
    MemScreenReset();
    char why[256] = "";
    if (DosLoadModule(why, sizeof why, SWF_NPSWF_PATH, &module) != NO_ERROR) {
        module = 0;
        return;
    }
    // The pointer stays null when a name is not found, which is why the destructor tests shutdown
    // before calling it.
    auto get = [&](const char *name) {
        void *p = nullptr;
        DosQueryProcAddr(module, 0, name, &p);
        return p;
    };
    getEntryPoints = reinterpret_cast<NP_GetEntryPointsFunc>(get("NP_GetEntryPoints"));
    initialize = reinterpret_cast<NP_InitializeFunc>(get("NP_Initialize"));
    shutdown = reinterpret_cast<NP_ShutdownFunc>(get("NP_Shutdown"));
    mimeDescription = reinterpret_cast<NP_GetMIMEDescriptionFunc>(get("NP_GetMIMEDescription"));
    getValue = reinterpret_cast<NP_GetValueFunc>(get("NP_GetValue"));
    initTerm =
        reinterpret_cast<unsigned long (*)(unsigned long, unsigned long)>(get("_DLL_InitTerm"));

    browserFuncs.size = sizeof browserFuncs;
    browserFuncs.version = NP_VERSION_MAJOR << 8 | NP_VERSION_MINOR;
    browserFuncs.geturl = onGetURL;
    browserFuncs.memalloc = onMemAlloc;
    browserFuncs.memfree = onMemFree;
    pluginFuncs.size = sizeof pluginFuncs;
}

BrowserHost::~BrowserHost() {
    // Instances still holding plug-in data go first, while the module's code is loaded and before
    // its shutdown.
    for (auto &i : instances)
        if (i->pdata) destroy(i.get());
    if (module) {
        if (shutdown) shutdown();
        DosFreeModule(module);
    }
    MemScreenReset();
    unsetenv("SWF_PLAYER_TRACE_DIR");
    setenv("SWF_PLAYER_TRACE", "off", 1);
    std::filesystem::remove_all(traceDir);
}

bool BrowserHost::start() {
    return getEntryPoints(&pluginFuncs) == NPERR_NO_ERROR &&
           initialize(&browserFuncs) == NPERR_NO_ERROR;
}

NPP BrowserHost::newInstance(uint16_t mode, NPSavedData *saved) {
    // Held by pointer so that an NPP keeps its address when the vector grows; a refused instance
    // stays in the list too.
    instances.push_back(std::make_unique<NPP_t>());
    NPP np = instances.back().get();
    char mime[] = "application/x-shockwave-flash";
    if (pluginFuncs.newp(mime, np, mode, 0, nullptr, nullptr, saved) != NPERR_NO_ERROR)
        return nullptr;
    return np;
}

NPP BrowserHost::newInstance(const std::vector<std::pair<std::string, std::string>> &attributes) {
    instances.push_back(std::make_unique<NPP_t>());
    NPP np = instances.back().get();
    std::vector<std::string> texts;
    for (const auto &[n, v] : attributes) {
        texts.push_back(n);
        texts.push_back(v);
    }
    // Pointers are taken only once texts is complete, since growing it could move the strings and
    // leave earlier pointers dangling.
    std::vector<char *> names, values;
    for (size_t i = 0; i < texts.size(); i += 2) {
        names.push_back(texts[i].data());
        values.push_back(texts[i + 1].data());
    }
    char mime[] = "application/x-shockwave-flash";
    if (pluginFuncs.newp(mime, np, NP_EMBED, static_cast<int16_t>(names.size()), names.data(),
                         values.data(), nullptr) != NPERR_NO_ERROR)
        return nullptr;
    return np;
}

NPError BrowserHost::setWindow(NPP instance, HWND window) {
    // The host keeps the structure until it is itself destroyed, so the pointer handed over
    // outlives this call.
    windows.push_back(std::make_unique<NPWindow>());
    NPWindow *w = windows.back().get();
    w->window = window;
    SWP pos{};
    WinQueryWindowPos(window, &pos);
    w->x = pos.x;
    w->y = pos.y;
    w->width = static_cast<uint32_t>(pos.cx);
    w->height = static_cast<uint32_t>(pos.cy);
    w->type = NPWindowTypeWindow;
    return pluginFuncs.setwindow(instance, w);
}

void BrowserHost::stream(NPP instance, const Bytes &file, std::vector<int32_t> sizes, NPStream *s) {
    if (!s) {
        streams.push_back(std::make_unique<NPStream>());
        s = streams.back().get();
        s->url = "http://example.org/movie.swf";
        s->end = static_cast<uint32_t>(file.size());
    }
    char mime[] = "application/x-shockwave-flash";
    uint16_t type = NP_NORMAL;
    pluginFuncs.newstream(instance, mime, s, 0, &type);
    size_t at = 0;
    size_t i = 0;
    while (at < file.size()) {
        // The last size repeats until the file ends: sizes {1, 10} cut 25 bytes into 1, 10, 10 and
        // 4. The list must not be empty, and its last entry must not be zero or the loop would
        // never advance.
        int32_t n = sizes[std::min(i++, sizes.size() - 1)];
        n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), file.size() - at));
        // Each write gets a fresh copy that is gone after the call, so the plug-in has to copy
        // what it wants to keep.
        std::vector<uint8_t> block(file.begin() + static_cast<long>(at),
                                   file.begin() + static_cast<long>(at) + n);
        pluginFuncs.write(instance, s, static_cast<int32_t>(at), n, block.data());
        at += static_cast<size_t>(n);
    }
    pluginFuncs.destroystream(instance, s, NPRES_DONE);
}

NPError BrowserHost::destroy(NPP instance, NPSavedData **save) {
    // Without a save argument the saved data is released here, buffer first because its pointer
    // lives in the outer block. Otherwise it passes to the caller.
    NPSavedData *local = nullptr;
    NPError rc = pluginFuncs.destroy(instance, save ? save : &local);
    if (local) {
        onMemFree(local->buf);
        onMemFree(local);
    }
    return rc;
}

std::string BrowserHost::trace() const {
    std::ifstream in(traceDir + "/player.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool BrowserHost::waitFor(const std::function<bool()> &pred) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the clock, so one that came true during the last sleep still
    // counts.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool BrowserHost::pump() {
    QMSG m;
    bool quit = false;
    while (WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.msg == WM_QUIT)
            quit = true;
        else
            WinDispatchMsg(nullptr, &m);
    }
    return quit;
}

std::vector<BrowserHost::UrlRequest> BrowserHost::urls() const {
    std::lock_guard lock(hostMutex);
    return requests;
}

int BrowserHost::liveBlocks() const {
    std::lock_guard lock(hostMutex);
    return static_cast<int>(blocks.size());
}

void BrowserHost::setUrlHook(std::function<void(NPP)> hook) {
    std::lock_guard lock(hostMutex);
    urlHook = std::move(hook);
}

NPError BrowserHost::onGetURL(NPP instance, const char *url, const char *target) {
    // The hook runs on a copy with the mutex released, so it can call urls() or destroy the
    // instance, whose memory callbacks take the same mutex. The request is recorded after the hook
    // returns, so seeing it in urls() means the hook has finished.
    std::function<void(NPP)> hook;
    {
        std::lock_guard lock(hostMutex);
        hook = urlHook;
    }
    if (hook) hook(instance);
    std::lock_guard lock(hostMutex);
    requests.push_back(
        {instance, url ? url : "", target ? target : "", std::this_thread::get_id()});
    return NPERR_NO_ERROR;
}

void *BrowserHost::onMemAlloc(uint32_t size) {
    void *p = std::malloc(size);
    std::lock_guard lock(hostMutex);
    if (p) blocks.insert(p);
    return p;
}

void BrowserHost::onMemFree(void *block) {
    if (!block) return;
    {
        std::lock_guard lock(hostMutex);
        // Forgotten before it is freed: afterwards another thread could be given the same address,
        // and a late erase would drop that live block from the count.
        blocks.erase(block);
    }
    std::free(block);
}

}  // namespace swftest
