/*
 * Plays movies through a browser plug-in by taking the browser's part: it supplies the function
 * table, a page window with a child window for each movie, and the movie data as a stream. connect
 * has to come first, then show or showEmpty, then run. A first page and a dropped file both go
 * through placeMovies, which makes the windows and passes each instance to startInstance. Calls
 * from the plug-in find their Instance through ndata. Those that may come from a player thread
 * leave their text under urlLock and post a message, and pageMessage picks it up on the window
 * thread.
 */
#include "browser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "sdlscreen.h"

namespace {

// Messages of the page window.
constexpr ULONG kMsgUrlsWaiting = WM_USER + 1;
constexpr ULONG kMsgOpenDropped = WM_USER + 2;
constexpr ULONG kMsgStatusWaiting = WM_USER + 3;

// URL texts longer than this are cut: a movie's GetURL names a page, not a file's worth of text.
constexpr size_t kMaxUrlText = 64 * 1024;
// URL requests waiting for the window thread; a movie asking faster loses the surplus.
constexpr size_t kMaxPendingUrls = 256;
// How often NPP_WriteReady may answer 0 before the stream is given up.
constexpr int kMaxStreamStalls = 1000;

// Looks at no more than kMaxUrlText bytes of s, so a longer text is cut without being measured to
// its end. Null becomes an empty string, which lets getUrl accept a request without a target.
std::string boundedText(const char *s) {
    return s ? std::string(s, ::strnlen(s, kMaxUrlText)) : "";
}

// The browser functions the plug-in may call but swfplay does not offer.
NPError postUrl(NPP, const char *, const char *, uint32_t, const char *, NPBool) {
    return NPERR_GENERIC_ERROR;
}
NPError requestRead(NPStream *, void *) {
    return NPERR_GENERIC_ERROR;
}
NPError newStream(NPP, NPMIMEType, const char *, NPStream **) {
    return NPERR_GENERIC_ERROR;
}
// Answers -1 and not an NPError, because this call returns a byte count and a negative one means
// failure.
int32_t writeStream(NPP, NPStream *, int32_t, void *) {
    return -1;
}
NPError destroyStream(NPP, NPStream *, NPReason) {
    return NPERR_GENERIC_ERROR;
}
const char *userAgent(NPP) {
    return "swfplay/1.0";
}
// The answer is the number of bytes freed. memAlloc hands out plain malloc blocks, so there is no
// reserve to release.
uint32_t memFlush(uint32_t) {
    return 0;
}
void reloadPlugins(NPBool) {}
void *javaEnv() {
    return nullptr;
}
void *javaPeer(NPP) {
    return nullptr;
}
NPError getUrlNotify(NPP, const char *, const char *, void *) {
    return NPERR_GENERIC_ERROR;
}
NPError postUrlNotify(NPP, const char *, const char *, uint32_t, const char *, NPBool, void *) {
    return NPERR_GENERIC_ERROR;
}
NPError getValue(NPP, NPNVariable, void *) {
    return NPERR_GENERIC_ERROR;
}
NPError setValue(NPP, NPPVariable, void *) {
    return NPERR_GENERIC_ERROR;
}

}  // namespace

// What one movie needs while its plug-in instance lives. npp.ndata and stream.ndata point back
// here, the plug-in is given the addresses of npp, window and stream, and stream.url points into
// movie.path. An Instance must therefore stay at one address, which is why instances holds them by
// unique_ptr.
struct Browser::Instance {
    Browser *browser = nullptr;
    NPP_t npp{};
    NPWindow window{};
    NPStream stream{};
    HWND hwnd = nullptr;
    PageLayout::Place place;  // where on the page, from its top-left corner
    LoadedMovie movie;
    bool created = false;  // NPP_New succeeded: NPP_Destroy is owed
};

