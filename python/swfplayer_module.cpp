// _swfplayer: the engine for Python. A Movie keeps the file's bytes and makes a fresh engine
// instance for each question that plays from the start (timeline, audio, thumbnail), and one
// instance for render(), rewound when an earlier frame is asked for. Every call into the engine
// runs with the GIL released; the engine's refusals become SwfError with its reason.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "eventscript.h"
#include "flash.h"
#include "inspect.h"
#include "jsonwriter.h"
#include "movielimits.h"

namespace py = pybind11;

namespace {

// The rate of the sound audio() mixes, as swfrender's.
constexpr uint32_t kAudioRate = 44100;
// How much of a movie's start a thumbnail looks at, as swfrender's.
constexpr int32_t kThumbnailSearchMs = 10000;

// Indexed by control kind: summaryJson() pairs kKindNames[k] with frame.controls[k], so the order
// here must follow the engine's numbering of the kinds. The strings become JSON keys.
const char *const kKindNames[] = {"place",   "place2",     "remove",       "removeAtDepth",
                                  "actions", "soundStart", "soundStopAll", "background"};
static_assert(sizeof kKindNames / sizeof kKindNames[0] == INSPECT_CONTROL_KINDS);

// Carries a failure out of code that runs without the GIL, where no Python exception can be made.
// raise() turns it into one once the GIL is held again.
struct EngineError {
    int code = 0;
    std::string message;
};

// The Python exception for the engine's refusals: .code is FlashCreateEx's reason.
PyObject *gSwfError = nullptr;

// Needs the GIL, so callers reach it after their unlocked block has closed. Calling the type with
// (message, code) makes those two the exception's args, and error_already_set then picks up the
// error just set.
[[noreturn]] void raise(const EngineError &e) {
    py::object error = py::reinterpret_borrow<py::object>(gSwfError)(e.message, e.code);
    PyErr_SetObject(gSwfError, error.ptr());
    throw py::error_already_set();
}

// Reads a dict of limit names (FlashLimits' fields) over the defaults.
FlashLimits limitsFrom(const py::object &given) {
    FlashLimits l;
    FlashDefaultLimits(&l);
    if (given.is_none()) return l;
    py::dict d = given.cast<py::dict>();
    // Names that are absent keep their default, and an unknown name raises KeyError, so a misspelt
    // limit cannot pass unnoticed.
    for (auto item : d) {
        std::string name = item.first.cast<std::string>();
        int64_t v = item.second.cast<int64_t>();
        if (name == "decodedBytes")
            l.decodedBytes = v;
        else if (name == "spriteNesting")
            l.spriteNesting = static_cast<int32_t>(v);
        else if (name == "glyphReadUnitsPerTagByte")
            l.glyphReadUnitsPerTagByte = static_cast<int32_t>(v);
        else if (name == "preparedFillBytes")
            l.preparedFillBytes = v;
        else if (name == "drawsPerFrame")
            l.drawsPerFrame = v;
        else if (name == "drawWorkCanvasesPerFrame")
            l.drawWorkCanvasesPerFrame = v;
        else if (name == "minDrawWork")
            l.minDrawWork = v;
        else if (name == "controlsPerFrame")
            l.controlsPerFrame = v;
        else if (name == "textDrawRecords")
            l.textDrawRecords = v;
        else if (name == "renderNesting")
            l.renderNesting = static_cast<int32_t>(v);
        else if (name == "jumpChain")
            l.jumpChain = static_cast<int32_t>(v);
        else
            throw py::key_error("no limit named " + name);
    }
    return l;
}

// One engine instance: the movie made from a copy of the bytes, with its messages, trace lines
// and URL requests collected instead of printed.
class Instance {
  public:
    // Does not throw when the engine refuses: handle stays null, error says why, and the caller
    // asks ok(). Runs without the GIL, so nothing here may touch Python objects. The two vectors
    // belong to the caller and must outlive the instance.
    Instance(const std::string &bytes, const FlashLimits &limits, int quality, uint32_t background,
             std::vector<std::string> *messages, std::vector<std::string> *trace)
        : messages(messages), trace(trace) {
        // Must come from malloc, since the refusal path below releases it with free. At least one
        // byte is asked for because malloc(0) may return null, which would look like running out
        // of memory.
        auto *buffer = static_cast<unsigned char *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (!buffer) {
            error = {FLASH_ERR_OUT_OF_MEMORY, "out of memory for the movie's bytes"};
            return;
        }
        std::memcpy(buffer, bytes.data(), bytes.size());
        FlashCreateOptions options{&limits, &Instance::onMessage, this};
        FlashStatus status{};
        handle = FlashCreateEx(buffer, static_cast<uint32_t>(bytes.size()), &options, &status);
        if (!handle) {
            // The engine frees the buffer it was given only when it made a movie.
            std::free(buffer);
            error = {status.code ? status.code : FLASH_ERR_NOT_A_MOVIE,
                     status.message[0] ? status.message : "not a movie that can be read"};
            return;
        }
        FlashSetTraceHandler(handle, &Instance::onTrace, this);
        FlashSetUrlHandler(handle, &Instance::onUrl, this);
        FlashSetQuality(handle, quality);
        FlashSetDefaultBackground(handle, background);
        FlashAttachSound(handle, "sound.txt");
        FlashQueryInfo(handle, &info);
        TimelineInfo timeline{};
        // Kept at 1 or more because thumbnail() divides by it. Without a timeline the default
        // stays.
        if (FlashInspectTimeline(handle, &timeline)) period = std::max(timeline.framePeriod, 1);
    }
    ~Instance() { FlashDestroy(handle); }
    // The engine is given this object's address for its callbacks, and the destructor destroys
    // handle, so a copy would lead to a second destroy and to callbacks reaching the wrong object.
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    bool ok() const { return handle != nullptr; }

