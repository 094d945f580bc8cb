// Browser: swfplay's side of the plug-in interface. It gives the plug-in the browser's function
// table, makes one instance per movie in a plug-in window of its own (a child of one desktop
// window that stands for the page), streams each movie into its instance, runs the window
// thread's message loop, and destroys every instance when the window closes.
//
// Threads: everything here runs on the window thread (the one that started the desktop), except
// NPN_GetURL, which the plug-in calls from a movie's player thread; it only queues the request
// and posts a message, and the window thread prints or opens it.
#ifndef SWF_TOOLS_SWFPLAY_BROWSER_H
#define SWF_TOOLS_SWFPLAY_BROWSER_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "npapi.h"
#include "playlist.h"
#include "pluginlibrary.h"
#include "pmwin.h"
#include "urlopener.h"

// Where the movies of a page go: left to right in rows, wrapped at a row width.
struct PageLayout {
    struct Place {
        int x = 0;    // left edge, pixels from the page's left
        int top = 0;  // top edge, pixels from the page's top
    };
    std::vector<Place> places;
    int width = 0;
    int height = 0;
};

// Pixels around and between movies on a page with more than one.
constexpr int kPageMargin = 8;
// Rows of movies wrap at this width.
constexpr int kPageRowWidth = 1280;

// A lone movie fills its window; several get margins and rows.
PageLayout layoutPage(const std::vector<std::pair<int, int>> &sizes, int rowWidth = kPageRowWidth);

// The attributes every movie's tag gets when it does not give them itself (a movie given
// directly has none of its own); a forced one overrides the tag's.
struct TagDefaults {
    std::vector<std::pair<std::string, std::string>> defaults;
    std::vector<std::pair<std::string, std::string>> forced;
};

class Browser {
  public:
    void setTagDefaults(TagDefaults d) { tagDefaults = std::move(d); }
    Browser(PluginLibrary &plugin, UrlOpener &urls);
    ~Browser();
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;

    // Hands the browser's table to the plug-in. False with a reason.
    bool connect(std::string &error);
    // Opens the desktop window for the movies and starts each in its instance. False with a
    // reason when not even the window could be made.
    bool show(std::vector<LoadedMovie> movies, const std::string &title, std::string &error);
    // Opens an empty desktop window, of a movie's usual size, that waits for a file dropped on
    // it. False with a reason when the window cannot be made.
    bool showEmpty(const std::string &title, std::string &error);
    // The message loop, until the window is closed or a movie quits ("q").
    void run();
    // Destroys every instance (their player threads end) and the windows.
    void closeAll();

    // The desktop window that stands for the page (NULL before show).
    HWND pageWindow() const { return page; }
    size_t instanceCount() const { return instances.size(); }

  private:
    struct Instance;
    static MRESULT pageProcedure(HWND window, ULONG message, MPARAM param1, MPARAM param2);
    MRESULT pageMessage(HWND window, ULONG message, MPARAM param1, MPARAM param2);
    bool startInstance(Instance &instance, std::string &error);
    void destroyInstances();
    void deliverUrls();
    void openDropped();
    void keepMoviesAtTheTop(int pageHeight);
    bool placeMovies(std::vector<LoadedMovie> movies, std::string &error);

    // Browser functions the plug-in calls.
    static NPError getUrl(NPP instance, const char *url, const char *target);
    static void *memAlloc(uint32_t size);
    static void memFree(void *block);

    PluginLibrary &plugin;
    UrlOpener &urls;
    TagDefaults tagDefaults;
    NPNetscapeFuncs table{};
    std::string mimeType;  // handed to NPP_New and NPP_NewStream, which take it writable
    HWND page = nullptr;
    PFNWP pageDefault = nullptr;
    std::vector<std::unique_ptr<Instance>> instances;

    // The title the window has before any movie tells where it stands, and the latest status
    // line of the page's one movie (from its player thread).
    std::string baseTitle;
    std::string pendingStatus;
    bool statusWaiting = false;
    std::atomic<bool> loneMovie{false};
    void showStatus();
    bool playerKey(const QMSG &message);
    ULONG lastPress = 0;
    HWND lastPressed = nullptr;
    static void statusLine(NPP instance, const char *message);

    // URL requests from the player threads, waiting for the window thread.
    std::mutex urlLock;
    std::vector<std::pair<std::string, std::string>> pendingUrls;
    size_t droppedUrls = 0;
    std::vector<std::string> droppedFiles;
};

#endif
