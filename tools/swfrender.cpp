// swfrender: renders frames of a movie to PNG through the engine on the memory back end, by
// the same FlashRun calls a player makes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "eventscript.h"
#include "headlessplayer.h"
#include "movielimits.h"
#include "pngio.h"
#include "wavwriter.h"

namespace {

const char kUsage[] =
    "usage: swfrender FILE -o OUT.png [--frame N | --frames A-B | --all]\n"
    "                 [--size WxH | --scale S] [--depth 8|16|24|32] [--events SCRIPT]\n"
    "                 [--audio OUT.wav]\n"
    "       swfrender FILE --audio OUT.wav [--frame N | --frames A-B | --all] [...]\n"
    "       swfrender FILE --time [--frame N | --frames A-B | --all] [...]\n"
    "\n"
    "Plays the movie from the start on a memory screen and writes what the window shows.\n"
    "Frame N is the picture after timer tick N+1 (ticks count from 1) and the scripted\n"
    "events of that tick: for a movie that plays straight through, its frame N.\n"
    "\n"
    "  -o PATH       the PNG file to write; with --frames or --all a folder (made when\n"
    "                missing) that receives frame-NNNNN.png, one per frame.\n"
    "  --frame N     one frame (default 0).\n"
    "  --frames A-B  frames A to B inclusive.\n"
    "  --all         every frame of the movie's frame count.\n"
    "  --size WxH    window size in pixels (default: the movie's own size).\n"
    "  --scale S     the movie's own size times S (for example 2 or 0.5).\n"
    "  --depth D     screen depth in bits: 8 (palette), 16, 24 or 32 (default 32).\n"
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
    "  --            ends the options: what follows is the file name, even '-name'.\n"
    "\n"
    "Runs of more than 50 frames report their progress on standard error every 50\n"
    "frames and when done.\n"
    "\n"
    "Exit status: 0 when every frame was written, 1 for a file that cannot be read, is not\n"
    "an uncompressed movie or cannot be written, 2 for bad arguments.\n";

// Sequences longer than this report their progress on stderr.
constexpr int kProgressEvery = 50;

struct Options {
    std::string file;
    std::string out;
    int32_t first = 0;
    int32_t last = 0;
    bool all = false;
    bool sequence = false;
    int width = 0;
    int height = 0;
    double scale = 0;
    int depth = 32;
    std::string eventsPath;
    std::string audioPath;
    bool time = false;
};

// The rate of the sound --audio writes.
constexpr uint32_t kAudioRate = 44100;

int usageError(const std::string &message) {
    std::fprintf(stderr, "swfrender: %s (see --help)\n", message.c_str());
    return 2;
}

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
    size_t at = text.find(sep);
    if (at == std::string::npos) return false;
    return parseInt(text.substr(0, at), lo, hi, a) && parseInt(text.substr(at + 1), lo, hi, b);
}

std::string framePath(const std::string &folder, int32_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", frame);
    return (std::filesystem::path(folder) / name).string();
}