    // Binds a buffer of 32-bit RGBX pixels (nullptr unbinds). A buffer bound anew starts on
    // the default stage colour and forgets the one the movie set, so the colour shown so far
    // is carried over as the default (the movie's own still wins when it sets one later).
    bool bind(uint8_t *pixels, int width, int height) {
        // On unbinding, the current colour is read first, while the buffer is still attached, and
        // packed as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000.
        if (!pixels) {
            int32_t r = 0, g = 0, b = 0;
            if (FlashInspectBackground(handle, &r, &g, &b)) {
                shown = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                haveShown = true;
            }
            return FlashSetBuffer(handle, nullptr) != 0;
        }
        FlashBuffer buffer{pixels, width, height, width * 4, FLASH_FORMAT_RGBX};
        bool ok = FlashSetBuffer(handle, &buffer) != 0;
        if (ok && haveShown) FlashSetDefaultBackground(handle, shown);
        return ok;
    }
    // The only place that counts ticks. render() compares the count with the frame wanted, so the
    // movie must not be advanced by a direct FlashRun call elsewhere.
    int32_t tick() {
        ++ticks;
        return FlashRun(handle, RUN_ADVANCE, nullptr, &wakeUp);
    }
    // Hands one input to the movie between ticks and leaves the tick count unchanged.
    int32_t event(int32_t message, int32_t x, int32_t y) {
        HostInput input{message, x, y};
        return FlashRun(handle, RUN_EVENT, &input, &wakeUp);
    }

    FlashHandle handle = nullptr;
    EngineError error;
    MovieInfo info{};
    // Milliseconds per tick, as the sums in audio() and thumbnail() use it.
    int32_t period = 83;
    int64_t ticks = 0;  // done so far
    std::vector<std::pair<std::string, std::string>> urls;

  private:
    static void onMessage(int32_t level, const char *text, void *self) {
        auto *me = static_cast<Instance *>(self);
        if (!me->messages) return;
        static const char *const names[] = {"info", "warning", "error"};
        // Levels outside 0 to 2 are pulled to the nearest name: 5 reads as error, -1 as info.
        me->messages->push_back(std::string(names[std::clamp(level, 0, 2)]) + ": " + text);
    }
    static void onTrace(const char *text, void *self) {
        auto *me = static_cast<Instance *>(self);
        if (me->trace) me->trace->push_back(text);
    }
    static int32_t onUrl(const char *url, const char *target, void *self) {
        // Null pointers become empty strings, since building a std::string from null is undefined.
        // The request is only recorded here, for writeTimeline() to report.
        static_cast<Instance *>(self)->urls.emplace_back(url ? url : "", target ? target : "");
        return 0;
    }