// Three movies of 600 x 400 at the default row width: the first two go to x = 8 and x = 616 with
// top 8. The third would end at 1224 + 600 + 8 = 1832, past 1280, so it starts a row at x = 8, top
// = 8 + 400 + 8 = 416. The page becomes 1224 x 824.
PageLayout layoutPage(const std::vector<std::pair<int, int>> &sizes, int rowWidth) {
    PageLayout out;
    if (sizes.size() == 1) {
        out.places.push_back({0, 0});
        out.width = sizes[0].first;
        out.height = sizes[0].second;
        return out;
    }
    int x = kPageMargin, top = kPageMargin, rowHeight = 0;
    out.width = kPageMargin;
    for (auto [w, h] : sizes) {
        // The test against kPageMargin keeps the first movie of a row where it is even when it is
        // wider than rowWidth; without it, such a movie would move down and leave an empty row
        // above.
        if (x > kPageMargin && x + w + kPageMargin > rowWidth) {
            x = kPageMargin;
            top += rowHeight + kPageMargin;
            rowHeight = 0;
        }
        out.places.push_back({x, top});
        x += w + kPageMargin;
        rowHeight = std::max(rowHeight, h);
        // x already includes the margin to the right of the movie, so the widest row gives the
        // page width, margin and all.
        out.width = std::max(out.width, x);
    }
    out.height = top + rowHeight + kPageMargin;
    return out;
}

Browser::Browser(PluginLibrary &plugin, UrlOpener &urls) : plugin(plugin), urls(urls) {}

Browser::~Browser() {
    closeAll();
}

// Clears the table first, so an entry not set below is null for the plug-in. The table is a member
// and not a local because the plug-in gets its address and may go on using it after this call.
bool Browser::connect(std::string &error) {
    table = NPNetscapeFuncs{};
    table.size = sizeof(NPNetscapeFuncs);
    table.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    table.geturl = getUrl;
    table.posturl = postUrl;
    table.requestread = requestRead;
    table.newstream = newStream;
    table.write = writeStream;
    table.destroystream = destroyStream;
    table.status = statusLine;
    table.uagent = userAgent;
    table.memalloc = memAlloc;
    table.memfree = memFree;
    table.memflush = memFlush;
    table.reloadplugins = reloadPlugins;
    table.getJavaEnv = javaEnv;
    table.getJavaPeer = javaPeer;
    table.geturlnotify = getUrlNotify;
    table.posturlnotify = postUrlNotify;
    table.getvalue = getValue;
    table.setvalue = setValue;
    // The rectangle is ignored and the whole movie window is marked for painting. The next two
    // entries, forceredraw included, do the same.
    table.invalidaterect = [](NPP npp, NPRect *) {
        auto *inst = npp ? static_cast<Instance *>(npp->ndata) : nullptr;
        if (inst && inst->hwnd) WinInvalidateRect(inst->hwnd, nullptr, TRUE);
    };
    table.invalidateregion = [](NPP npp, void *) {
        auto *inst = npp ? static_cast<Instance *>(npp->ndata) : nullptr;
        if (inst && inst->hwnd) WinInvalidateRect(inst->hwnd, nullptr, TRUE);
    };
    table.forceredraw = [](NPP npp) {
        auto *inst = npp ? static_cast<Instance *>(npp->ndata) : nullptr;
        if (inst && inst->hwnd) WinInvalidateRect(inst->hwnd, nullptr, TRUE);
    };
    mimeType = plugin.getType().mimeType;
    return plugin.initialize(&table, error);
}

// Asks for one byte when size is 0, since malloc(0) may return null and the plug-in could take
// that for a lack of memory.
void *Browser::memAlloc(uint32_t size) {
    return std::malloc(size ? size : 1);
}

// Has to stay the counterpart of memAlloc; destroyInstances also uses it to free the saved data a
// plug-in hands back.
void Browser::memFree(void *block) {
    std::free(block);
}

// Queues the request and returns at once, so NPERR_NO_ERROR means accepted, not opened. Both texts
// are copied during the call, because the plug-in's pointers need not outlive it.
NPError Browser::getUrl(NPP npp, const char *url, const char *target) {
    auto *inst = npp ? static_cast<Instance *>(npp->ndata) : nullptr;
    if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
    if (!url) return NPERR_INVALID_URL;
    Browser *self = inst->browser;
    {
        std::lock_guard<std::mutex> hold(self->urlLock);
        // With 256 requests waiting, the next one is refused and only counted; deliverUrls reports
        // the count.
        if (self->pendingUrls.size() >= kMaxPendingUrls) {
            ++self->droppedUrls;
            return NPERR_GENERIC_ERROR;
        }
        self->pendingUrls.emplace_back(boundedText(url), boundedText(target));
    }
    // The window thread prints or opens it; this may be the player thread.
    WinPostMsg(self->page, kMsgUrlsWaiting, MPVOID, MPVOID);
    return NPERR_NO_ERROR;
}

