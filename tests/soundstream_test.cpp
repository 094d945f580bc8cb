// Streamed sound: soundtracks split into one block a frame (uncompressed, ADPCM and MP3; mono and
// stereo; on the main timeline and in a sprite), played as a host plays them (a tick, then the
// frame period's worth of mixing), and measured on what comes out: the tone's frequency and
// level, no step at a block join larger than the tone's own, the length; jumps, stops, damaged
// blocks and the queue's bound.
#include "soundstream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "flash.h"
#include "flashwindow.h"
#include "golden.h"
#include "inspect.h"
#include "memscreen.h"
#include "sound.h"
#include "stream_fixture.h"
#include "swfwriter.h"

using namespace swftest;
using namespace swfstream;

namespace {

// A movie on a memory screen with a sound output, played as swfrender plays it: a tick, then
// the mix up to the end of that tick's frame period.
struct Player {
    FlashHandle handle = nullptr;
    HWND window = nullptr;
    uint32_t wake = 0;
    int ticks = 0;
    int64_t mixed = 0;

    explicit Player(const Bytes &file) {
        unsigned char *buffer = mallocCopy(file);
        handle = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
        if (!handle) {
            std::free(buffer);
            return;
        }
        window = MemScreenCreateWindow(40, 40);
        FlashAttachWindow(handle, window);
        FlashAttachSound(handle, "sound.txt");
    }
    ~Player() {
        FlashDestroy(handle);
        if (window) MemScreenDestroyWindow(window);
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // Ticks n frames, mixing after each; returns the sound of those frames.
    std::vector<int16_t> play(int n) {
        std::vector<int16_t> out;
        for (int i = 0; i < n; ++i) {
            FlashRun(handle, RUN_ADVANCE, nullptr, &wake);
            ++ticks;
            int64_t end = int64_t{ticks} * kPeriodMs * kOutRate / 1000;
            std::vector<int16_t> part(static_cast<size_t>(end - mixed) * 2);
            FlashMixAudio(handle, part.data(), static_cast<uint32_t>(end - mixed), kOutRate);
            mixed = end;
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
};

int64_t framesOf(const std::vector<int16_t> &v) {
    return static_cast<int64_t>(v.size()) / 2;
}

double rmsOf(const std::vector<int16_t> &v, int c, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t k = from; k < to; ++k) sum += double(v[k * 2 + c]) * v[k * 2 + c];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The power of one frequency in a stretch of one channel (Goertzel), per frame.
double powerAt(const std::vector<int16_t> &v, int c, int64_t from, int64_t to, double f) {
    double w = 2 * kPi * f / kOutRate, coeff = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (int64_t k = from; k < to; ++k) {
        double s0 = v[k * 2 + c] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / double(to - from) / double(to - from);
}

// The frequency of the strongest peak between lo and hi, on a 1 Hz grid refined to 0.1 Hz, in
// the first 32768 frames from from on.
double peakOf(const std::vector<int16_t> &v, int c, int64_t from, int64_t to, double lo,
              double hi) {
    to = std::min(to, from + 32768);
    double best = lo, bestPower = -1;
    for (double f = lo; f <= hi; f += 1) {
        double p = powerAt(v, c, from, to, f);
        if (p > bestPower) bestPower = p, best = f;
    }
    for (double f = best - 1; f <= best + 1; f += 0.1) {
        double p = powerAt(v, c, from, to, f);
        if (p > bestPower) bestPower = p, best = f;
    }
    return best;
}

int maxStep(const std::vector<int16_t> &v, int c, int64_t from, int64_t to) {
    int worst = 0;
    for (int64_t k = from + 1; k < to; ++k)
        worst = std::max(worst, std::abs(v[k * 2 + c] - v[(k - 1) * 2 + c]));
    return worst;
}

}  // namespace

// A tone of 100 blocks plays as one tone: its frequency (the spectrum's peak), its level, no
// step at any join beyond the tone's own largest step, sound from the first frame to the last,
// and the sound of the frames lasts frames x period.
TEST(SoundStream, AToneSplitIntoBlocksPlaysAsOneTone) {
    struct Case {
        const char *name;
        uint8_t format;
        double amplitude;
        double stepSlack;  // what the coding adds to the tone's own step
        double levelSlack;
    } cases[] = {
        {"uncompressed 16-bit mono 22 kHz", 0x0A, 12000, 1.02, 0.01},
        {"uncompressed 8-bit stereo 11 kHz", 0x05, 12000, 1.05, 0.02},
        {"uncompressed little-endian 16-bit stereo 44 kHz", 0x3F, 12000, 1.02, 0.01},
        {"ADPCM mono 22 kHz", 0x1A, 12000, 1.3, 0.03},
        {"ADPCM stereo 11 kHz", 0x17, 12000, 1.3, 0.03},
    };
    const int frames = 100;
    const double f = 441;
    for (const Case &c : cases) {
        for (bool inSprite : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inSprite ? ", in a sprite" : ", main timeline"));
            double rate = kRates[c.format >> 2 & 3];
            int channels = c.format & 1 ? 2 : 1;
            std::vector<int16_t> s = tone(f, c.amplitude, rate, channels, frameStart(frames, rate));
            Player p(streamMovie(c.format, streamBlocks(c.format, s, frames), inSprite));
            ASSERT_NE(p.handle, nullptr);
            std::vector<int16_t> out = p.play(frames);
            const int64_t length = framesOf(out);
            EXPECT_EQ(length, int64_t{frames} * kPeriodMs * kOutRate / 1000);
            const int64_t from = 100, to = length - 100;
            // The tone's own largest step at the output rate.
            const double own = 2 * kPi * f * c.amplitude / kOutRate;
            for (int ch = 0; ch < 2; ++ch) {
                EXPECT_NEAR(peakOf(out, ch, from, to, 400, 480), f, 0.5) << ch;
                EXPECT_NEAR(rmsOf(out, ch, from, to), c.amplitude / std::sqrt(2.0),
                            c.amplitude * c.levelSlack)
                    << ch;
                EXPECT_LE(maxStep(out, ch, from, to), own * c.stepSlack + 2) << ch;
            }
            // Heard from its first frame (the first few output frames ramp in) to its last.
            EXPECT_GT(rmsOf(out, 0, 0, 441), c.amplitude / 2);
            EXPECT_GT(rmsOf(out, 0, length - 441, length), c.amplitude / 2);
        }
    }
}

// MP3 blocks cut at the frames' boundaries, each with its seek count: continuous, at the tone's
// frequency and level.
TEST(SoundStream, AnMp3StreamPlaysAsOneTone) {
    struct Case {
        const char *name;
        uint8_t format;
        int rate;
    } cases[] = {
        {"MP3 mono 22 kHz", 0x2A, 22050},
        {"MP3 stereo 44 kHz", 0x2F, 44100},
    };
    const int frames = 100;
    const double f = 441, amplitude = 12000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int channels = c.format & 1 ? 2 : 1;
        std::vector<int16_t> s =
            tone(f, amplitude, c.rate, channels, frameStart(frames + 2, c.rate));
        Bytes mp3 = encodeMp3(s, c.rate, channels, "tone");
        REQUIRE_LAME(mp3);
        for (bool inSprite : {false, true}) {
            SCOPED_TRACE(inSprite ? "in a sprite" : "main timeline");
            Player p(streamMovie(c.format, streamBlocks(c.format, s, frames, mp3), inSprite));
            ASSERT_NE(p.handle, nullptr);
            std::vector<int16_t> out = p.play(frames);
            const int64_t length = framesOf(out);
            EXPECT_EQ(length, int64_t{frames} * kPeriodMs * kOutRate / 1000);
            // The encoder's delay is silence at the start; from the second frame on the tone.
            const int64_t from = kOutRate / kFps, to = length - 100;
            const double own = 2 * kPi * f * amplitude / kOutRate;
            for (int ch = 0; ch < 2; ++ch) {
                EXPECT_NEAR(peakOf(out, ch, from, to, 400, 480), f, 0.5) << ch;
                EXPECT_NEAR(rmsOf(out, ch, from, to), amplitude / std::sqrt(2.0), amplitude * 0.05)
                    << ch;
                EXPECT_LE(maxStep(out, ch, from, to), own * 1.3 + 50) << ch;
            }
        }
    }
}

namespace {

// Blocks of 16-bit mono 22 kHz holding one level each: frame k's is 100 (k + 1), so the level
// heard names the block playing.
std::vector<Bytes> levelBlocks(int frames) {
    std::vector<Bytes> blocks;
    for (int k = 0; k < frames; ++k) {
        std::vector<int16_t> s(static_cast<size_t>(frameStart(k + 1, 22050) - frameStart(k, 22050)),
                               static_cast<int16_t>(100 * (k + 1)));
        blocks.push_back(soundStreamBlock(rawBytes(s, 0, s.size(), 2)));
    }
    return blocks;
}

// The level most of a stretch of the left channel has.
int levelOf(const std::vector<int16_t> &v, int64_t from, int64_t to) {
    std::vector<int16_t> left;
    for (int64_t k = from; k < to; ++k) left.push_back(v[static_cast<size_t>(k * 2)]);
    std::nth_element(left.begin(), left.begin() + static_cast<long>(left.size() / 2), left.end());
    return left[left.size() / 2];
}

}  // namespace

// A jump restarts the soundtrack at the block of the frame jumped to, fading from the old one,
// and it goes on from there; a stop lets the frame's block play out, then all is quiet.
TEST(SoundStream, AJumpRestartsAtItsFramesBlockAndAStopEndsIt) {
    std::vector<std::vector<Bytes>> extra(80);
    extra[10] = {doAction(actionGotoFrame(50))};
    extra[60] = {doAction(actionSimple(0x07))};  // ActionStop
    for (bool inSprite : {false, true}) {
        SCOPED_TRACE(inSprite ? "in a sprite" : "main timeline");
        Player p(streamMovie(0x0A, levelBlocks(80), inSprite, extra));
        ASSERT_NE(p.handle, nullptr);
        const int64_t period = kOutRate * kPeriodMs / 1000;
        std::vector<int16_t> a = p.play(11);  // frames 0 to 10
        EXPECT_EQ(levelOf(a, 10 * period + 200, 11 * period - 200), 1100);
        std::vector<int16_t> b = p.play(1);  // frame 50
        EXPECT_EQ(levelOf(b, 200, period - 200), 5100);
        // The old sound fades out and the new one in over 2 ms: no step near the jump's 4000.
        EXPECT_LE(maxStep(b, 0, 0, 200), 5100 / 25);
        std::vector<int16_t> c = p.play(10);  // frames 51 to 60
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(levelOf(c, k * period + 200, (k + 1) * period - 200), 100 * (52 + k)) << k;
        // Stopped on frame 60: its block's rest plays out, then silence.
        std::vector<int16_t> d = p.play(3);
        EXPECT_EQ(levelOf(d, 0, 50), 6100);
        EXPECT_EQ(levelOf(d, 2 * period, 3 * period), 0);
        EXPECT_EQ(rmsOf(d, 0, period, 3 * period), 0);
    }
}

// A jump on an MP3 soundtrack lands where the frame's sound starts: the block's seek count
// skips the samples of its first MP3 frame that belong to the frame before, so after the restart
// the sound is what playing through to that frame gives, sample for sample once the decoder has
// its first frame (which lacks the bits the frames before kept for it).
TEST(SoundStream, AnMp3JumpLinesUpWithTheFrames) {
    const int frames = 70;
    std::vector<int16_t> s = tone(441, 12000, 22050, 1, frameStart(frames + 2, 22050));
    // Not a pure tone, so that a shift shows: the level swells and falls over each 10 ms.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(s[i] * (0.6 + 0.4 * std::sin(2 * kPi * double(i) / 220.5)));
    Bytes mp3 = encodeMp3(s, 22050, 1, "swell");
    REQUIRE_LAME(mp3);
    std::vector<Bytes> blocks = streamBlocks(0x2A, s, frames, mp3);
    Player through(streamMovie(0x2A, blocks, false));
    std::vector<int16_t> all = through.play(60);
    std::vector<std::vector<Bytes>> extra(frames);
    extra[10] = {doAction(actionGotoFrame(50))};
    Player jump(streamMovie(0x2A, blocks, false, extra));
    jump.play(11);
    std::vector<int16_t> after = jump.play(1);
    // Output frame n after the restart plays source frame frameStart(50) + n / 2 (at 44.1 kHz),
    // which the run through played at output frame 2 frameStart(50) + n.
    const int64_t at = 2 * frameStart(50, 22050);
    int worst = 0, moved = 0;
    for (int64_t n = 2 * 1152; n < 2 * 1152 + 1000; ++n) {
        worst = std::max(worst, std::abs(after[n * 2] - all[(at + n) * 2]));
        // The same sound a hundredth of a frame off would differ by far more.
        moved = std::max(moved, std::abs(after[n * 2] - all[(at + n + 20) * 2]));
    }
    EXPECT_LE(worst, 64);
    EXPECT_GT(moved, 1000);
}

// Damaged soundtracks play what decodes cleanly or nothing, and never crash or grow a buffer:
// each case is played 120 frames with the sound pulled, and once without anyone pulling.
TEST(SoundStream, DamagedSoundtracksPlayWhatDecodes) {
    std::vector<int16_t> s = tone(441, 12000, 22050, 1, frameStart(130, 22050));
    std::vector<Bytes> good = streamBlocks(0x0A, s, 120);
    Bytes mp3 = encodeMp3(s, 22050, 1, "damaged");
    std::vector<Bytes> mp3Blocks = mp3.empty() ? good : streamBlocks(0x2A, s, 120, mp3);
    MovieHeader h;
    h.rate = kFps << 8;
    h.frames = 120;
    auto withHead = [&](const Bytes &head, const std::vector<Bytes> &blocks) {
        std::vector<Bytes> tags;
        if (!head.empty()) tags.push_back(head);
        for (const Bytes &b : blocks) {
            tags.push_back(b);
            tags.push_back(showFrame());
        }
        tags.push_back(end());
        return movie(h, tags);
    };
    // MP3 blocks cut off in the middle of their frames.
    std::vector<Bytes> cut;
    for (const Bytes &b : mp3Blocks) {
        // Past the tag's header, long or short.
        Bytes body(b.begin() + ((b[0] & 0x3F) == 0x3F ? 6 : 2), b.end());
        body.resize(body.size() * 2 / 3);
        cut.push_back(soundStreamBlock(body));
    }
    std::vector<Bytes> empty(120, soundStreamBlock({}));
    std::vector<Bytes> tiny(120, soundStreamBlock({0x01}));
    std::vector<Bytes> noise;
    for (int k = 0; k < 120; ++k) {
        Bytes b(300);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 7919 + k * 31) >> 3);
        noise.push_back(soundStreamBlock(b));
    }
    struct Case {
        const char *name;
        Bytes file;
        bool heard;
    } cases[] = {
        {"blocks without a head", withHead({}, good), false},
        {"a head of MP3 over uncompressed blocks", withHead(soundStreamHead(0x2A, 1838), good),
         false},
        {"a head of ADPCM over MP3 blocks", withHead(soundStreamHead(0x1A, 1838), mp3Blocks),
         true},  // decodes as noise, bounded
        {"empty blocks", withHead(soundStreamHead(0x0A, 1838), empty), false},
        {"one-byte blocks", withHead(soundStreamHead(0x0A, 1838), tiny), false},
        {"one-byte MP3 blocks", withHead(soundStreamHead(0x2A, 1838), tiny), false},
        {"MP3 cut mid-frame", withHead(soundStreamHead(0x2A, 1838), cut), true},
        {"noise as MP3", withHead(soundStreamHead(0x2A, 1838), noise), false},
        {"noise as ADPCM", withHead(soundStreamHead(0x1A, 1838), noise), true},
        {"a coding of its own", withHead(soundStreamHead(0x6A, 1838), good), false},
        {"a head after the blocks",
         [&] {
             std::vector<Bytes> late = good;
             late.push_back(soundStreamHead(0x0A, 1838));
             return withHead({}, late);
         }(),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            Player p(c.file);
            ASSERT_NE(p.handle, nullptr);
            std::vector<int16_t> out = p.play(120);
            EXPECT_EQ(framesOf(out), int64_t{120} * kPeriodMs * kOutRate / 1000);
            if (!c.heard) {
                EXPECT_EQ(rmsOf(out, 0, 0, framesOf(out)), 0);
            }
        }
        {
            Player p(c.file);
            for (int i = 0; i < 120; ++i) FlashRun(p.handle, RUN_ADVANCE, nullptr, &p.wake);
        }
    }
}

