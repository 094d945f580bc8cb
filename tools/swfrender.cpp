// swfrender: renders frames of a movie to PNG through the engine on the memory back end, by
// the same FlashRun calls a player makes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "eventscript.h"
#include "exporter.h"
#include "headlessplayer.h"
#include "movielimits.h"
#include "pngio.h"
#include "thumbnail.h"
#include "wavwriter.h"

namespace {

// Turns the command line into one Options record and, from it, takes one of three routes: a
// thumbnail per file, a video or GIF handed to the exporter, or main's own loop that ticks the
// movie and writes PNG pictures, sound and timings. The routes share makePlayer, which loads a
// movie, settles the window size and attaches the window. A player only moves forward, one tick at
// a time, so a later frame is reached by playing the ones before it. Helpers hand their reason
// back in a string, and the caller prints it and chooses the exit status.
const char kUsage[] =
    "usage: swfrender FILE -o OUT.png [--frame N | --frames A-B | --all]\n"
    "                 [--size WxH | --scale S] [--depth 8|16|24|32] [--events SCRIPT]\n"
    "                 [--quality low|high] [--background RRGGBB] [--loop]\n"
    "                 [--audio OUT.wav]\n"
    "       swfrender FILE --audio OUT.wav [--frame N | --frames A-B | --all] [...]\n"
    "       swfrender FILE --time [--frame N | --frames A-B | --all] [...]\n"
    "       swfrender FILE -o OUT.mp4|OUT.webm|OUT.gif [--frames A-B | --all | --ticks N |\n"
    "                 --duration SECONDS] [--crf N] [--gif-palette frame|movie] [...]\n"
    "       swfrender FILE... --thumbnail -o OUT.png|DIR [--size WxH]\n"
    "\n"
    "Plays the movie from the start on a memory screen and writes what the window shows.\n"
    "Frame N is the picture after timer tick N+1 (ticks count from 1) and the scripted\n"
    "events of that tick: for a movie that plays straight through, its frame N.\n"
    "\n"
    "  -o PATH       what to write, by its ending: .png one frame's picture (with --frames\n"
    "                or --all a folder, made when missing, that receives frame-NNNNN.png,\n"
    "                one per frame), .mp4 a video (H.264, AAC sound), .webm a video (VP9,\n"
    "                Opus sound), .gif an animated GIF. A video or GIF holds every frame\n"
    "                of the movie unless --frames, --ticks or --duration says otherwise.\n"
    "  --ticks N     a video or GIF of the frames of the first N ticks.\n"
    "  --duration S  a video or GIF of the first S seconds (for a movie that stays on\n"
    "                one frame forever).\n"
    "  --crf N       the video encoder's quality level, lower is better: 0-51 for MP4\n"
    "                (default 23), 0-63 for WebM (default 31).\n"
    "  --gif-palette frame|movie  one palette for the whole GIF (movie, the default)\n"
    "                or one per frame.\n"
    "  --transparent PNG or WebM with the stage's background colour left transparent.\n"
    "  --thumbnail   one picture per movie that shows its content: the first frame in\n"
    "                its first 10 seconds of ticks that is not a single colour, else the\n"
    "                last of them, fitted into --size (default 320x240) with its aspect\n"
    "                kept. With several files, -o names a folder that gets NAME.png for\n"
    "                each.\n"
    "  --progress json  one line {\"frame\":K,\"frames\":N,\"elapsed\":SECONDS} per frame\n"
    "                on standard error instead of the progress every 50 frames.\n"
    "  --frame N     one frame (default 0).\n"
    "  --frames A-B  frames A to B inclusive.\n"
    "  --all         every frame of the movie's frame count.\n"
    "  --size WxH    window size in pixels (default: the movie's own size).\n"
    "  --scale S     the movie's own size times S (for example 2 or 0.5).\n"
    "  --depth D     screen depth in bits: 8 (palette), 16, 24 or 32 (default 32).\n"
    "  --quality Q   low (the engine's exact picture) or high (anti-aliased, lines with\n"
    "                their widths, alpha, clip layers and morph shapes; the default).\n"
    "  --background RRGGBB  the stage colour, six hexadecimal digits, for a movie that sets\n"
    "                none (default FFFFFF, white).\n"
    "  --loop        start the movie again after its last frame (default: it stops there).\n"
    "  --events SCRIPT  pointer events, one a line: \"TICK move X Y\", \"TICK down X Y\",\n"
    "                \"TICK up X Y\" (window pixels, '#' starts a comment line), delivered\n"
    "                right after timer tick TICK; a press or release away from the last\n"
    "                pointer position is preceded by a move there.\n"
    "  --audio WAV   writes the sound of the frames as a 44100 Hz 16-bit stereo WAV file:\n"
    "                the sound of frame N is that of timer tick N+1 and lasts one frame\n"
    "                period (1000 / frame rate ms, in whole milliseconds, as the movie\n"
    "                plays), so the file lines up with the frames at 1000/period frames\n"
    "                per second. Without -o only the sound is written.\n"
    "  --time        prints on standard error the render time per frame (minimum, median,\n"
    "                maximum over the ticks that drew); without -o no image is written.\n"
    "  --help        this text.\n"
    "  --version     the version.\n"
    "  --            ends the options: what follows is the file name, even '-name'.\n"
    "\n"
    "Runs of more than 50 frames report their progress on standard error every 50\n"
    "frames and when done.\n"
    "\n"
    "Exit status: 0 when every frame was written, 1 for a file that cannot be read, is not\n"
    "an uncompressed movie or cannot be written (nothing is left under the name of a video\n"
    "or GIF that failed), 2 for bad arguments.\n";

// What parseArgs collected. Zero in width, height, scale, ticks or durationSeconds means the
// option was not given, which works because the parser refuses zero for each of them. The frame
// range is zero-based and inclusive, and main may replace it once the movie is loaded.
struct Options {
    std::string file;
    std::vector<std::string> files;  // --thumbnail takes several
    std::string out;
    int32_t first = 0;
    int32_t last = 0;
    // The range for --all cannot be filled in while parsing, because the frame count is known only
    // after the movie is loaded.
    bool all = false;
    // Set by --frames and --all. For PNG output it makes -o a folder, even when the range holds
    // one frame, as in --frames 3-3.
    bool sequence = false;
    int width = 0;
    int height = 0;
    double scale = 0;
    int depth = 32;
    std::string eventsPath;
    std::string audioPath;
    bool time = false;
    OutputKind kind = OutputKind::Unknown;
    int64_t ticks = 0;           // --ticks N
    double durationSeconds = 0;  // --duration S
    // -1 lies outside the accepted 0-63 and so marks a level that was not given.
    int crf = -1;
    bool moviePalette = true;
    bool transparent = false;
    bool thumbnail = false;
    bool jsonProgress = false;
    bool framesChosen = false;  // --frame, --frames, --all, --ticks or --duration
    int32_t quality = QUALITY_HIGH;
    uint32_t background = kToolBackground;
    bool loop = false;
};

// The rate of the sound --audio writes.
constexpr uint32_t kAudioRate = 44100;

// Returns the exit status for bad arguments, so that parseArgs can pass it straight through and
// main can return it unchanged.
int usageError(const std::string &message) {
    std::fprintf(stderr, "swfrender: %s (see --help)\n", message.c_str());
    return 2;
}

// Accepts the text only if all of it is a decimal number within lo..hi; out is left alone on
// failure. For "12x" the scan stops at the x, so *end is not the terminator and the text is
// refused. A number too large for strtoll comes back as the largest long long, which the range
// test then refuses for any smaller hi.
bool parseInt(const std::string &text, int64_t lo, int64_t hi, int64_t &out) {
    if (text.empty()) return false;
    char *end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Parses "A-B" (or "AxB" with sep 'x').
bool parsePair(const std::string &text, char sep, int64_t lo, int64_t hi, int64_t &a, int64_t &b) {
    // Splits at the first separator: "10-20" gives 10 and 20, while "-5" gives an empty left part,
    // which parseInt refuses. When only the right part is bad, a has already been written, so
    // callers must not use it after false.
    size_t at = text.find(sep);
    if (at == std::string::npos) return false;
    return parseInt(text.substr(0, at), lo, hi, a) && parseInt(text.substr(at + 1), lo, hi, b);
}

// Pads the number to five digits so that names sort in frame order: frame 7 becomes
// frame-00007.png.
std::string framePath(const std::string &folder, int32_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", frame);
    return (std::filesystem::path(folder) / name).string();
}

// Returns 0 to go on, -1 when --help or --version has already answered, and 2 for bad arguments.
// The loop checks each value by itself; rules that involve several options wait until after it,
// since options may come in any order.
int parseArgs(int argc, char **argv, Options &o) {
    // Shared by --frame, --frames, --all, --ticks and --duration, so that a second one of them is
    // refused, even the same one twice.
    bool frameChosen = false;
    bool sizeChosen = false;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsDone || arg == "--") {
            // After "--" every argument is a file name, even one that starts with '-'.
            if (!optionsDone) {
                // Only the first "--" is the marker; a second one reaches the lines below and is
                // taken as a file name.
                optionsDone = true;
                continue;
            }
            if (o.file.empty()) o.file = arg;
            o.files.push_back(arg);
            continue;
        }
        // Takes the next argument and moves i past it, so the loop does not see it again. The
        // value is taken as it stands, even with a leading dash: in "-o --all" the output is named
        // --all.
        auto value = [&](std::string &v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        int64_t a = 0, b = 0;
        // Answers at once: arguments after it are not looked at, but a mistake before it has
        // already ended the parse.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (arg == "--version") {
            std::puts("swfrender " SWF_VERSION);
            return -1;
        } else if (arg == "--loop") {
            o.loop = true;
        } else if (arg == "--background") {
            if (!value(v)) return usageError(arg + " needs a value");
            if (!parseBackgroundColour(v, o.background))
                return usageError("--background wants RRGGBB, six hexadecimal digits, not \"" + v +
                                  "\"");
        } else if (arg == "--transparent" || arg == "--thumbnail") {
            (arg == "--transparent" ? o.transparent : o.thumbnail) = true;
        } else if (arg == "--quality") {
            if (!value(v)) return usageError(arg + " needs a value");
            if (v != "low" && v != "high")
                return usageError("--quality wants low or high, not \"" + v + "\"");
            o.quality = v == "low" ? QUALITY_LOW : QUALITY_HIGH;
        } else if (arg == "--ticks" || arg == "--duration" || arg == "--crf" ||
                   arg == "--gif-palette" || arg == "--progress") {
            if (!value(v)) return usageError(arg + " needs a value");
            if (arg == "--ticks" || arg == "--duration") {
                if (frameChosen)
                    return usageError(
                        "choose one of --frame, --frames, --all, --ticks and --duration");
                frameChosen = true;
            }
            if (arg == "--ticks") {
                // The lower bound of 1 keeps 0 free to mean that --ticks was not given.
                if (!parseInt(v, 1, limits::kMaxFrames, a)) {
                    return usageError("--ticks wants a number of ticks, not \"" + v + "\"");
                }
                o.ticks = a;
            } else if (arg == "--duration") {
                char *end = nullptr;
                o.durationSeconds = std::strtod(v.c_str(), &end);
                // strtod also reads "nan" and "inf". Writing the test as !(x > 0) refuses a NaN,
                // for which every comparison is false, and the upper bound refuses infinity. The
                // empty text needs its own test, because there *end is the terminator as well.
                if (v.empty() || *end || !(o.durationSeconds > 0) || o.durationSeconds > 86400) {
                    return usageError("--duration wants seconds above 0 and up to 86400, not \"" +
                                      v + "\"");
                }
            } else if (arg == "--crf") {
                // The output's format may not be known yet, as -o can come later, so the wider of
                // the two ranges in the help text is accepted here.
                if (!parseInt(v, 0, 63, a)) {
                    return usageError("--crf wants a quality level 0-63, not \"" + v + "\"");
                }
                o.crf = static_cast<int>(a);
            } else if (arg == "--gif-palette") {
                if (v != "frame" && v != "movie") {
                    return usageError("--gif-palette wants frame or movie, not \"" + v + "\"");
                }
                o.moviePalette = v == "movie";
            } else {
                if (v != "json") return usageError("--progress wants json, not \"" + v + "\"");
                o.jsonProgress = true;
            }
        } else if (arg == "--all" || arg == "--time") {
            if (arg == "--time") {
                o.time = true;
                // Leaves before the frame choice is checked, because --time may be combined with
                // any way of choosing frames.
                continue;
            }
            if (frameChosen)
                return usageError("choose one of --frame, --frames, --all, --ticks and --duration");
            frameChosen = true;
            o.all = o.sequence = true;
        } else if (arg == "-o" || arg == "--frame" || arg == "--frames" || arg == "--size" ||
                   arg == "--scale" || arg == "--depth" || arg == "--events" || arg == "--audio") {
            if (!value(v)) return usageError(arg + " needs a value");
            if (arg == "-o") {
                o.out = v;
            } else if (arg == "--events") {
                o.eventsPath = v;
            } else if (arg == "--audio") {
                o.audioPath = v;
            } else if (arg == "--frame" || arg == "--frames") {
                if (frameChosen)
                    return usageError(
                        "choose one of --frame, --frames, --all, --ticks and --duration");
                frameChosen = true;
                if (arg == "--frame") {
                    // Frames count from 0, so the highest number is one below the limit on their
                    // count.
                    if (!parseInt(v, 0, limits::kMaxFrames - 1, a)) {
                        return usageError("--frame wants a frame number, not \"" + v + "\"");
                    }
                    o.first = o.last = static_cast<int32_t>(a);
                } else {
                    // a and b are compared only after both have parsed. Equal ends are allowed and
                    // give a sequence of one frame.
                    if (!parsePair(v, '-', 0, limits::kMaxFrames - 1, a, b) || b < a) {
                        return usageError("--frames wants A-B with A <= B, not \"" + v + "\"");
                    }
                    o.first = static_cast<int32_t>(a);
                    o.last = static_cast<int32_t>(b);
                    o.sequence = true;
                }
            } else if (arg == "--size" || arg == "--scale") {
                if (sizeChosen) return usageError("choose one of --size and --scale");
                sizeChosen = true;
                if (arg == "--size") {
                    if (!parsePair(v, 'x', 1, limits::kMaxCanvasSide, a, b)) {
                        return usageError("--size wants WxH in 1.." +
                                          std::to_string(limits::kMaxCanvasSide) + ", not \"" + v +
                                          "\"");
                    }
                    o.width = static_cast<int>(a);
                    o.height = static_cast<int>(b);
                } else {
                    char *end = nullptr;
                    o.scale = std::strtod(v.c_str(), &end);
                    // The same form of test as for --duration, so NaN and infinity are refused
                    // here too.
                    if (v.empty() || *end || !(o.scale > 0) || o.scale > 64) {
                        return usageError("--scale wants a number above 0 and up to 64, not \"" +
                                          v + "\"");
                    }
                }
            } else if (arg == "--depth") {
                // The range test rejects wild numbers, and the list then leaves only the four
                // depths: 12 is in range but refused.
                if (!parseInt(v, 8, 32, a) || (a != 8 && a != 16 && a != 24 && a != 32)) {
                    return usageError("--depth wants 8, 16, 24 or 32, not \"" + v + "\"");
                }
                o.depth = static_cast<int>(a);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            // A lone "-" arrives here as well, since an option needs at least one character after
            // its dash.
            if (o.file.empty()) o.file = arg;
            o.files.push_back(arg);
        }
    }
    if (o.file.empty()) return usageError("no movie file given");
    o.framesChosen = frameChosen;
    if (o.files.size() > 1 && !o.thumbnail) {
        return usageError("one movie file at a time (got \"" + o.files[0] + "\" and \"" +
                          o.files[1] + "\")");
    }
    // Thumbnails return before the output kind is worked out, so o.kind stays Unknown for them and
    // writeThumbnails judges the name itself.
    if (o.thumbnail) {
        if (o.out.empty()) return usageError("--thumbnail needs -o OUT.png or -o DIR");
        if (frameChosen || o.time || !o.audioPath.empty() || o.scale > 0) {
            return usageError("--thumbnail chooses its own frame and size (--size WxH only)");
        }
        return 0;
    }
    if (!o.out.empty()) {
        o.kind = outputKindOf(o.out);
        bool movieFile =
            o.kind == OutputKind::Mp4 || o.kind == OutputKind::WebM || o.kind == OutputKind::Gif;
        // An ending that is not recognised is accepted only for a sequence, where -o names a
        // folder.
        if (o.kind == OutputKind::Unknown && !o.sequence) {
            return usageError("-o " + o.out +
                              ": write .png, .mp4, .webm or .gif (or a folder with --frames or "
                              "--all)");
        }
        // From here on a folder counts as PNG output, so with -o given main sees Mp4, WebM, Gif or
        // Png. Unknown remains only when there is no -o.
        if (!movieFile) o.kind = OutputKind::Png;
        if (movieFile && (o.time || !o.audioPath.empty())) {
            return usageError("a video or GIF is written without --time or --audio");
        }
        if (!movieFile && (o.ticks || o.durationSeconds > 0)) {
            return usageError("--ticks and --duration are for a video or GIF");
        }
        if (o.transparent && (o.kind == OutputKind::Mp4 || o.kind == OutputKind::Gif)) {
            return usageError("--transparent keeps the background in PNG and WebM only");
        }
    } else if (o.ticks || o.durationSeconds > 0) {
        return usageError("--ticks and --duration are for a video or GIF");
    }
    // At least one of picture, sound or timing must be asked for, or the run would produce
    // nothing.
    if (o.out.empty() && o.audioPath.empty() && !o.time)
        return usageError("-o OUT or --audio OUT.wav names where to write");
    return 0;
}

}  // namespace