// A movie's status line ("frame 3 of 24, paused") goes into the title when the page holds that
// movie alone; the player thread only leaves it for the window thread.
void Browser::statusLine(NPP npp, const char *message) {
    auto *inst = npp ? static_cast<Instance *>(npp->ndata) : nullptr;
    if (!inst || !message) return;
    Browser *self = inst->browser;
    bool post = false;
    {
        std::lock_guard<std::mutex> hold(self->urlLock);
        if (!self->loneMovie) return;
        // Only the latest text is kept, at most 200 bytes of it; an older one not yet shown is
        // overwritten.
        self->pendingStatus = std::string(message, ::strnlen(message, 200));
        // A message is posted only when none is under way. Three status lines sent before the
        // window thread gets to them cost one message, and showStatus shows the third.
        post = !self->statusWaiting;
        self->statusWaiting = true;
    }
    if (post) WinPostMsg(self->page, kMsgStatusWaiting, MPVOID, MPVOID);
}

// Takes the text and clears statusWaiting under one lock, so a status line that arrives later
// posts a new message and does not go unseen. The title is set after the lock is released, so a
// player thread need not wait for the window call.
void Browser::showStatus() {
    std::string text;
    {
        std::lock_guard<std::mutex> hold(urlLock);
        text.swap(pendingStatus);
        statusWaiting = false;
    }
    if (text.empty() || !page) return;
    SdlScreenSetTitle(page, (baseTitle + " (" + text + ")").c_str());
}

// Swaps the queue out, so urls.handle runs without the lock and getUrl is not held up meanwhile.
// One call takes the whole batch; further kMsgUrlsWaiting messages for it find the queue empty and
// do nothing.
void Browser::deliverUrls() {
    std::vector<std::pair<std::string, std::string>> todo;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> hold(urlLock);
        todo.swap(pendingUrls);
        std::swap(dropped, droppedUrls);
    }
    for (const auto &[url, target] : todo) urls.handle(url, target);
    if (dropped > 0) {
        std::fprintf(stderr,
                     "swfplay: %zu URL requests dropped: the movie asked faster than they "
                     "could be handled\n",
                     dropped);
    }
}