    std::vector<std::string> *messages;
    std::vector<std::string> *trace;
    uint32_t wakeUp = 0;
    uint32_t shown = 0;
    bool haveShown = false;
};

// The stage in whole pixels, at least 1 and at most the largest canvas.
int pixelsOf(int32_t twips) {
    // Twenty twips make a pixel and the division drops the rest: 11000 gives 550, while 10 gives 0
    // and is raised to 1.
    return static_cast<int>(std::clamp<int64_t>(twips / 20, 1, limits::kMaxCanvasSide));
}

// A C FILE* onto a growing string, for the JSON the tools print.
class MemoryFile {
  public:
    // open_memstream stores through the addresses of data and size, so both must be initialised
    // first; that holds because file is declared last.
    MemoryFile() : file(open_memstream(&data, &size)) {}
    ~MemoryFile() {
        // Closed before the free, because fclose still writes to the buffer and updates data and
        // size.
        if (file) std::fclose(file);
        std::free(data);
    }
    FILE *get() { return file; }
    std::string take() {
        // data and size are only sure to be current after a flush.
        std::fflush(file);
        return std::string(data ? data : "", size);
    }

  private:
    char *data = nullptr;
    size_t size = 0;
    FILE *file;
};

// Locking rule for the methods that run the engine: release the GIL first, then take busy. Scope
// exit undoes this in reverse, so busy is free again before the thread waits for the GIL. The
// other way round, one thread could hold busy and want the GIL while another held the GIL and
// wanted busy.
class Movie {
  public:
    // The Python bytes are copied into a std::string so that instances can be made later without
    // the GIL. In the initialisers limits means the parameter, which is turned into the member of
    // that name.
    Movie(py::bytes data, int quality, py::object limits, uint32_t background)
        : bytes(data), limits(limitsFrom(limits)), quality(quality), background(background) {
        if (quality != QUALITY_LOW && quality != QUALITY_HIGH) {
            throw py::value_error("quality is 0 (low) or 1 (high)");
        }
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(busy);
            player = fresh();
        }
        if (!player->ok()) raise(player->error);
    }