int parseArgs(int argc, char **argv, Options &o) {
    bool frameChosen = false;
    bool sizeChosen = false;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsDone || arg == "--") {
            // After "--" every argument is a file name, even one that starts with '-'.
            if (!optionsDone) {
                optionsDone = true;
                continue;
            }
            if (!o.file.empty()) {
                return usageError("one movie file at a time (got \"" + o.file + "\" and \"" + arg +
                                  "\")");
            }
            o.file = arg;
            continue;
        }
        auto value = [&](std::string &v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        int64_t a = 0, b = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (arg == "--all" || arg == "--time") {
            if (arg == "--time") {
                o.time = true;
                continue;
            }
            if (frameChosen) return usageError("choose one of --frame, --frames and --all");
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
                if (frameChosen) return usageError("choose one of --frame, --frames and --all");
                frameChosen = true;
                if (arg == "--frame") {
                    if (!parseInt(v, 0, limits::kMaxFrames - 1, a)) {
                        return usageError("--frame wants a frame number, not \"" + v + "\"");
                    }
                    o.first = o.last = static_cast<int32_t>(a);
                } else {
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
                    if (v.empty() || *end || !(o.scale > 0) || o.scale > 64) {
                        return usageError("--scale wants a number above 0 and up to 64, not \"" +
                                          v + "\"");
                    }
                }
            } else if (arg == "--depth") {
                if (!parseInt(v, 8, 32, a) || (a != 8 && a != 16 && a != 24 && a != 32)) {
                    return usageError("--depth wants 8, 16, 24 or 32, not \"" + v + "\"");
                }
                o.depth = static_cast<int>(a);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (o.file.empty()) {
            o.file = arg;
        } else {
            return usageError("one movie file at a time (got \"" + o.file + "\" and \"" + arg +
                              "\")");
        }
    }
    if (o.file.empty()) return usageError("no movie file given");
    if (o.out.empty() && o.audioPath.empty() && !o.time)
        return usageError("-o OUT or --audio OUT.wav names where to write");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    int parsed = parseArgs(argc, argv, o);
    if (parsed < 0) return 0;
    if (parsed > 0) return parsed;

    EventScript script;
    std::string error;
    if (!o.eventsPath.empty() && !script.load(o.eventsPath, &error)) {
        std::fprintf(stderr, "swfrender: %s\n", error.c_str());
        return 2;
    }
    HeadlessPlayer player;
    if (!player.load(o.file, &error)) {
        std::fprintf(stderr, "swfrender: %s\n", error.c_str());
        return 1;
    }
    if (o.all) {
        int32_t count = player.getInfo().frameCount;
        if (count < 1) count = 1;
        o.first = 0;
        o.last = count - 1;
    }
    int width = o.width, height = o.height;
    // Without --size the window is the movie's stage, and a stage too large for one is named
    // as the file declares it, not as the bounded size that was tried.
    std::string windowName;
    if (width == 0) {
        windowName =
            "a window for the stage the movie declares, " + player.declaredStage() + " pixels";
        if (o.scale > 0 && o.scale != 1.0) {
            char factor[32];
            std::snprintf(factor, sizeof factor, "%g", o.scale);
            windowName += std::string(", scaled by ") + factor;
        }
        // The declared size is scaled before it is bounded, so that half of a stage too large
        // is not taken for half of the largest canvas.
        double s = o.scale > 0 ? o.scale : 1.0;
        auto scaled = [s](int32_t twips) {
            double v = std::floor(std::max(twips / 20, 1) * s);
            return static_cast<int>(std::clamp(v, 1.0, double(limits::kMaxCanvasSide)));
        };
        width = scaled(player.getInfo().width);
        height = scaled(player.getInfo().height);
    }
    if (!player.attach(width, height, o.depth, &error, windowName)) {
        std::fprintf(stderr, "swfrender: %s: %s\n", o.file.c_str(), error.c_str());
        return 1;
    }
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
    if (!o.audioPath.empty() && !wav.open(o.audioPath, kAudioRate, &error)) {
        std::fprintf(stderr, "swfrender: %s\n", error.c_str());
        return 1;
    }
    std::vector<int16_t> sound;
    int64_t soundFrames = 0;  // mixed so far
    auto mixTo = [&](int32_t tick, bool keep) {
        int64_t end = int64_t{tick} * player.framePeriod() * kAudioRate / 1000;
        while (soundFrames < end) {
            uint32_t n = static_cast<uint32_t>(std::min<int64_t>(end - soundFrames, 4096));
            sound.resize(size_t{n} * 2);
            FlashMixAudio(player.getHandle(), sound.data(), n, kAudioRate);
            soundFrames += n;
            if (keep && !wav.write(sound.data(), n, &error)) return false;
        }
        return true;
    };

    const int32_t wanted = o.last - o.first + 1;
    std::vector<double> drawTimes;  // milliseconds, of the ticks that drew
    std::vector<DeliveredEvent> delivered;
    RgbImage image;
    image.width = width;
    image.height = height;
    int32_t done = 0;
    for (int32_t frame = 0; frame <= o.last; ++frame) {
        int32_t tick = frame + 1;
        int blitsBefore = player.blitCount();
        auto start = std::chrono::steady_clock::now();
        player.tick();
        for (const ScriptedEvent &e : script.eventsAfterTick(tick)) player.deliver(e, delivered);
        auto end = std::chrono::steady_clock::now();
        delivered.clear();
        player.takeUrls();
        if (!o.audioPath.empty() && !mixTo(tick, frame >= o.first)) {
            std::fprintf(stderr, "swfrender: %s\n", error.c_str());
            return 1;
        }
        if (frame < o.first) continue;
        if (player.blitCount() != blitsBefore) {
            drawTimes.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        if (!o.out.empty()) {
            if (!player.readRgb(image.rgb)) {
                std::fprintf(stderr, "swfrender: %s: cannot read the window back\n",
                             o.file.c_str());
                return 1;
            }
            std::string path = o.sequence ? framePath(o.out, frame) : o.out;
            if (!writePng(path, image, &error)) {
                // The PNG writer's message already names the path.
                std::fprintf(stderr, "swfrender: %s\n", error.c_str());
                return 1;
            }
        }
        // Measuring a long run takes as long as writing it, so both report their progress,
        // and the last line says the run is complete.
        ++done;
        if (wanted > kProgressEvery && (done % kProgressEvery == 0 || done == wanted)) {
            std::fprintf(stderr, "swfrender: %d of %d frames %s\n", done, wanted,
                         o.out.empty() ? "rendered" : "written");
        }
    }
    if (!o.audioPath.empty() && !wav.finish(&error)) {
        std::fprintf(stderr, "swfrender: %s\n", error.c_str());
        return 1;
    }
    if (o.time) {
        if (drawTimes.empty()) {
            std::fprintf(stderr, "swfrender: no tick drew among the %d frames asked for\n", wanted);
        } else {
            std::sort(drawTimes.begin(), drawTimes.end());
            size_t n = drawTimes.size();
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
