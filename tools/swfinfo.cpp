// swfinfo: what a movie file holds (header facts, frames and their controls), and with
// --timeline how it plays, tick by tick, drawn into a frame buffer of its own.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eventscript.h"
#include "headlessplayer.h"
#include "inspect.h"
#include "jsonwriter.h"

namespace {

// Printed as it stands by --help, while the error messages in main only point to it. The defaults
// and key names it promises are set elsewhere in this file (Options, printSummary, runTimeline,
// runTrace), so a change there needs the matching change here.
const char kUsage[] =
    "usage: swfinfo [--json] FILE...\n"
    "       swfinfo --timeline [--json] [--ticks N] [--events SCRIPT] [--quality low|high]\n"
    "               [--background RRGGBB] [--loop] FILE\n"
    "       swfinfo --trace [--ticks N] FILE\n"
    "\n"
    "Prints what each movie file holds: format version, frame size in twips and pixels,\n"
    "frame rate, frame count, and per frame its label and how many controls of each kind\n"
    "it holds (place, place2, remove, removeAtDepth, actions, soundStart, soundStopAll,\n"
    "background).\n"
    "\n"
    "  --json        one JSON object per file, one per line, with the keys file, version,\n"
    "                frameRate, frameCount, width, height (twips) and frames (a list of\n"
    "                objects with label and the count of each control kind).\n"
    "  --timeline    plays the movie headless (memory screen, 32-bit) by timer ticks until\n"
    "                it stops or its frames are done, and prints per tick the frame shown,\n"
    "                the display list (depth, character id, type), the background colour,\n"
    "                the action codes of the frame applied (and of the target of a jump it\n"
    "                makes while stopping), and the URL requests made.\n"
    "                With --json one object per tick with the keys tick, frame, playing,\n"
    "                result (FlashRun's answer), displayList, background, actions, urls.\n"
    "  --trace       plays the movie headless by timer ticks and prints exactly what its\n"
    "                scripts trace, one line per trace call, and nothing else on standard\n"
    "                output (the engine's messages go to standard error).\n"
    "  --ticks N     play at most N ticks (default: frame count + 1, or up to the last\n"
    "                scripted event; with --trace, frame count + 1 and at least 10).\n"
    "  --events SCRIPT  pointer events, one a line: \"TICK move X Y\", \"TICK down X Y\" or\n"
    "                \"TICK up X Y\" (window pixels from the top-left, ticks count from 1,\n"
    "                '#' starts a comment line), delivered in file order right after timer\n"
    "                tick TICK. A press or release away from the last pointer position is\n"
    "                preceded by a move there, as a window system reports it. Each tick\n"
    "                then also lists events (what was delivered and FlashRun's answer) and\n"
    "                buttons (each button on the main display list with its state:\n"
    "                idle, overUp, overDown or outDown).\n"
    "  --quality Q   with --timeline, the quality the movie is drawn at: low (the\n"
    "                engine's exact picture) or high (the default).\n"
    "  --background RRGGBB  with --timeline, the stage colour, six hexadecimal digits, for a\n"
    "                movie that sets none (default FFFFFF, white).\n"
    "  --loop        with --timeline, start the movie again after its last frame (default:\n"
    "                it stops there).\n"
    "  --help        this text.\n"
    "  --version     the version.\n"
    "  --            ends the options: what follows is a file name, even '-name'.\n"
    "\n"
    "Compressed movies (CWS, ZWS) are inflated first.\n"
    "A file that cannot be read or is not a movie gets a one-line message on\n"
    "standard error; the other files are still reported and the exit status is 1 (2 for bad\n"
    "arguments). With --json the engine's own messages go to standard error, so that\n"
    "standard output holds JSON only.\n";

// The order matters: entry k names the counter controls[k] of a FrameInfo. The same strings serve
// as JSON keys and as words in the text report.
const char *const kKindNames[] = {"place",   "place2",     "remove",       "removeAtDepth",
                                  "actions", "soundStart", "soundStopAll", "background"};
constexpr int kKinds = INSPECT_CONTROL_KINDS;
// Both report loops index kKindNames and controls with the same k, so a control kind added to the
// inspect header without a name here stops the build instead of reading past the array.
static_assert(sizeof kKindNames / sizeof kKindNames[0] == kKinds);

// What the command line asked for. main fills it and checks the combinations; the run functions
// then only read it and rely on those checks, for example when they take files[0].
struct Options {
    bool json = false;
    bool timeline = false;
    bool trace = false;
    // -1 means the option was not given, and each play mode then works out its own default. A
    // given 0 is a real value: no tick is played.
    int64_t ticks = -1;
    std::string eventsPath;
    int32_t quality = QUALITY_HIGH;
    uint32_t background = kToolBackground;
    bool loop = false;
    // The defaults of background and loop are also values a user may give, so the fields
    // themselves cannot tell whether the option was used. main needs that to refuse them without
    // --timeline.
    bool presentationChosen = false;  // --background or --loop given
    std::vector<std::string> files;
};

// Where the tool writes its report: standard output.
FILE *report = stdout;

// With --json the report is the whole of standard output, so the engine's messages, wherever
// it prints them otherwise, go to standard error.
void messageToStandardError(int32_t, const char *text, void *) {
    std::fputs(text, stderr);
    // The text comes without a line end of its own, and fputs adds none.
    std::fputc('\n', stderr);
}

// Chosen for all three modes and set before load, so that messages about reading the file are
// already routed. Trace needs it as much as JSON does, because its standard output may hold trace
// lines only. Null leaves the messages where they go without a handler.
FlashMessageHandler engineMessages(const Options &options) {
    return options.json || options.trace ? messageToStandardError : nullptr;
}

// The frame's label and control counts; a frame the timeline does not have has neither.
FrameInfo frameInfo(FlashHandle handle, int32_t frame) {
    FrameInfo info{};
    // The label becomes an empty string, never null, on failure: printSummary looks at its first
    // character without a null check. Rebuilding the whole struct also drops anything a failed
    // call may have left in it.
    if (!FlashInspectFrame(handle, frame, &info)) info = FrameInfo{"", {}};
    return info;
}

// Reports a loaded movie without playing it. The frame count shown comes from the header, but the
// frames listed come from the main timeline, so the two can be read apart when they differ. A
// movie without a timeline lists no frames: an empty array in JSON, no frame lines in text.
void printSummary(const std::string &file, HeadlessPlayer &player, bool json) {
    const MovieInfo &info = player.getInfo();
    TimelineInfo timeline{};
    const bool hasTimeline = FlashInspectTimeline(player.getHandle(), &timeline) != 0;
    int32_t frames = hasTimeline ? timeline.frameCount : 0;
    if (json) {
        JsonWriter w(report);
        w.beginObject();
        w.key("file").value(file);
        w.key("version").value(info.version);
        w.key("frameRate").value(info.frameRate);
        w.key("frameCount").value(info.frameCount);
        w.key("width").value(info.width);
        w.key("height").value(info.height);
        w.key("frames").beginArray();
        for (int32_t i = 0; i < frames; ++i) {
            const FrameInfo frame = frameInfo(player.getHandle(), i);
            w.beginObject();
            w.key("label").value(frame.label);
            // Zero counts are written too, so every frame object has the same keys; the text form
            // leaves them out.
            for (int k = 0; k < kKinds; ++k) w.key(kKindNames[k]).value(frame.controls[k]);
            w.endObject();
        }
        w.endArray();
        // The key is there only when the number is above zero, so a reader has to take its absence
        // as none.
        if (hasTimeline && timeline.extraFrames > 0) {
            w.key("extraFrames").value(timeline.extraFrames);
        }
        w.endObject();
        w.endLine();
        return;
    }
    std::fprintf(report, "%s\n", file.c_str());
    std::fprintf(report, "  version     %d\n", info.version);
    // A pixel is 20 twips, and the integer division drops the rest: 11000 twips give 550 pixels,
    // and so do 11010.
    std::fprintf(report, "  frame size  %d x %d twips (%d x %d pixels)\n", info.width, info.height,
                 info.width / 20, info.height / 20);
    std::fprintf(report, "  frame rate  %d\n", info.frameRate);
    std::fprintf(report, "  frame count %d\n", info.frameCount);
    if (hasTimeline && timeline.extraFrames > 0) {
        std::fprintf(report,
                     "  %d ShowFrame tags beyond the frame count (their controls dropped)\n",
                     timeline.extraFrames);
    }
    for (int32_t i = 0; i < frames; ++i) {
        const FrameInfo frame = frameInfo(player.getHandle(), i);
        std::fprintf(report, "  frame %d", i);
        if (*frame.label) std::fprintf(report, " \"%s\"", frame.label);
        std::fputc(':', report);
        // Tells whether a kind has been printed yet, which decides the comma before the next one
        // and the closing words. Two place controls and one actions control give "frame 0: place
        // 2, actions 1"; a frame with nothing gives "frame 0: no controls".
        bool any = false;
        for (int k = 0; k < kKinds; ++k) {
            if (frame.controls[k] == 0) continue;
            std::fprintf(report, "%s %s %d", any ? "," : "", kKindNames[k], frame.controls[k]);
            any = true;
        }
        std::fputs(any ? "\n" : " no controls\n", report);
    }
}

// The action codes of the frame's action controls, in order.
std::vector<int> actionCodes(FlashHandle handle, int32_t frame) {
    // Asked twice: the first call, with no buffer, only returns how many codes there are, and the
    // second fills a buffer of that size. The movie must not be ticked in between, or the count
    // could be out of date.
    std::vector<uint8_t> codes(
        static_cast<size_t>(FlashInspectFrameActions(handle, frame, nullptr, 0)));
    FlashInspectFrameActions(handle, frame, codes.data(), static_cast<int32_t>(codes.size()));
    // Widened from bytes to int so that the codes are written as numbers and not taken for
    // characters.
    return std::vector<int>(codes.begin(), codes.end());
}

// The main display list as it stands.
std::vector<DisplayEntry> displayEntries(FlashHandle handle) {
    // The same two steps as in actionCodes: count first, then fill.
    std::vector<DisplayEntry> entries(
        static_cast<size_t>(FlashInspectDisplayList(handle, nullptr, 0)));
    FlashInspectDisplayList(handle, entries.data(), static_cast<int32_t>(entries.size()));
    return entries;
}

// Looks through the whole script instead of taking its last entry, so it does not depend on the
// events being in tick order. Without events the answer is 0, which lets the early stop in
// runTimeline apply from the first tick.
int64_t lastEventTick(const EventScript &script) {
    int64_t last = 0;
    for (const ScriptedEvent &e : script.getEvents()) {
        if (e.tick > last) last = e.tick;
    }
    return last;
}

// Plays one movie and reports after each tick. Within a tick the order is fixed: note whether the
// movie plays, tick, read the frame and its actions, deliver the scripted events, then read what
// the report shows. Returns 2 for a bad event script, since that is a bad argument, and 1 for a
// movie that cannot be loaded or shown.
int runTimeline(const Options &options) {
    const std::string &file = options.files[0];
    EventScript script;
    std::string error;
    // Depends on the option, not on what the script holds: with --events the JSON has its events
    // and buttons keys on every tick, even when the lists are empty.
    bool withEvents = !options.eventsPath.empty();
    if (withEvents && !script.load(options.eventsPath, &error)) {
        std::fprintf(stderr, "swfinfo: %s\n", error.c_str());
        return 2;
    }
    HeadlessPlayer player;
    player.setMessageHandler(engineMessages(options), nullptr);
    if (!player.load(file, &error)) {
        std::fprintf(stderr, "swfinfo: %s\n", error.c_str());
        return 1;
    }
    player.present(options.quality, options.background, options.loop);
    if (!player.attach(
            player.movieWidthPixels(), player.movieHeightPixels(), 32, &error,
            "a window for the stage the movie declares, " + player.declaredStage() + " pixels")) {
        std::fprintf(stderr, "swfinfo: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    const FlashHandle handle = player.getHandle();
    // The main timeline's state now; false when the movie has none.
    TimelineInfo timeline{};
    // Overwrites the one shared timeline variable, so each later use of its fields sees the state
    // at the last call. That is why it is called again before the tick, after it and after the
    // events.
    auto readTimeline = [&] { return FlashInspectTimeline(handle, &timeline) != 0; };
    const bool hasTimeline = readTimeline();
    int64_t ticks = options.ticks;
    int64_t lastEvent = lastEventTick(script);
    if (ticks < 0) {
        // Widened before adding one, so the sum cannot overflow. A movie of 10 frames gets 11
        // ticks; a last event at tick 25 raises that to 25, while one at tick 4 leaves it at 11. A
        // count given with --ticks is not raised, so events after it are not delivered.
        ticks = static_cast<int64_t>(player.getInfo().frameCount) + 1;
        if (lastEvent > ticks) ticks = lastEvent;
    }
    for (int64_t t = 1; t <= ticks; ++t) {
        // Has to be read before the tick, because the frame applied may itself stop the movie. Its
        // actions still ran and must be listed, whereas a movie that was already stopped applies
        // no new frame and would otherwise show the old codes again on each tick.
        bool wasPlaying = hasTimeline && readTimeline() && timeline.playing;
        int32_t result = player.tick();
        if (hasTimeline) readTimeline();
        int32_t frame = hasTimeline ? timeline.currentFrame : 0;
        std::vector<int> codes;
        if (wasPlaying && hasTimeline) codes = actionCodes(handle, frame);
        // A stopped movie shows its next frame: the same frame, or the target of a jump made
        // while stopped, which the engine applies at once, actions included. When this tick's
        // frame made that jump, the target's action codes ran in the same tick.
        FrameInfo next{};
        // Say the tick applies frame 4, whose script jumps to frame 9 and stays stopped:
        // currentFrame is 4 and nextFrame 9, so the report names frame 9 and lists the codes of
        // frame 4 followed by those of frame 9. The FlashInspectFrame call only checks that the
        // target exists; if it does not, the current frame stays.
        if (hasTimeline && !timeline.playing && timeline.nextFrame != frame &&
            FlashInspectFrame(handle, timeline.nextFrame, &next)) {
            frame = timeline.nextFrame;
            if (wasPlaying) {
                std::vector<int> more = actionCodes(handle, frame);
                codes.insert(codes.end(), more.begin(), more.end());
            }
        }
        // Can hold more entries than the script has for this tick, since a move may be put in
        // before a press or release.
        std::vector<DeliveredEvent> delivered;
        for (const ScriptedEvent &e : script.eventsAfterTick(static_cast<int32_t>(t))) {
            player.deliver(e, delivered);
        }
        for (const DeliveredEvent &d : delivered) {
            // An event can wake a movie whose tick answered 0. Taking over its answer keeps the
            // loop from ending on this tick, so what the event started is played and reported.
            // Each event's own answer is still listed separately.
            if (d.result) result = 1;
        }
        // Collected after the events, so a request made by a button is listed under the tick whose
        // event caused it.
        auto urls = player.takeUrls();
        // Read again because an event may have started or stopped the movie. The call also
        // refreshes the timeline fields used just below.
        const bool playing = hasTimeline && readTimeline() && timeline.playing;
        // An event may move the timeline (a button's jump): the line then names the frame the
        // display list below shows, as a stopped movie's jump is shown at once.
        if (!delivered.empty() && hasTimeline) {
            // Only the frame number is corrected here. The codes stay those of the tick itself, so
            // actions run by an event's jump are not among them.
            frame = timeline.currentFrame;
            if (!playing && timeline.nextFrame != frame &&
                FlashInspectFrame(handle, timeline.nextFrame, &next)) {
                frame = timeline.nextFrame;
            }
        }
        const std::vector<DisplayEntry> items = displayEntries(handle);
        struct {
            int32_t red = 0, green = 0, blue = 0;
        } background;
        // A null pointer stands for a movie with no background colour, which keeps that case apart
        // from black, 0,0,0. JSON then writes null and the text line leaves the colour out.
        const auto *bg =
            FlashInspectBackground(handle, &background.red, &background.green, &background.blue)
                ? &background
                : nullptr;
        if (options.json) {
            JsonWriter w(report);
            w.beginObject();
            w.key("tick").value(t);
            w.key("frame").value(frame);
            w.key("playing").boolean(playing);
            w.key("result").value(result);
            w.key("displayList").beginArray();
            for (const DisplayEntry &item : items) {
                w.beginObject().key("depth").value(item.depth);
                w.key("id").value(item.id);
                w.key("type").value(item.type);
                w.endObject();
            }
            w.endArray();
            w.key("background");
            if (bg) {
                w.beginArray().value(bg->red).value(bg->green).value(bg->blue).endArray();
            } else {
                w.null();
            }
            w.key("actions").beginArray();
            for (int c : codes) w.value(c);
            w.endArray();
            w.key("urls").beginArray();
            // Each request is a pair: the URL first, its target second.
            for (const auto &u : urls) w.beginArray().value(u.first).value(u.second).endArray();
            w.endArray();
            if (withEvents) {
                w.key("events").beginArray();
                for (const DeliveredEvent &d : delivered) {
                    w.beginObject().key("type").value(EventScript::messageName(d.message));
                    w.key("message").value(d.message);
                    w.key("x").value(d.x).key("y").value(d.y);
                    w.key("result").value(d.result);
                    // Written only when true, so a missing key means that the event stands in the
                    // script itself.
                    if (d.synthesized) w.key("synthesized").boolean(true);
                    w.endObject();
                }
                w.endArray();
                w.key("buttons").beginArray();
                for (const DisplayEntry &item : items) {
                    // buttonState is null for anything on the display list that is not a button.
                    if (!item.buttonState) continue;
                    w.beginObject().key("depth").value(item.depth);
                    w.key("id").value(item.id);
                    w.key("state").value(item.buttonState);
                    w.endObject();
                }
                w.endArray();
            }
            w.endObject();
            w.endLine();
        } else {
            // The cast makes the argument match %lld whatever type int64_t is on the platform.
            std::fprintf(report, "tick %lld: frame %d%s, answer %d", static_cast<long long>(t),
                         frame, playing ? "" : " (stopped)", result);
            if (bg) std::fprintf(report, ", background %d,%d,%d", bg->red, bg->green, bg->blue);
            std::fputc('\n', report);
            for (const DisplayEntry &item : items) {
                std::fprintf(report, "  depth %d: %s %d\n", item.depth, item.type, item.id);
            }
            if (!codes.empty()) {
                std::fputs("  actions", report);
                // Hexadecimal with at least two digits here, but decimal in JSON: a code of 7 is
                // 0x07 in the text and 7 there.
                for (int c : codes) std::fprintf(report, " 0x%02X", c);
                std::fputc('\n', report);
            }
            for (const auto &u : urls) {
                std::fprintf(report, "  url \"%s\" target \"%s\"\n", u.first.c_str(),
                             u.second.c_str());
            }
            for (const DeliveredEvent &d : delivered) {
                std::fprintf(report, "  event %s %d %d%s: answer %d\n",
                             EventScript::messageName(d.message), d.x, d.y,
                             d.synthesized ? " (sent before the press or release)" : "", d.result);
            }
            if (withEvents) {
                for (const DisplayEntry &item : items) {
                    if (!item.buttonState) continue;
                    std::fprintf(report, "  button %d at depth %d: %s\n", item.id, item.depth,
                                 item.buttonState);
                }
            }
        }
        // Stopped with nothing animating, and no scripted event can wake it: done.
        if (result == 0 && t >= lastEvent) break;
    }
    return 0;
}

// --trace: each traced line as it comes, on the report stream.
void printTrace(const char *text, void *) {
    // fputs and not fprintf, because the text comes from the movie and a percent sign in it must
    // be printed as it is.
    std::fputs(text, report);
    std::fputc('\n', report);
}

// Plays without attaching a frame buffer. Unlike runTimeline it ignores what each tick answers and
// plays the full number of ticks, so a script that traces after a quiet spell is still heard.
int runTrace(const Options &options) {
    HeadlessPlayer player;
    player.setMessageHandler(engineMessages(options), nullptr);
    std::string error;
    if (!player.load(options.files[0], &error)) {
        std::fflush(report);
        std::fprintf(stderr, "swfinfo: %s\n", error.c_str());
        return 1;
    }
    // Set before the first tick, so that the lines of the first frame are caught.
    player.setTraceHandler(printTrace, nullptr);
    int64_t ticks = options.ticks;
    if (ticks < 0) {
        ticks = static_cast<int64_t>(player.getInfo().frameCount) + 1;
        // A movie of one frame would get only 2 ticks from the frame count; it is given 10.
        if (ticks < 10) ticks = 10;
    }
    for (int64_t t = 1; t <= ticks; ++t) player.tick();
    std::fflush(report);
    return 0;
}

// Accepts a whole decimal number from 0 to 100000000 and leaves out unchanged otherwise. "12"
// passes; "12x" fails because end stops at the x, and "abc" because end stays at the start. An
// empty text would leave end on the terminator, hence its own test. A number too big for strtoll
// comes back as the largest long long and fails the upper limit.
bool parseCount(const char *text, int64_t &out) {
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || v < 0 || v > 100000000) return false;
    out = v;
    return true;
}

}  // namespace

// Reads all the arguments first, checks the combinations next, and only then opens files, so
// neither the order of options nor their place among the file names matters. An option given twice
// keeps its last value.
int main(int argc, char **argv) {
    Options options;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsDone) {
            options.files.push_back(arg);
        } else if (arg == "--") {
            // Whatever follows is a file name, even when it starts with '-'.
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("swfinfo " SWF_VERSION);
            return 0;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--timeline") {
            options.timeline = true;
        } else if (arg == "--quality") {
            // The value is the next argument, whatever it looks like, and ++i keeps the loop from
            // reading it again as an option or a file. A missing value gives null and the same
            // message as a wrong one.
            const char *v = i + 1 < argc ? argv[++i] : nullptr;
            if (!v || (std::strcmp(v, "low") != 0 && std::strcmp(v, "high") != 0)) {
                std::fprintf(stderr, "swfinfo: --quality wants low or high (see --help)\n");
                return 2;
            }
            options.quality = std::strcmp(v, "low") == 0 ? QUALITY_LOW : QUALITY_HIGH;
        } else if (arg == "--background") {
            const char *v = i + 1 < argc ? argv[++i] : nullptr;
            if (!v || !parseBackgroundColour(v, options.background)) {
                std::fprintf(stderr,
                             "swfinfo: --background wants RRGGBB, six hexadecimal digits (see "
                             "--help)\n");
                return 2;
            }
            options.presentationChosen = true;
        } else if (arg == "--loop") {
            options.loop = true;
            options.presentationChosen = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--ticks" || arg == "--events") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "swfinfo: %s needs a value (see --help)\n", arg.c_str());
                return 2;
            }
            const char *v = argv[++i];
            if (arg == "--events") {
                options.eventsPath = v;
            } else if (!parseCount(v, options.ticks)) {
                std::fprintf(stderr, "swfinfo: --ticks wants a count, not \"%s\"\n", v);
                return 2;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "swfinfo: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.files.empty()) {
        std::fputs("swfinfo: no file given (see --help)\n", stderr);
        return 2;
    }
    // Trace output must hold nothing but the traced lines, so it cannot be mixed with either
    // report.
    if (options.trace && (options.timeline || options.json || !options.eventsPath.empty())) {
        std::fputs("swfinfo: --trace goes alone, with --ticks at most (see --help)\n", stderr);
        return 2;
    }
    if (options.trace && options.files.size() != 1) {
        std::fputs("swfinfo: --trace plays one file (see --help)\n", stderr);
        return 2;
    }
    // Tests for 0 and above, so even --ticks 0 is refused where nothing is played.
    if (!options.timeline && !options.trace &&
        (options.ticks >= 0 || !options.eventsPath.empty())) {
        std::fputs("swfinfo: --ticks and --events go with --timeline (see --help)\n", stderr);
        return 2;
    }
    // This also catches --trace together with --background or --loop, since --trace without
    // --timeline gets here.
    if (!options.timeline && options.presentationChosen) {
        std::fputs("swfinfo: --background and --loop go with --timeline (see --help)\n", stderr);
        return 2;
    }
    // The tick lines do not name their file, so two movies in one report could not be told apart.
    if (options.timeline && options.files.size() != 1) {
        std::fputs("swfinfo: --timeline plays one file (see --help)\n", stderr);
        return 2;
    }

    int status = 0;
    if (options.trace) {
        status = runTrace(options);
    } else if (options.timeline) {
        status = runTimeline(options);
    } else {
        for (const std::string &file : options.files) {
            // A new player for each file, so nothing of one movie carries over to the next.
            HeadlessPlayer player;
            player.setMessageHandler(engineMessages(options), nullptr);
            std::string error;
            if (!player.load(file, &error)) {
                // Standard output may be buffered while standard error is not. Flushing first
                // keeps the message after the reports of the earlier files when both go to the
                // same place.
                std::fflush(report);
                std::fprintf(stderr, "swfinfo: %s\n", error.c_str());
                // Never set back to 0: one unreadable file decides the exit status even if the
                // later ones are fine.
                status = 1;
                continue;
            }
            printSummary(file, player, options.json);
        }
    }
    std::fflush(report);
    return status;
}