namespace {

// Loads the movie and attaches a window of the size the options ask for (a box the stage is
// fitted into, for a thumbnail). Null with a one-line reason and the exit status.
std::unique_ptr<HeadlessPlayer> makePlayer(const Options &o, const std::string &file,
                                           std::string *error, int *status) {
    // The status starts as failure, so the early returns need not set it; it becomes 0 only once
    // the window is attached.
    auto player = std::make_unique<HeadlessPlayer>();
    *status = 1;
    // Loading comes first because the sizes below are worked out from what the movie declares.
    if (!player->load(file, error)) return nullptr;
    player->present(o.quality, o.background, o.loop);
    int width = o.width, height = o.height;
    // Without --size the window is the movie's stage, and a stage too large for one is named
    // as the file declares it, not as the bounded size that was tried.
    std::string windowName;
    if (o.thumbnail) {
        // A side of the box that was not given falls back to the thumbnail default.
        fitInto(player->getInfo().width, player->getInfo().height, width ? width : kThumbnailWidth,
                height ? height : kThumbnailHeight, width, height);
    } else if (width == 0) {
        windowName =
            "a window for the stage the movie declares, " + player->declaredStage() + " pixels";
        // The factor is named only when it changes the size, so that --scale 1 reads like no scale
        // at all.
        if (o.scale > 0 && o.scale != 1.0) {
            char factor[32];
            std::snprintf(factor, sizeof factor, "%g", o.scale);
            windowName += std::string(", scaled by ") + factor;
        }
        // The declared size is scaled before it is bounded, so that half of a stage too large
        // is not taken for half of the largest canvas.
        double s = o.scale > 0 ? o.scale : 1.0;
        // A pixel is 20 twips: 11000 twips are 550 pixels, and at scale 0.5 the window is 275
        // wide. A stage smaller than a pixel counts as one. The clamp works on the double, before
        // the cast, because a huge stage times 64 would not fit an int and such a conversion is
        // undefined.
        auto scaled = [s](int32_t twips) {
            double v = std::floor(std::max(twips / 20, 1) * s);
            return static_cast<int>(std::clamp(v, 1.0, double(limits::kMaxCanvasSide)));
        };
        width = scaled(player->getInfo().width);
        height = scaled(player->getInfo().height);
    }
    std::string why;
    if (!player->attach(width, height, o.depth, &why, windowName)) {
        if (error) *error = file + ": " + why;
        return nullptr;
    }
    *status = 0;
    return player;
}

// One thumbnail per file: into -o itself for one file named .png, else into the folder -o
// names as NAME.png. A file that fails is reported and the others still written.
int writeThumbnails(const Options &o) {
    // Several files need a folder whatever -o is called, even if its name ends in .png.
    bool intoFolder = o.files.size() > 1 || outputKindOf(o.out) != OutputKind::Png;
    if (intoFolder) {
        std::error_code ec;
        std::filesystem::create_directories(o.out, ec);
        // A folder that already exists is not an error here.
        if (ec) {
            std::fprintf(stderr, "swfrender: %s: cannot make the folder: %s\n", o.out.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    int worst = 0;
    // Each file gets a player of its own, which is released before the next is loaded. One failure
    // makes the final status 1 without ending the loop.
    for (const std::string &file : o.files) {
        std::string error;
        int status = 0;
        std::unique_ptr<HeadlessPlayer> player = makePlayer(o, file, &error, &status);
        RgbImage image;
        std::string path = o.out;
        if (intoFolder) {
            // Only the stem of the input name is kept: clips/intro.swf becomes intro.png in the
            // folder.
            path = (std::filesystem::path(o.out) /
                    (std::filesystem::path(file).stem().string() + ".png"))
                       .string();
        }
        // The steps stop at the first failure, so error holds that step's reason and no picture is
        // written from an image that was not captured.
        if (!player || !captureThumbnail(*player, image, &error) ||
            !writePng(path, image, &error)) {
            std::fprintf(stderr, "swfrender: %s\n", error.c_str());
            worst = 1;
        }
    }
    return worst;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    int parsed = parseArgs(argc, argv, o);
    if (parsed < 0) return 0;
    if (parsed > 0) return parsed;

    EventScript script;
    std::string error;
    // Read before any movie is loaded, so a bad script ends the run with status 2, like a bad
    // argument, for thumbnails too.
    if (!o.eventsPath.empty() && !script.load(o.eventsPath, &error)) {
        std::fprintf(stderr, "swfrender: %s\n", error.c_str());
        return 2;
    }
    if (o.thumbnail) return writeThumbnails(o);
    int status = 0;
    std::unique_ptr<HeadlessPlayer> made = makePlayer(o, o.file, &error, &status);
    if (!made) {
        std::fprintf(stderr, "swfrender: %s\n", error.c_str());
        return status;
    }
    // The reference stays good for the tick loop below: only the video and GIF branch moves the
    // player out of made, and that branch returns.
    HeadlessPlayer &player = *made;
    bool movieFile =
        o.kind == OutputKind::Mp4 || o.kind == OutputKind::WebM || o.kind == OutputKind::Gif;
    // A video or GIF without a frame choice covers the whole movie, as --all does. A count below 1
    // is raised to 1, so last is never below first.
    if (o.all || (movieFile && !o.framesChosen)) {
        int32_t count = player.getInfo().frameCount;
        if (count < 1) count = 1;
        o.first = 0;
        o.last = count - 1;
    }
    if (o.ticks > 0 || o.durationSeconds > 0) {
        int64_t ticks = o.ticks;
        if (o.durationSeconds > 0) {
            double period = std::max(player.framePeriod(), 1);
            // Rounds up to whole ticks so that the time asked for is covered: 1 second at a period
            // of 83 ms is 12.05 periods, hence 13 ticks. The small subtraction keeps a quotient
            // that should be whole, but came out a hair above it, from gaining a tick.
            ticks = std::max<int64_t>(
                1, std::llround(std::ceil(o.durationSeconds * 1000 / period - 1e-9)));
        }
        o.first = 0;
        // The cap is applied before the cast to 32 bits. last is inclusive, so 13 ticks give
        // frames 0 to 12.
        o.last = static_cast<int32_t>(std::min<int64_t>(ticks, limits::kMaxFrames) - 1);
    }
    // Read from the player, not the options, since makePlayer may have worked the size out from
    // the stage or the scale.
    const int width = player.getWidth(), height = player.getHeight();
    if (movieFile) {
        ExportJob job;
        job.out = o.out;
        job.kind = o.kind;
        job.first = o.first;
        job.last = o.last;
        job.crf = o.crf;
        job.moviePalette = o.moviePalette;
        job.transparent = o.transparent;
        job.progress = o.jsonProgress ? ProgressStyle::Json : ProgressStyle::Human;
        // The first player is used first; a GIF's second run gets a fresh one.
        auto maker = [&](std::string *why) {
            // Moving made out leaves it null, so the next call falls through and loads the movie
            // again from its start. The status can be ignored because main returns 1 for any
            // failed export.
            if (made) return std::move(made);
            int ignored = 0;
            return makePlayer(o, o.file, why, &ignored);
        };
        if (!exportMovie(maker, script, job, &error)) {
            std::fprintf(stderr, "swfrender: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    // For a single frame -o is the picture's own path, so no folder is made.
    if (!o.out.empty() && o.sequence) {
        std::error_code ec;
        std::filesystem::create_directories(o.out, ec);
        if (ec) {
            std::fprintf(stderr, "swfrender: %s: cannot make the folder: %s\n", o.out.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }

    // The sound of tick k ends at k frame periods; what ticks before the first frame play is
    // mixed too, and dropped.
    WavWriter wav;
    // Opened before the first tick, so that a path that cannot be written fails before any
    // rendering is done.
    if (!o.audioPath.empty() && !wav.open(o.audioPath, kAudioRate, &error)) {
        std::fprintf(stderr, "swfrender: %s\n", error.c_str());
        return 1;
    }
    std::vector<int16_t> sound;
    int64_t soundFrames = 0;  // mixed so far
    auto mixTo = [&](int32_t tick, bool keep) {
        // The end is worked out from the tick number, not added up, so rounding does not build up.
        // At 83 ms tick 1 ends at sample frame 3660 and tick 10 at 36603, where ten steps of 3660
        // would reach only 36600. The 64-bit first factor keeps the product from overflowing.
        int64_t end = int64_t{tick} * player.framePeriod() * kAudioRate / 1000;
        while (soundFrames < end) {
            // Mixes at most 4096 sample frames at a time, which bounds the buffer; each frame is
            // two samples, left and right.
            uint32_t n = static_cast<uint32_t>(std::min<int64_t>(end - soundFrames, 4096));
            sound.resize(size_t{n} * 2);
            FlashMixAudio(player.getHandle(), sound.data(), n, kAudioRate);
            soundFrames += n;
            // Mixing goes ahead even when the result is dropped, so that the sound of the first
            // wanted frame starts at the right place.
            if (keep && !wav.write(sound.data(), n, &error)) return false;
        }
        return true;
    };

    const int32_t wanted = o.last - o.first + 1;
    std::vector<double> drawTimes;  // milliseconds, of the ticks that drew
    std::vector<DeliveredEvent> delivered;
    RgbImage image;
    // The size is set once, as the loop passes only the pixel bytes to be filled.
    image.width = width;
    image.height = height;
    std::vector<uint8_t> rgba;
    ExportProgress progress(o.jsonProgress ? ProgressStyle::Json : ProgressStyle::Human, wanted,
                            o.out.empty() ? "rendered" : "written");
    // Starts at 0 whatever the first wanted frame is, because a picture depends on all the ticks
    // and events before it. --frame 10 runs 11 ticks and writes one picture.
    for (int32_t frame = 0; frame <= o.last; ++frame) {
        int32_t tick = frame + 1;
        int blitsBefore = player.blitCount();
        auto start = std::chrono::steady_clock::now();
        player.tick();
        // Events are delivered inside the timed span, so any drawing they cause counts towards
        // this frame.
        for (const ScriptedEvent &e : script.eventsAfterTick(tick)) player.deliver(e, delivered);
        // The clock stops before sound, reading back and PNG writing, which leaves those out of
        // the render time.
        auto end = std::chrono::steady_clock::now();
        // Nothing here uses the delivered events; clearing the list keeps it from growing over a
        // long run.
        delivered.clear();
        player.takeUrls();
        if (!o.audioPath.empty() && !mixTo(tick, frame >= o.first)) {
            std::fprintf(stderr, "swfrender: %s\n", error.c_str());
            return 1;
        }
        // Must come after the sound step, which has to run for the skipped frames as well.
        if (frame < o.first) continue;
        // An unchanged count means nothing was drawn. Such ticks are left out, since their tiny
        // times would pull the minimum and the median down.
        if (player.blitCount() != blitsBefore) {
            drawTimes.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        if (!o.out.empty()) {
            bool read =
                o.transparent ? readRgba(player, true, image.rgb, rgba) : player.readRgb(image.rgb);
            if (!read) {
                std::fprintf(stderr, "swfrender: %s: cannot read the window back\n",
                             o.file.c_str());
                return 1;
            }
            // Without a sequence first equals last, so -o is written exactly once.
            std::string path = o.sequence ? framePath(o.out, frame) : o.out;
            bool written = o.transparent ? writePngRgba(path, width, height, rgba.data(), &error)
                                         : writePng(path, image, &error);
            if (!written) {
                // The PNG writer's message already names the path.
                std::fprintf(stderr, "swfrender: %s\n", error.c_str());
                return 1;
            }
        }
        // Measuring a long run takes as long as writing it, so both report their progress,
        // and the last line says the run is complete.
        progress.frameDone();
    }
    // A failure to complete the sound file fails the run, even when every picture has been
    // written.
    if (!o.audioPath.empty() && !wav.finish(&error)) {
        std::fprintf(stderr, "swfrender: %s\n", error.c_str());
        return 1;
    }
    if (o.time) {
        // The summary below reads the first, middle and last entries, so an empty list has to be
        // handled apart.
        if (drawTimes.empty()) {
            std::fprintf(stderr, "swfrender: no tick drew among the %d frames asked for\n", wanted);
        } else {
            std::sort(drawTimes.begin(), drawTimes.end());
            size_t n = drawTimes.size();
            // With an even number of times the two middle ones are averaged: 2, 3, 5 and 9 ms give
            // a median of 4 ms. This relies on the sort above, as do the minimum and maximum taken
            // from the ends.
            double median =
                n % 2 ? drawTimes[n / 2] : (drawTimes[n / 2 - 1] + drawTimes[n / 2]) / 2;
            std::fprintf(stderr,
                         "swfrender: %zu of %d ticks drew at %dx%d, %d-bit; render time per frame: "
                         "min %.3f ms, median %.3f ms, max %.3f ms\n",
                         n, wanted, width, height, o.depth, drawTimes.front(), median,
                         drawTimes.back());
        }
    }
    return 0;
}
