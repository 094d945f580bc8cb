// swfplay: plays movies, and the movies of a page, in a desktop window through the browser
// plug-in libnpswf.so, loaded and driven as a browser drives it.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "audio.h"
#include "browser.h"
#include "playeroptions.h"
#include "playlist.h"
#include "pluginlibrary.h"
#include "sdlscreen.h"
#include "urlopener.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kPluginFile = "libnpswf.so";
constexpr const char *kEmptyTitle = "swfplay: drop a movie (.swf) or a page (.html) on this window";

int fail(const std::string &line) {
    std::fprintf(stderr, "swfplay: %s\n", line.c_str());
    return 1;
}

// The plug-in library installed beside this program.
std::string pluginBesideProgram(const char *argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0, ec);
    return (self.parent_path() / kPluginFile).string();
}

// Where the trace goes when no folder is named: $XDG_STATE_HOME/swfplay, or
// ~/.local/state/swfplay; empty without a home.
fs::path stateFolder() {
    const char *xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && *xdg == '/') return fs::path(xdg) / "swfplay";
    const char *home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "state" / "swfplay";
    return {};
}

}  // namespace

int main(int argc, char **argv) {
    PlayerOptions options;
    std::string error;
    if (parsePlayerOptions(argc, argv, options, error) != 0) {
        std::fprintf(stderr, "swfplay: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kPlayerUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts(kPlayerVersion);
        return 0;
    }

    // The plug-in reads where its trace goes from the environment; set it before it loads. A
    // desktop program runs for days: its trace rolls over at 1 MB, one older file kept.
    setenv("SWF_PLAYER_TRACE", options.trace ? "on" : "off", 1);
    setenv("SWF_PLAYER_TRACE_MAX", "1048576", 0);
    if (!options.traceDir.empty()) {
        std::error_code ec;
        fs::create_directories(options.traceDir, ec);
        if (!fs::is_directory(options.traceDir, ec)) {
            return fail("cannot use " + options.traceDir + " for the trace: not a folder");
        }
        setenv("SWF_PLAYER_TRACE_DIR", fs::absolute(options.traceDir, ec).c_str(), 1);
    } else if (options.trace && !std::getenv("SWF_PLAYER_TRACE_DIR")) {
        // A desktop program leaves no player.txt in every folder it is started from: its trace
        // goes to the user's state folder. If that cannot be made, the messages are lost.
        fs::path state = stateFolder();
        if (!state.empty()) {
            std::error_code ec;
            fs::create_directories(state, ec);
            setenv("SWF_PLAYER_TRACE_DIR", state.c_str(), 1);
        }
    }

    std::string pluginPath = options.plugin.empty() ? pluginBesideProgram(argv[0]) : options.plugin;
    std::error_code ec;
    if (!fs::exists(pluginPath, ec)) {
        return fail("no plug-in library at " + pluginPath + " (name one with --plugin)");
    }
    PluginLibrary plugin;
    if (!plugin.load(pluginPath, error)) return fail(error);

    Playlist playlist(plugin.getType());
    const bool lone = options.files.size() == 1;
    for (const std::string &file : options.files) {
        playlist.add(file, options.width, options.height);
    }
    for (const std::string &e : playlist.errors()) std::fprintf(stderr, "swfplay: %s\n", e.c_str());
    for (const std::string &w : playlist.warnings()) {
        std::fprintf(stderr, "swfplay: %s\n", w.c_str());
    }
    const bool empty = options.files.empty();
    if (playlist.movies().empty() && !empty) return 1;

    // Without a display SDL may still find a video driver that shows nothing to anyone (a
    // framebuffer console, an off-screen one); a driver chosen on purpose is used as asked.
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && !*driver) driver = nullptr;
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    bool display = (driver && *driver) || (x11 && *x11) || (wayland && *wayland);
    if (!display) return fail("no display to show the movie on (is DISPLAY set?)");
    if (!(driver && *driver)) {
        // Left to choose, SDL falls back from a display that does not answer to drivers that
        // show nothing (an off-screen one, a console's frame buffer) and swfplay would play on
        // unseen: only the window systems named by the environment are tried.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && *x11 && !(wayland && *wayland)   ? "x11"
                                          : wayland && *wayland && !(x11 && *x11) ? "wayland"
                                                                                  : "wayland,x11");
    }
    if (!SdlScreenInit()) {
        const char *why = SDL_GetError();
        std::string where = x11 && *x11 ? std::string(" ") + x11 : std::string();
        return fail("cannot open the display" + where +
                    (why && *why ? std::string(": ") + why : ""));
    }
    // The movies' sounds go to one audio device for the process, opened with the first stream.
    if (options.mute) AudioMuteOutput(1);
    int status = 0;
    {
        UrlOpener urls(options.openUrls, stdout);
        Browser browser(plugin, urls);
        // What a desktop player's user expects where the page says nothing: movies loop, on
        // white, drawn at high quality.
        TagDefaults tags;
        tags.defaults = {{"loop", "true"}, {"bgcolor", "#FFFFFF"}, {"quality", "high"}};
        if (!options.loop) tags.forced = {{"loop", "false"}};
        browser.setTagDefaults(std::move(tags));
        std::string title =
            empty  ? std::string(kEmptyTitle)
            : lone ? "swfplay: " + fs::path(options.files[0]).filename().string()
                   : "swfplay: " + std::to_string(playlist.movies().size()) + " movies";
        if (!browser.connect(error)) {
            status = fail(error);
        } else if (empty ? !browser.showEmpty(title, error)
                         : !browser.show(std::move(playlist.movies()), title, error)) {
            status = fail(error);
        } else {
            browser.run();
        }
        browser.closeAll();
    }
    plugin.unload();
    uint32_t underruns = AudioUnderruns();
    AudioShutdown();
    if (underruns) {
        std::fprintf(stderr, "swfplay: %u audio underruns: the sound ran dry and was interrupted\n",
                     static_cast<unsigned>(underruns));
    }
    SdlScreenQuit();
    return status;
}