// Leads the plug-in through its calls in order: new, setwindow, newstream, the blocks, the file
// path if wanted, destroystream. After a failure the Instance stays in the list, and created tells
// destroyInstances whether the plug-in has to be told of its end.
bool Browser::startInstance(Instance &inst, std::string &error) {
    const NPPluginFuncs &f = plugin.functions();
    // Set before newp, because the plug-in may call browser functions from inside it, and those
    // find the Instance through ndata.
    inst.npp.ndata = &inst;
    // The tag as a browser hands it over: src, width, height, then the play attributes (the
    // page's, with the player's defaults for those it leaves out).
    std::vector<std::pair<std::string, std::string>> tag{
        {"src", inst.movie.source},
        {"width", std::to_string(inst.movie.width)},
        {"height", std::to_string(inst.movie.height)}};
    auto set = [&](const std::string &name, const std::string &value, bool replace) {
        for (auto &[n, v] : tag) {
            if (n != name) continue;
            if (replace) v = value;
            return;
        }
        tag.emplace_back(name, value);
    };
    // The order decides which value wins: forced ones replace, while the page's attributes and
    // then the defaults only fill in names still absent. With quality forced to high, low on the
    // page and medium by default, the tag says high.
    for (const auto &[n, v] : tagDefaults.forced) set(n, v, true);
    for (const auto &[n, v] : inst.movie.attributes) set(n, v, false);
    for (const auto &[n, v] : tagDefaults.defaults) set(n, v, false);
    std::vector<char *> argn, argv;
    // The pointers are gathered only once tag is complete; adding to it later could move the
    // strings and leave the pointers dangling.
    for (auto &[n, v] : tag) {
        argn.push_back(n.data());
        argv.push_back(v.data());
    }
    NPError rc = f.newp(mimeType.data(), &inst.npp, NP_EMBED, static_cast<int16_t>(argn.size()),
                        argn.data(), argv.data(), nullptr);
    if (rc != NPERR_NO_ERROR) {
        error = "the plug-in refused an instance for " + inst.movie.source + " (error " +
                std::to_string(rc) + ")";
        return false;
    }
    // Set as soon as newp succeeds, so that a stream refused further down still leads to the
    // destroy call.
    inst.created = true;

    SWP pos{};
    WinQueryWindowPos(inst.hwnd, &pos);
    inst.window.window = inst.hwnd;
    inst.window.x = pos.x;
    inst.window.y = pos.y;
    inst.window.width = static_cast<uint32_t>(inst.movie.width);
    inst.window.height = static_cast<uint32_t>(inst.movie.height);
    // The order is top, left, bottom, right, so the height comes before the width. The fields have
    // 16 bits; a larger size is held at 65535 and does not wrap.
    inst.window.clipRect = {0, 0, static_cast<uint16_t>(std::min(inst.movie.height, 65535)),
                            static_cast<uint16_t>(std::min(inst.movie.width, 65535))};
    inst.window.type = NPWindowTypeWindow;
    f.setwindow(&inst.npp, &inst.window);

    inst.stream = NPStream{};
    inst.stream.ndata = &inst;
    inst.stream.url = inst.movie.path.c_str();
    inst.stream.end = static_cast<uint32_t>(inst.movie.bytes.size());
    uint16_t type = NP_NORMAL;
    rc = f.newstream(&inst.npp, mimeType.data(), &inst.stream, 0, &type);
    if (rc != NPERR_NO_ERROR) {
        error = "the plug-in refused the stream of " + inst.movie.source + " (error " +
                std::to_string(rc) + ")";
        return false;
    }
    // The movie goes in blocks of at most what the plug-in says it is ready for; a block it
    // takes only part of is sent again from where it stopped.
    NPReason reason = NPRES_DONE;
    const int32_t size = static_cast<int32_t>(inst.movie.bytes.size());
    int32_t offset = 0;
    int stalls = 0;
    // A plug-in that answered NP_ASFILEONLY wants the path and not the bytes, so no block is sent.
    if (type != NP_ASFILEONLY) {
        while (offset < size) {
            int32_t ready = f.writeready(&inst.npp, &inst.stream);
            int32_t took = 0;
            if (ready > 0) {
                // With 100000 bytes to send and a readiness of 65536, a plug-in that takes 40000
                // moves offset to 40000, and the next block is offered as min(65536, 60000) =
                // 60000 bytes.
                int32_t n = std::min(ready, size - offset);
                took =
                    f.write(&inst.npp, &inst.stream, offset, n, inst.movie.bytes.data() + offset);
                if (took < 0) {
                    reason = NPRES_USER_BREAK;  // the plug-in wants no more
                    break;
                }
                // A plug-in that claims more than it was offered must not push offset past the
                // data.
                took = std::min(took, n);
            }
            // Counts a readiness of 0 or less as well as a write that took nothing. Progress does
            // not reset the count, so it is a total for the stream, and the 1001st stall ends it.
            if (took == 0 && ++stalls > kMaxStreamStalls) {
                reason = NPRES_NETWORK_ERR;
                break;
            }
            offset += took;
        }
    }
    // The path is handed over only if the transfer was not broken off; for NP_ASFILEONLY, reason
    // is still NPRES_DONE because the loop was skipped.
    if ((type == NP_ASFILE || type == NP_ASFILEONLY) && f.asfile && reason == NPRES_DONE) {
        f.asfile(&inst.npp, &inst.stream, inst.movie.path.c_str());
    }
    // Each way out of the loop leads here, so a stream the plug-in accepted is also closed, with
    // reason telling it whether the data is complete.
    f.destroystream(&inst.npp, &inst.stream, reason);
    // The plug-in has its own copy now.
    inst.movie.bytes = {};
    return true;
}

