/*
 * Turns swfplay's command line into a PlayerOptions and holds the fixed texts for usage and
 * version. The parser walks argv once, left to right, writing each option into the caller's struct
 * as it meets it, so a later repeat of an option overrides an earlier one and what is not given
 * keeps the header's defaults. Bad input ends the walk with status 2 and a message. Nothing is
 * printed here: help and version only set a flag for the caller to act on.
 */
#include "playeroptions.h"

#include <cstdlib>

#include "pagereader.h"

#ifndef SWF_VERSION
// Must be a string literal, since it is joined to the text before it at compile time.
#define SWF_VERSION "0"
#endif

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be private to this file.
const char kPlayerVersion[] = "swfplay " SWF_VERSION;

// Written by hand and not derived from the parser, so an option added or changed in
// parsePlayerOptions needs its lines changed here too.
const char kPlayerUsage[] =
    "usage: swfplay [options] [FILE...]\n"
    "\n"
    "Plays movies (.swf, also compressed ones) and the movies a page embeds (.html) in a\n"
    "desktop window, through the browser plug-in libnpswf.so. Movies loop, on white where\n"
    "they set no colour, drawn at high quality (a page's loop, bgcolor and quality\n"
    "attributes win). Click the movie's buttons. Every key also reaches the movie; with\n"
    "Ctrl held a key is the player's alone. Keys:\n"
    "  space     play and pause          c / p     play / pause\n"
    "  . / ,     next / previous frame    r         rewind (a paused movie stays paused)\n"
    "  + / -     zoom in / out           arrows    scroll the zoomed movie\n"
    "  0         reset zoom and scroll   l         loop on and off\n"
    "  h         high and low quality    m         mute and unmute the movie's sound\n"
    "  q         quit                    F11       full screen (Escape leaves it)\n"
    "  double click: full screen on and off\n"
    "Drop a .swf file or a page on the window to open it instead; started without a file,\n"
    "swfplay opens an empty window for one. Closing the window ends swfplay.\n"
    "\n"
    "  --plugin PATH     the plug-in library (default: libnpswf.so beside swfplay).\n"
    "  --size WxH        window size of each movie given directly (default: the movie's\n"
    "                    own size); a page's movies take the size their tag gives.\n"
    "  --trace on|off    the plug-in's trace file player.txt (default on); past 1 MB it\n"
    "                    becomes player.txt.1 (the one before is deleted) and starts anew.\n"
    "  --trace-dir DIR   the folder player.txt goes to (default: $SWF_PLAYER_TRACE_DIR, else\n"
    "                    $XDG_STATE_HOME/swfplay, else ~/.local/state/swfplay).\n"
    "  --open-urls       hand the http and https URLs a movie asks for to xdg-open;\n"
    "                    without it, and for every other kind of URL, they are only\n"
    "                    printed (\"url URL target TARGET\" on standard output).\n"
    "  --mute            no sound at all (the movies' sounds play on, unheard).\n"
    "  --no-loop         movies stop at their last frame (a page's loop attribute too).\n"
    "  --help            this text.\n"
    "  --version         the version.\n"
    "  --                ends the options: what follows are file names, even '-name'.\n"
    "\n"
    "Exit status: 0 after the window was closed, 1 for a file that is not a movie, a page\n"
    "with no movie, a missing plug-in library or no display, 2 for bad arguments.\n";

namespace {

// Reads one side of --size as plain decimal digits, with no sign, space or unit. The limit of six
// characters keeps the sum at 999999 or less, so v cannot overflow before the range check. On
// failure out is left as it was.
bool parseSide(const std::string &text, int &out) {
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > kMaxEmbedSide) return false;
    out = v;
    return true;
}

}  // namespace

int parsePlayerOptions(int argc, const char *const *argv, PlayerOptions &o, std::string &error) {
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument are too short to be options and count as file names, as
        // does everything after "--".
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        // "--name=value" and "--name value" both work for options that take a value.
        std::string value;
        bool inlineValue = false;
        // Only the first '=' splits, so a value may hold more of them: "--plugin=/a=b" gives the
        // path "/a=b". Arguments with a single dash are not split.
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Fetches the value only for options that want one. The separate form moves i on, so the
        // loop does not take the value for a file name; the next word is taken whatever it looks
        // like, even with a leading dash.
        auto needValue = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            // Returns at once, so arguments after this one are not checked, while an error before
            // it has already ended the parse.
            o.help = true;
            return 0;
        } else if (arg == "--version" && !inlineValue) {
            // Switches test inlineValue so that a form like "--mute=off" falls through to the
            // unknown option error instead of turning the switch on.
            o.version = true;
            return 0;
        } else if (arg == "--no-loop" && !inlineValue) {
            o.loop = false;
        } else if (arg == "--open-urls" && !inlineValue) {
            o.openUrls = true;
        } else if (arg == "--mute" && !inlineValue) {
            o.mute = true;
        } else if (arg == "--plugin") {
            if (!needValue()) return 2;
            // "--plugin=" gets here with an empty value, which PlayerOptions uses to mean the
            // default library, so it has to be refused.
            if (value.empty()) {
                error = "--plugin needs a path";
                return 2;
            }
            o.plugin = value;
        } else if (arg == "--size") {
            if (!needValue()) return 2;
            size_t x = value.find('x');
            // Splits at the first 'x': "640x480" gives 640 and 480, while "640x480x2" fails
            // because "480x2" is not all digits. Without an 'x' the test stops before substr is
            // called on npos.
            if (x == std::string::npos || !parseSide(value.substr(0, x), o.width) ||
                !parseSide(value.substr(x + 1), o.height)) {
                error = "--size wants WxH in 1.." + std::to_string(kMaxEmbedSide) + ", not \"" +
                        value + "\"";
                return 2;
            }
        } else if (arg == "--trace") {
            if (!needValue()) return 2;
            if (value != "on" && value != "off") {
                error = "--trace wants on or off, not \"" + value + "\"";
                return 2;
            }
            o.trace = value == "on";
        } else if (arg == "--trace-dir") {
            if (!needValue()) return 2;
            if (value.empty()) {
                error = "--trace-dir needs a folder";
                return 2;
            }
            o.traceDir = value;
        } else {
            error = "unknown option " + arg;
            return 2;
        }
    }
    // No file: an empty window that waits for one to be dropped on it.
    return 0;
}