// A stream head in a sprite and one in the main timeline at once: both soundtracks play, each on
// its own voice.
TEST(SoundStream, ASpriteAndTheMainTimelineStreamAtOnce) {
    std::vector<int16_t> low = tone(300, 8000, 22050, 1, frameStart(101, 22050));
    std::vector<int16_t> high = tone(600, 8000, 22050, 1, frameStart(101, 22050));
    std::vector<Bytes> lowBlocks = streamBlocks(0x0A, low, 100);
    std::vector<Bytes> highBlocks = streamBlocks(0x0A, high, 100);
    Writer sprite;
    sprite.u16(5).u16(100).bytes(soundStreamHead(0x0A, 1838));
    for (const Bytes &b : highBlocks) sprite.bytes(b).bytes(showFrame());
    sprite.bytes(end());
    std::vector<Bytes> tags = {tag(TagDefineSprite, sprite), soundStreamHead(0x0A, 1838),
                               placeObject2(1, 5)};
    for (const Bytes &b : lowBlocks) {
        tags.push_back(b);
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    MovieHeader h;
    h.rate = kFps << 8;
    h.frames = 100;
    Player p(movie(h, tags));
    ASSERT_NE(p.handle, nullptr);
    std::vector<int16_t> out = p.play(100);
    int64_t from = 1000, to = framesOf(out) - 1000;
    double both = powerAt(out, 0, from, to, 300), other = powerAt(out, 0, from, to, 450);
    EXPECT_NEAR(std::sqrt(both) * 2, 8000, 400);
    EXPECT_NEAR(std::sqrt(powerAt(out, 0, from, to, 600)) * 2, 8000, 400);
    EXPECT_LT(other, both / 1000);
}

// With nobody pulling the sound, a stream's queue stops at its bound (four frames' worth, at
// least 2048 frames); once pulled it plays the newest of it, and frees its ring.
TEST(SoundStream, TheQueueIsBounded) {
    SoundStream stream(0x0A, 1838, 0, kFps, 400);
    EXPECT_EQ(stream.samplesPerFrame(), 1838);
    EXPECT_EQ(stream.queueBound(), 4u * 1838);
    SoundOutput out("sound.txt");
    std::vector<int16_t> block(1838, 1000);
    int32_t slot = out.openStream(&stream);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(out.openStream(&stream), slot);
    out.restartStream(slot, 44100, stream.queueBound(), 919);
    for (int i = 0; i < 300; ++i) out.queueStream(slot, block.data(), 1838, 1);
    // Nobody pulls: the ring holds what it may, and the last skip left the newest waiting.
    EXPECT_LE(out.streamQueued(slot), int64_t{SoundOutput::kStreamRingFrames});
    std::vector<int16_t> mixed(2 * 20000);
    out.mix(mixed.data(), 20000, kOutRate);
    // The queue plays at most its bound once the skip has been taken, then goes quiet.
    EXPECT_LE(out.streamQueued(slot), int64_t{4 * 1838});
    out.endStream(slot);
    for (int i = 0; i < 4; ++i) out.mix(mixed.data(), 20000, kOutRate);
    EXPECT_EQ(out.streamQueued(slot), 0);
    EXPECT_EQ(rmsOf(mixed, 0, 0, 20000), 0);
    // Every slot taken: the next timeline's stream is not heard.
    int owners[SoundOutput::kMaxStreams];
    for (int &o : owners) out.openStream(&o);
    int one_more = 0;
    EXPECT_EQ(out.openStream(&one_more), -1);
}

// The movie's thread ticks a soundtrack that jumps and stops while an audio thread pulls it: the
// two share only the stream's lock-free ring and counters (checked by the thread sanitizer's
// build), and the sound is heard.
TEST(SoundStream, PlaysOnOneThreadWhileAnotherTicks) {
    std::vector<int16_t> s = tone(441, 12000, 22050, 1, frameStart(60, 22050));
    std::vector<std::vector<Bytes>> extra(60);
    extra[20] = {doAction(actionGotoFrame(40))};
    extra[50] = {doAction(actionGotoFrame(5))};
    Bytes file = streamMovie(0x0A, streamBlocks(0x0A, s, 60), false, extra);
    Player p(file);
    ASSERT_NE(p.handle, nullptr);
    FlashSetOptions(p.handle, OPT_LOOP);
    std::atomic<bool> done{false};
    std::atomic<int64_t> loud{0};
    std::thread audio([&] {
        std::vector<int16_t> buf(2 * 700);
        while (!done.load()) {
            FlashMixAudio(p.handle, buf.data(), 700, kOutRate);
            for (size_t i = 0; i < buf.size(); i += 2)
                if (buf[i]) loud.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        FlashRun(p.handle, RUN_ADVANCE, nullptr, &p.wake);
        if (i % 50 == 0) std::this_thread::yield();
    }
    for (int i = 0; i < 10000 && loud.load() == 0; ++i) {
        FlashRun(p.handle, RUN_ADVANCE, nullptr, &p.wake);
        std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    EXPECT_GT(loud.load(), 0);
}

namespace {

uint32_t testClock(void *data) {
    return *static_cast<uint32_t *>(data);
}

}  // namespace

// A movie with a soundtrack whose host calls late (here every second frame period, as if the
// drawing took that long) plays the frames it missed without drawing them: the timeline keeps the
// soundtrack's pace, the sound keeps its length and stays one tone, and every other frame is
// drawn. Without a soundtrack the same calls play a frame each, as they always did.
TEST(SoundStream, ALateHostSkipsDrawingAndKeepsThePace) {
    const int frames = 120;
    std::vector<int16_t> s = tone(441, 12000, 22050, 1, frameStart(frames + 2, 22050));
    for (bool withStream : {true, false}) {
        SCOPED_TRACE(withStream ? "with a soundtrack" : "without one");
        std::vector<Bytes> blocks = streamBlocks(0x0A, s, frames);
        if (!withStream) std::fill(blocks.begin(), blocks.end(), Bytes{});
        std::vector<std::vector<Bytes>> shapes(frames);
        for (int k = 0; k < frames; ++k) {
            // Something to draw every frame.
            shapes[static_cast<size_t>(k)] = {
                k == 0 ? defineRectShape(9, 0, 0, 400, 400, 0, 0, 255) : Bytes{},
                k == 0 ? placeObject2(1, 9) : placeObject2(1, 9, k * 10, 0, true)};
        }
        for (auto &f : shapes)
            f.erase(std::remove_if(f.begin(), f.end(), [](const Bytes &b) { return b.empty(); }),
                    f.end());
        std::vector<Bytes> kept;
        for (const Bytes &b : blocks)
            if (!b.empty()) kept.push_back(b);
        Bytes file = withStream ? streamMovie(0x0A, blocks, false, shapes) : [&] {
            MovieHeader h;
            h.rate = kFps << 8;
            h.frames = frames;
            std::vector<Bytes> tags;
            for (auto &f : shapes) {
                tags.insert(tags.end(), f.begin(), f.end());
                tags.push_back(showFrame());
            }
            tags.push_back(end());
            return movie(h, tags);
        }();
        Player p(file);
        ASSERT_NE(p.handle, nullptr);
        FlashEnableBlit(p.handle);
        uint32_t now = 1000;
        FlashSetClock(p.handle, testClock, &now);
        std::vector<int16_t> out;
        const int calls = 55;
        int blitsBefore = MemScreenBlitCount(p.window);
        std::vector<uint32_t> wakes;
        uint32_t last = now;
        for (int i = 0; i < calls; ++i) {
            FlashRun(p.handle, RUN_ADVANCE, nullptr, &p.wake);
            wakes.push_back(p.wake);
            // Two frame periods later (to the millisecond after) the host calls again.
            uint32_t next = 1000 + static_cast<uint32_t>((2 * (i + 1) * 1000 + kFps - 1) / kFps);
            last = now;
            int64_t end = int64_t{next - 1000} * kOutRate / 1000;
            std::vector<int16_t> part(static_cast<size_t>(end - p.mixed) * 2);
            FlashMixAudio(p.handle, part.data(), static_cast<uint32_t>(end - p.mixed), kOutRate);
            p.mixed = end;
            out.insert(out.end(), part.begin(), part.end());
            now = next;
        }
        TimelineInfo timeline{};
        ASSERT_TRUE(FlashInspectTimeline(p.handle, &timeline));
        int blits = MemScreenBlitCount(p.window) - blitsBefore;
        if (!withStream) {
            EXPECT_EQ(timeline.currentFrame, calls - 1);
            EXPECT_EQ(blits, calls);
            EXPECT_EQ(wakes.back(), last + kPeriodMs);
            continue;
        }
        // The last call came 108 frame periods after the first: frame 108 is shown, and one
        // frame of each call's two was drawn.
        EXPECT_EQ(timeline.currentFrame, 2 * (calls - 1));
        EXPECT_EQ(blits, calls);
        // The wake-up asks for the next frame when it is due: 109 periods after the start.
        EXPECT_EQ(wakes.back(), 1000u + (109 * 1000 + kFps - 1) / kFps);
        // The first call had one frame to show for two periods of sound: what follows the
        // second is one tone again, as long as the calls.
        const int64_t length = framesOf(out);
        EXPECT_EQ(length, int64_t{now - 1000} * kOutRate / 1000);
        out.erase(out.begin(), out.begin() + 2 * 4 * kOutRate / kFps);
        const double own = 2 * kPi * 441 * 12000 / kOutRate;
        const int64_t rest = framesOf(out);
        EXPECT_NEAR(peakOf(out, 0, 100, rest - 100, 400, 480), 441, 0.5);
        EXPECT_LE(maxStep(out, 0, 100, rest - 100), own * 1.02 + 2);
        EXPECT_NEAR(rmsOf(out, 0, 100, rest - 100), 12000 / std::sqrt(2.0), 120);
    }
}