// Works in two passes: first it makes the windows, then it starts the instances. It expects an
// empty instance list, as on a first page or after destroyInstances.
bool Browser::placeMovies(std::vector<LoadedMovie> movies, std::string &error) {
    std::vector<std::pair<int, int>> sizes;
    for (const LoadedMovie &m : movies) sizes.emplace_back(m.width, m.height);
    PageLayout layout = layoutPage(sizes);
    // If this resize brings a WM_SIZE, keepMoviesAtTheTop finds no instances yet and moves
    // nothing.
    WinSetWindowPos(page, nullptr, 0, 0, layout.width, layout.height, SWP_SIZE);
    WinInvalidateRect(page, nullptr, FALSE);
    for (size_t i = 0; i < movies.size(); ++i) {
        auto inst = std::make_unique<Instance>();
        inst->browser = this;
        inst->movie = std::move(movies[i]);
        const PageLayout::Place &p = layout.places[i];
        inst->place = p;
        // Window coordinates count up from the page's lower-left corner.
        LONG y = layout.height - p.top - inst->movie.height;
        inst->hwnd = WinCreateWindow(page, "swfplay movie", inst->movie.source.c_str(), WS_VISIBLE,
                                     p.x, y, inst->movie.width, inst->movie.height, page, HWND_TOP,
                                     static_cast<ULONG>(i + 1), nullptr, nullptr);
        if (!inst->hwnd) {
            std::fprintf(stderr, "swfplay: %s: no window of %d x %d pixels could be made\n",
                         inst->movie.source.c_str(), inst->movie.width, inst->movie.height);
            // The Instance is freed here and the remaining movies still get their turn; the page
            // fails only when none of them got a window.
            continue;
        }
        instances.push_back(std::move(inst));
    }
    // Settled before a plug-in starts, since a player thread may send a status line as soon as its
    // movie runs, and statusLine reads this.
    loneMovie = instances.size() == 1;
    if (page && !loneMovie) SdlScreenSetTitle(page, baseTitle.c_str());
    for (auto &inst : instances) {
        std::string why;
        if (!startInstance(*inst, why)) std::fprintf(stderr, "swfplay: %s\n", why.c_str());
    }
    if (instances.empty()) {
        error = "no movie could be started";
        return false;
    }
    // Keys go to the first movie until the user clicks another.
    WinSetFocus(HWND_DESKTOP, instances.front()->hwnd);
    return true;
}

// The layout is worked out here for the window's first size and again in placeMovies, which also
// fills the page when a dropped file replaces its movies.
bool Browser::show(std::vector<LoadedMovie> movies, const std::string &title, std::string &error) {
    if (movies.empty()) {
        error = "nothing to play";
        return false;
    }
    std::vector<std::pair<int, int>> sizes;
    for (const LoadedMovie &m : movies) sizes.emplace_back(m.width, m.height);
    PageLayout layout = layoutPage(sizes);
    page = SdlScreenCreateWindow(title.c_str(), layout.width, layout.height);
    if (!page) {
        error = "cannot open a window of " + std::to_string(layout.width) + " x " +
                std::to_string(layout.height) + " pixels";
        return false;
    }
    SdlScreenSetResizable(page, 1);
    baseTitle = title;
    // Set before subclassing, so that pageProcedure can find this Browser from the first message
    // it gets.
    WinSetWindowPtr(page, QWL_USER, this);
    pageDefault = WinSubclassWindow(page, pageProcedure);
    return placeMovies(std::move(movies), error);
}

// Leaves the page without instances. The window is subclassed as in show, because a file dropped
// on it arrives through pageMessage and reaches placeMovies by way of openDropped.
bool Browser::showEmpty(const std::string &title, std::string &error) {
    page = SdlScreenCreateWindow(title.c_str(), kFallbackWidth, kFallbackHeight);
    if (!page) {
        error = "cannot open a window";
        return false;
    }
    SdlScreenSetResizable(page, 1);
    baseTitle = title;
    WinSetWindowPtr(page, QWL_USER, this);
    pageDefault = WinSubclassWindow(page, pageProcedure);
    WinInvalidateRect(page, nullptr, FALSE);
    return true;
}

// Gets from the window to its Browser through the pointer stored at QWL_USER; without one, the
// message gets the default handling.
MRESULT Browser::pageProcedure(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    auto *self = static_cast<Browser *>(WinQueryWindowPtr(window, QWL_USER));
    if (!self) return WinDefWindowProc(window, message, param1, param2);
    return self->pageMessage(window, message, param1, param2);
}