    // The header facts and, per frame, its label and controls, as swfinfo --json prints them
    // (file named as given).
    std::string summaryJson(const std::string &file) {
        MemoryFile out;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(busy);
            std::unique_ptr<Instance> m = fresh();
            const FlashHandle handle = m->handle;
            TimelineInfo timeline{};
            const bool hasTimeline = FlashInspectTimeline(handle, &timeline) != 0;
            int32_t frames = hasTimeline ? timeline.frameCount : 0;
            JsonWriter w(out.get());
            w.beginObject();
            w.key("file").value(file);
            w.key("version").value(m->info.version);
            w.key("frameRate").value(m->info.frameRate);
            w.key("frameCount").value(m->info.frameCount);
            w.key("width").value(m->info.width);
            w.key("height").value(m->info.height);
            w.key("frames").beginArray();
            for (int32_t i = 0; i < frames; ++i) {
                FrameInfo frame{};
                // A frame that cannot be read is written with an empty label and zero counts,
                // which keeps each array index equal to its frame number.
                if (!FlashInspectFrame(handle, i, &frame)) frame = FrameInfo{"", {}};
                w.beginObject();
                w.key("label").value(frame.label);
                for (int k = 0; k < INSPECT_CONTROL_KINDS; ++k) {
                    w.key(kKindNames[k]).value(frame.controls[k]);
                }
                w.endObject();
            }
            w.endArray();
            if (hasTimeline && timeline.extraFrames > 0) {
                w.key("extraFrames").value(timeline.extraFrames);
            }
            w.endObject();
            w.endLine();
        }
        return out.take();
    }

    // The tags the movie's reading met, {code: count} for each code met at least once.
    std::map<int, uint32_t> tagCounts() {
        // A tag header keeps its code in 10 bits, so codes run from 0 to 1023 and 1024 slots hold
        // them all.
        std::vector<uint32_t> counts(1024, 0);
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(busy);
            counts.resize(static_cast<size_t>(
                std::max(FlashInspectTagCounts(player->handle, counts.data(), 1024), 0)));
        }
        std::map<int, uint32_t> tags;
        for (size_t c = 0; c < counts.size(); ++c)
            if (counts[c]) tags[static_cast<int>(c)] = counts[c];
        return tags;
    }

    // The action codes the frames of the main timeline hold, each once, in order.
    std::vector<int> actionCodes() {
        std::vector<int> codes;
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(busy);
        // One flag per possible byte value removes duplicates, and the scan at the end gives
        // ascending codes, not the order in which the frames hold them.
        std::vector<bool> seen(256, false);
        TimelineInfo timeline{};
        if (!FlashInspectTimeline(player->handle, &timeline)) return codes;
        for (int32_t f = 0; f < timeline.frameCount; ++f) {
            // The null call only asks for the count; the second call fills a list of that size.
            int32_t n = FlashInspectFrameActions(player->handle, f, nullptr, 0);
            std::vector<uint8_t> list(static_cast<size_t>(std::max(n, 0)));
            FlashInspectFrameActions(player->handle, f, list.data(), n);
            for (uint8_t c : list) seen[c] = true;
        }
        for (int c = 0; c < 256; ++c)
            if (seen[c]) codes.push_back(c);
        return codes;
    }

    int32_t framePeriod() const { return player->period; }
    py::tuple stage() const {
        return py::make_tuple(pixelsOf(player->info.width), pixelsOf(player->info.height));
    }

    // What swfinfo --timeline --json prints, one JSON object per line. events: (tick, message,
    // x, y) tuples.
    std::string timelineJson(int64_t ticks, const std::string &script, bool withEvents) {
        EventScript events;
        std::string why;
        if (!script.empty() && !events.parse(script, "events", &why)) throw py::value_error(why);
        MemoryFile out;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(busy);
            writeTimeline(out.get(), ticks, events, withEvents);
        }
        return out.take();
    }

    // Frame N: the picture after tick N + 1, drawn straight into the array.
    py::array_t<uint8_t> render(int64_t frame, int width, int height) {
        if (frame < 0 || frame >= limits::kMaxFrames) throw py::value_error("no such frame");
        checkSize(width, height);
        py::array_t<uint8_t> image({height, width, 4});
        uint8_t *pixels = image.mutable_data();
        bool drew = false;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(busy);
            // Frame N needs N + 1 ticks. With 10 ticks done, frame 9 is only drawn again, frame 12
            // takes 3 more ticks, and frame 4 needs a new instance and 5 ticks from the start.
            if (player->ticks > frame + 1) player = fresh();
            if (player->ok() && player->bind(pixels, width, height)) {
                while (player->ticks < frame + 1) player->tick();
                // Drawn explicitly because a repeated frame runs no tick, and the new array would
                // otherwise hold no picture.
                drew = FlashDraw(player->handle) != 0;
                // Detached before returning: the array belongs to Python from here on and may be
                // freed while player lives.
                player->bind(nullptr, 0, 0);
                opaque(pixels, size_t(width) * height);
            }
        }
        if (!player->ok()) raise(player->error);
        if (!drew) throw std::runtime_error("the engine did not draw the frame");
        return image;
    }

    // The sound of frames 0..frames-1 as (samples, 2) int16 at 44100 Hz, as swfrender --audio.
    py::array_t<int16_t> audio(int64_t frames) {
        if (frames < 0 || frames > limits::kMaxFrames) throw py::value_error("frames out of range");
        std::vector<int16_t> sound;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(busy);
            std::unique_ptr<Instance> m = fresh();
            int64_t mixed = 0;
            for (int64_t tick = 1; tick <= frames; ++tick) {
                m->tick();
                // Worked out from the start each time so that rounding does not add up. With a
                // period of 83 ms the ends are 3660, 7320, 10980 and 14641: the fourth tick gets
                // 3661 samples and makes good the lost fractions.
                int64_t end = tick * m->period * kAudioRate / 1000;
                // Two channels per sample, hence the doubling. Growing may move the storage, so
                // the pointer into it is taken again after each resize.
                sound.resize(static_cast<size_t>(end) * 2);
                FlashMixAudio(m->handle, sound.data() + mixed * 2,
                              static_cast<uint32_t>(end - mixed), kAudioRate);
                mixed = end;
            }
        }
        py::array_t<int16_t> out({static_cast<py::ssize_t>(sound.size() / 2), py::ssize_t{2}});
        std::memcpy(out.mutable_data(), sound.data(), sound.size() * sizeof(int16_t));
        return out;
    }

    // The first picture in the first 10 seconds of ticks that is not a single colour, else the
    // last, drawn at the stage's shape fitted into the box.
    py::array_t<uint8_t> thumbnail(int boxWidth, int boxHeight) {
        checkSize(boxWidth, boxHeight);
        // Twips serve here, since the ratio alone matters. A stage of 11000 by 8000 in a 100 by
        // 100 box gives a scale of 100 / 11000, so 100 by 73 pixels.
        double w = std::max(player->info.width, 1), h = std::max(player->info.height, 1);
        double scale = std::min(boxWidth / w, boxHeight / h);
        int width = std::clamp(static_cast<int>(std::lround(w * scale)), 1, boxWidth);
        int height = std::clamp(static_cast<int>(std::lround(h * scale)), 1, boxHeight);
        py::array_t<uint8_t> image({height, width, 4});
        uint8_t *pixels = image.mutable_data();
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(busy);
            std::unique_ptr<Instance> m = fresh();
            m->bind(pixels, width, height);
            // Rounded up to cover the whole search time: at 83 ms, 10082 / 83 gives 121 ticks.
            int32_t ticks = std::max<int32_t>(1, (kThumbnailSearchMs + m->period - 1) / m->period);
            size_t count = size_t(width) * height;
            for (int32_t t = 1; t <= ticks; ++t) {
                m->tick();
                // Relies on tick() having drawn into the bound buffer, since no FlashDraw is made
                // here. When the loop runs out, the last picture stays in the array.
                if (!singleColour(pixels, count)) break;
            }
            m->bind(nullptr, 0, 0);
            opaque(pixels, count);
        }
        return image;
    }

    // Copies the list and leaves it filled, so a later call returns the same messages again, along
    // with those from instances made since by audio(), thumbnail() and the like.
    py::list takeMessages() {
        py::list out;
        for (const std::string &m : messages) out.append(py::str(m));
        return out;
    }
    py::list getTrace() {
        py::list out;
        for (const std::string &t : trace) out.append(py::str(t));
        return out;
    }

  private:
    // Call with busy held: the callbacks of the new instance append to the shared lists. The
    // result may be a refused instance with a null handle.
    std::unique_ptr<Instance> fresh() {
        return std::make_unique<Instance>(bytes, limits, quality, background, &messages, &trace);
    }

    static void checkSize(int width, int height) {
        if (width < 1 || height < 1 || width > limits::kMaxCanvasSide ||
            height > limits::kMaxCanvasSide) {
            throw py::value_error("a size of 1 to " + std::to_string(limits::kMaxCanvasSide) +
                                  " pixels a side");
        }
    }
    static void opaque(uint8_t *rgbx, size_t pixels) {
        for (size_t i = 0; i < pixels; ++i) rgbx[i * 4 + 3] = 255;
    }
    // Compares the three colour bytes with the first pixel's and skips the fourth, which
    // thumbnail() fills in only after its search. A single pixel counts as one colour.
    static bool singleColour(const uint8_t *rgbx, size_t pixels) {
        for (size_t i = 1; i < pixels; ++i) {
            if (std::memcmp(rgbx + i * 4, rgbx, 3) != 0) return false;
        }
        return true;
    }

    void writeTimeline(FILE *report, int64_t ticks, const EventScript &script, bool withEvents);

    std::string bytes;
    FlashLimits limits;
    int quality;
    uint32_t background;
    std::vector<std::string> messages;
    std::vector<std::string> trace;
    // Declared after the limits and lists whose addresses it was given, so it is destroyed before
    // them.
    std::unique_ptr<Instance> player;
    // One engine call at a time per movie: Python threads may share it while the GIL is released.
    std::mutex busy;
};