// A case that returns keeps its message from the procedure the window had before; one that breaks,
// such as WM_SIZE, is passed on to it as well.
MRESULT Browser::pageMessage(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    switch (message) {
        case WM_PAINT: {
            // The page behind the movies is white; the plug-in windows paint themselves.
            RECTL update{};
            HPS ps = WinBeginPaint(window, NULLHANDLE, &update);
            if (ps) {
                WinFillRect(ps, &update, CLR_WHITE);
                WinEndPaint(ps);
            }
            return MRFROMLONG(0);
        }
        case WM_SIZE:
            keepMoviesAtTheTop(SHORT2FROMMP(param2));
            break;
        case WM_CLOSE:
            // WM_QUIT ends the loop in run. Returning here skips the default handling, so the
            // windows stay until closeAll.
            WinPostMsg(nullptr, WM_QUIT, MPVOID, MPVOID);
            return MRFROMLONG(0);
        case SDLSCREEN_WM_DROPFILE:
            if (param1) {
                // The path is copied now and opened from a posted message, so the drop is answered
                // before the current movies are torn down.
                droppedFiles.push_back(boundedText(static_cast<const char *>(PVOIDFROMMP(param1))));
                WinPostMsg(window, kMsgOpenDropped, MPVOID, MPVOID);
            }
            return MRFROMLONG(1);
        case kMsgUrlsWaiting:
            deliverUrls();
            return MRFROMLONG(0);
        case kMsgOpenDropped:
            openDropped();
            return MRFROMLONG(0);
        case kMsgStatusWaiting:
            showStatus();
            return MRFROMLONG(0);
        default:
            break;
    }
    return pageDefault ? pageDefault(window, message, param1, param2)
                       : WinDefWindowProc(window, message, param1, param2);
}

// The number of instances is tested as well as loneMovie, because loneMovie keeps its old value
// between destroyInstances and the end of the window pass in placeMovies, when there may be no
// instance to index.
void Browser::keepMoviesAtTheTop(int pageHeight) {
    // A movie alone on its page fills the window: resized, it is drawn again at the new size
    // (the whole stage fitted in, its proportions kept), not stretched.
    if (loneMovie && instances.size() == 1 && instances[0]->hwnd) {
        Instance &inst = *instances[0];
        SWP pagePos{};
        WinQueryWindowPos(page, &pagePos);
        // A page shrunk to nothing still gives the plug-in a window of at least 1 x 1 pixel.
        int w = std::max<int>(pagePos.cx, 1), h = std::max<int>(pageHeight, 1);
        WinSetWindowPos(inst.hwnd, nullptr, 0, 0, w, h, SWP_MOVE | SWP_SIZE);
        if (inst.created) {
            inst.window.x = 0;
            inst.window.y = 0;
            inst.window.width = static_cast<uint32_t>(w);
            inst.window.height = static_cast<uint32_t>(h);
            inst.window.clipRect = {0, 0, static_cast<uint16_t>(std::min(h, 65535)),
                                    static_cast<uint16_t>(std::min(w, 65535))};
            plugin.functions().setwindow(&inst.npp, &inst.window);
        }
        return;
    }
    // Window coordinates count from the bottom: when the page's height changes, the movies
    // move to stay where they were under its top edge, and each plug-in hears where its
    // window went.
    for (auto &inst : instances) {
        if (!inst->hwnd) continue;
        // A movie 400 high with top 416 sits at y = 8 on a page 824 high; when the page grows to
        // 900, y becomes 900 - 416 - 400 = 84.
        LONG y = pageHeight - inst->place.top - inst->movie.height;
        WinSetWindowPos(inst->hwnd, nullptr, inst->place.x, y, 0, 0, SWP_MOVE);
        if (inst->created) {
            inst->window.x = inst->place.x;
            inst->window.y = y;
            plugin.functions().setwindow(&inst->npp, &inst->window);
        }
    }
}

// Takes the files in the order they were dropped. Each one that holds a movie replaces the page
// before it, so the last of them remains; a file without movies leaves the current page running.
void Browser::openDropped() {
    std::vector<std::string> files;
    files.swap(droppedFiles);
    for (const std::string &file : files) {
        Playlist list(plugin.getType());
        list.add(file);
        for (const std::string &e : list.errors()) std::fprintf(stderr, "swfplay: %s\n", e.c_str());
        for (const std::string &w : list.warnings()) {
            std::fprintf(stderr, "swfplay: %s\n", w.c_str());
        }
        if (list.movies().empty()) continue;
        // A dropped file takes the window's place, as a browser opens a file dropped on it.
        destroyInstances();
        baseTitle = "swfplay: " + std::filesystem::path(file).filename().string();
        SdlScreenSetTitle(page, baseTitle.c_str());
        std::string error;
        if (!placeMovies(std::move(list.movies()), error)) {
            std::fprintf(stderr, "swfplay: %s: %s\n", file.c_str(), error.c_str());
        }
    }
}

// The window's own commands, whichever window has the focus: F11 and a double click switch full
// screen on and off, Escape leaves it. A double click still reaches the movie as two clicks.
bool Browser::playerKey(const QMSG &m) {
    if (!page) return false;
    if (m.msg == WM_CHAR) {
        USHORT flags = SHORT1FROMMP(m.mp1);
        USHORT key = SHORT2FROMMP(m.mp2);
        // Only the press of a virtual key counts here; characters and key releases go on to the
        // movie.
        if (!(flags & KC_VIRTUALKEY) || (flags & KC_KEYUP)) return false;
        if (key == VK_F1 + 10) {
            SdlScreenSetFullscreen(page, !SdlScreenIsFullscreen(page));
            return true;
        }
        if (key == VK_ESC && SdlScreenIsFullscreen(page)) {
            SdlScreenSetFullscreen(page, 0);
            return true;
        }
        return false;
    }
    if (m.msg == WM_BUTTON1DOWN) {
        constexpr ULONG kDoubleClickMs = 400;
        ULONG now = WinGetCurrentTime(nullptr);
        // Both presses must hit the same window. The unsigned difference stays right when the
        // clock wraps round between them.
        bool twice = lastPress != 0 && now - lastPress <= kDoubleClickMs && m.hwnd == lastPressed;
        // 0 stands for no earlier press, so a clock reading of 0 is stored as 1. A completed pair
        // resets it: presses at 1000, 1300 and 1500 ms switch once, and the third begins a new
        // pair.
        lastPress = twice ? 0 : (now ? now : 1);
        lastPressed = m.hwnd;
        if (twice) SdlScreenSetFullscreen(page, !SdlScreenIsFullscreen(page));
    }
    return false;
}

void Browser::run() {
    HAB anchor = WinInitialize(0);
    HMQ queue = WinCreateMsgQueue(anchor, 0);
    QMSG message{};
    while (WinGetMsg(anchor, &message, nullptr, 0, 0)) {
        if (!playerKey(message)) WinDispatchMsg(anchor, &message);
        urls.reap();
    }
    // The loop can end with requests still queued; they are handed on here.
    deliverUrls();
    WinDestroyMsgQueue(queue);
    WinTerminate(anchor);
}

// Calls the plug-in's destroy before destroying the window, so an instance does not outlive the
// window it was given.
void Browser::destroyInstances() {
    const NPPluginFuncs &f = plugin.functions();
    for (auto &inst : instances) {
        if (inst->created && f.destroy) {
            NPSavedData *saved = nullptr;
            f.destroy(&inst->npp, &saved);
            // swfplay keeps no history to hand saved data back to.
            if (saved) {
                memFree(saved->buf);
                memFree(saved);
            }
            inst->created = false;
        }
        if (inst->hwnd) WinDestroyWindow(inst->hwnd);
        inst->hwnd = nullptr;
    }
    instances.clear();
    // A movie may queue requests up to its end. The queue holds copies of the texts, so they can
    // be handled after the Instances are gone.
    deliverUrls();
}

// The instances go before the page, whose children their windows are. Afterwards the list is empty
// and page is null, so the destructor may follow an explicit call.
void Browser::closeAll() {
    destroyInstances();
    if (page) {
        SdlScreenDestroyWindow(page);
        page = nullptr;
    }
}