// Asks for the count with a null buffer, then fills a vector of that size. The movie must not run
// between the two calls, or the count could be stale.
std::vector<DisplayEntry> displayEntries(FlashHandle handle) {
    std::vector<DisplayEntry> entries(
        static_cast<size_t>(FlashInspectDisplayList(handle, nullptr, 0)));
    FlashInspectDisplayList(handle, entries.data(), static_cast<int32_t>(entries.size()));
    return entries;
}

std::vector<int> frameActionCodes(FlashHandle handle, int32_t frame) {
    int32_t n = FlashInspectFrameActions(handle, frame, nullptr, 0);
    std::vector<uint8_t> codes(static_cast<size_t>(std::max(n, 0)));
    FlashInspectFrameActions(handle, frame, codes.data(), n);
    return std::vector<int>(codes.begin(), codes.end());
}

// One event as the movie received it, with FlashRun's result. synthesized marks a mouse move that
// the script did not ask for.
struct Delivered {
    int32_t message, x, y, result;
    bool synthesized;
};

// The timeline as swfinfo --timeline --json reports it, tick by tick, on a buffer of the stage's
// size.
void Movie::writeTimeline(FILE *report, int64_t ticks, const EventScript &script, bool withEvents) {
    std::unique_ptr<Instance> m = fresh();
    const FlashHandle handle = m->handle;
    int width = pixelsOf(m->info.width), height = pixelsOf(m->info.height);
    std::vector<uint8_t> frameBuffer(size_t(width) * height * 4);
    m->bind(frameBuffer.data(), width, height);
    TimelineInfo timeline{};
    auto readTimeline = [&] { return FlashInspectTimeline(handle, &timeline) != 0; };
    const bool hasTimeline = readTimeline();
    int64_t lastEvent = 0;
    for (const ScriptedEvent &e : script.getEvents())
        lastEvent = std::max<int64_t>(lastEvent, e.tick);
    // Negative ticks asks for a default: one more than the frame count, or the last event's tick
    // if later. With 10 frames and an event at tick 30, that is 30.
    if (ticks < 0) ticks = std::max<int64_t>(int64_t{m->info.frameCount} + 1, lastEvent);
    bool pointerKnown = false;
    int32_t pointerX = 0, pointerY = 0;
    for (int64_t t = 1; t <= ticks; ++t) {
        // Read before the tick, because the tick may stop the movie and the actions of the frame
        // it reached are still to be reported.
        bool wasPlaying = hasTimeline && readTimeline() && timeline.playing;
        int32_t result = m->tick();
        if (hasTimeline) readTimeline();
        int32_t frame = hasTimeline ? timeline.currentFrame : 0;
        std::vector<int> codes;
        if (wasPlaying && hasTimeline) codes = frameActionCodes(handle, frame);
        FrameInfo next{};
        // A stopped timeline with another frame pending is reported at that pending frame. If the
        // movie was playing before the tick, the pending frame's actions join those of the frame
        // just reached.
        if (hasTimeline && !timeline.playing && timeline.nextFrame != frame &&
            FlashInspectFrame(handle, timeline.nextFrame, &next)) {
            frame = timeline.nextFrame;
            if (wasPlaying) {
                std::vector<int> more = frameActionCodes(handle, frame);
                codes.insert(codes.end(), more.begin(), more.end());
            }
        }
        std::vector<Delivered> delivered;
        for (const ScriptedEvent &e : script.eventsAfterTick(static_cast<int32_t>(t))) {
            // An event at a new place, other than a move, is preceded by a mouse move there. A
            // first click at 100, 50 yields a move and a click, a second at the same spot only the
            // click.
            bool moved = !pointerKnown || pointerX != e.x || pointerY != e.y;
            if (e.message != HOST_MOUSEMOVE && moved) {
                delivered.push_back(
                    {HOST_MOUSEMOVE, e.x, e.y, m->event(HOST_MOUSEMOVE, e.x, e.y), true});
            }
            pointerKnown = true;
            pointerX = e.x;
            pointerY = e.y;
            delivered.push_back({e.message, e.x, e.y, m->event(e.message, e.x, e.y), false});
        }
        // An event with a nonzero result counts as activity for the tick, which also keeps the
        // loop from ending.
        for (const Delivered &d : delivered)
            if (d.result) result = 1;
        std::vector<std::pair<std::string, std::string>> urls;
        // Emptied after the events, so this line holds the requests of both the tick and its
        // events, and the next starts with none.
        urls.swap(m->urls);
        const bool playing = hasTimeline && readTimeline() && timeline.playing;
        // Events can move the timeline, so the frame worked out above is read afresh; codes stays
        // as the tick left it.
        if (!delivered.empty() && hasTimeline) {
            frame = timeline.currentFrame;
            if (!playing && timeline.nextFrame != frame &&
                FlashInspectFrame(handle, timeline.nextFrame, &next)) {
                frame = timeline.nextFrame;
            }
        }
        const std::vector<DisplayEntry> items = displayEntries(handle);
        int32_t red = 0, green = 0, blue = 0;
        bool hasBackground = FlashInspectBackground(handle, &red, &green, &blue) != 0;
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
        if (hasBackground) {
            w.beginArray().value(red).value(green).value(blue).endArray();
        } else {
            w.null();
        }
        w.key("actions").beginArray();
        for (int c : codes) w.value(c);
        w.endArray();
        w.key("urls").beginArray();
        for (const auto &u : urls) w.beginArray().value(u.first).value(u.second).endArray();
        w.endArray();
        if (withEvents) {
            w.key("events").beginArray();
            for (const Delivered &d : delivered) {
                w.beginObject().key("type").value(EventScript::messageName(d.message));
                w.key("message").value(d.message);
                w.key("x").value(d.x).key("y").value(d.y);
                w.key("result").value(d.result);
                if (d.synthesized) w.key("synthesized").boolean(true);
                w.endObject();
            }
            w.endArray();
            w.key("buttons").beginArray();
            for (const DisplayEntry &item : items) {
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
        // Ends early once a tick reports nothing and no scripted event lies ahead. Tested after
        // writing, so the idle tick gets its line, and the output may have fewer lines than ticks.
        if (result == 0 && t >= lastEvent) break;
    }
    // Needed because frameBuffer, declared after m, is destroyed before it; the engine must not be
    // left with a pointer to freed pixels.
    m->bind(nullptr, 0, 0);
}

}  // namespace

PYBIND11_MODULE(_swfplayer, module) {
    module.doc() = "The SWF movie engine: movies loaded from bytes, played headless.";
    py::object base = py::module_::import("builtins").attr("Exception");
    // SwfError(message, code): code is the engine's reason (FLASH_ERR_...).
    py::object swfError =
        py::module_::import("builtins")
            .attr("type")("SwfError", py::make_tuple(base),
                          py::dict(py::arg("__module__") = "swfplayer",
                                   py::arg("__doc__") =
                                       "The engine refused the movie; .args = (message, code)."));
    module.attr("SwfError") = swfError;
    // raise() uses this bare pointer as long as the module is in use, so it takes its own
    // reference; removing the module's attribute could otherwise free the type.
    gSwfError = swfError.ptr();
    Py_INCREF(gSwfError);
    module.attr("QUALITY_LOW") = QUALITY_LOW;
    module.attr("QUALITY_HIGH") = QUALITY_HIGH;
    // Lets Python code compare the code in SwfError.args with a name instead of a number.
    py::dict reasons;
    reasons["argument"] = FLASH_ERR_ARGUMENT;
    reasons["too_short"] = FLASH_ERR_TOO_SHORT;
    reasons["not_a_movie"] = FLASH_ERR_NOT_A_MOVIE;
    reasons["compressed"] = FLASH_ERR_COMPRESSED;
    reasons["stage_too_large"] = FLASH_ERR_STAGE_TOO_LARGE;
    reasons["out_of_memory"] = FLASH_ERR_OUT_OF_MEMORY;
    reasons["limit"] = FLASH_ERR_LIMIT;
    module.attr("REASONS") = reasons;
    py::class_<Movie>(module, "Movie")
        .def(py::init<py::bytes, int, py::object, uint32_t>(), py::arg("data"),
             py::arg("quality") = QUALITY_HIGH, py::arg("limits") = py::none(),
             py::arg("background") = 0xFFFFFF)
        .def("summary_json", &Movie::summaryJson, py::arg("file"))
        .def("action_codes", &Movie::actionCodes)
        .def("tag_counts", &Movie::tagCounts)
        .def("frame_period", &Movie::framePeriod)
        .def("stage", &Movie::stage)
        .def("timeline_json", &Movie::timelineJson, py::arg("ticks"), py::arg("script"),
             py::arg("with_events"))
        .def("render", &Movie::render, py::arg("frame"), py::arg("width"), py::arg("height"))
        .def("audio", &Movie::audio, py::arg("frames"))
        .def("thumbnail", &Movie::thumbnail, py::arg("width"), py::arg("height"))
        .def("messages", &Movie::takeMessages)
        .def("trace", &Movie::getTrace);
}
