// The audio output on the memory back end: streams pulled and mixed when the test pulls, muting,
// closing while a pull runs, and a movie's sound reaching the output through its stream.
#include "audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audiostreams.h"
#include "flash.h"
#include "memaudio.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// A stream's owner that plays one value on the left and its negative on the right.
struct Constant {
    int16_t value;
    std::atomic<int> pulls{0};
    uint32_t lastRate = 0;

    static void pull(int16_t *out, uint32_t frames, uint32_t rate, void *self) {
        auto *c = static_cast<Constant *>(self);
        for (uint32_t i = 0; i < frames; ++i) {
            out[2 * i] = c->value;
            out[2 * i + 1] = static_cast<int16_t>(-c->value);
        }
        c->lastRate = rate;
        c->pulls.fetch_add(1);
    }
};

class Audio : public ::testing::Test {
  protected:
    void TearDown() override { AudioShutdown(); }

    static std::vector<int16_t> pull(uint32_t frames) {
        std::vector<int16_t> out(frames * 2, 99);
        MemAudioPull(out.data(), frames);
        return out;
    }
};

}  // namespace

TEST_F(Audio, StreamsAreMixedMutedAndClosed) {
    EXPECT_EQ(pull(4), std::vector<int16_t>(8, 0));  // nothing open: silence
    Constant a{1000}, b{20000}, c{20000};
    HAUDIO sa = AudioOpenStream(Constant::pull, &a);
    HAUDIO sb = AudioOpenStream(Constant::pull, &b);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(AudioOpenStream(nullptr, &a), nullptr);
    std::vector<int16_t> both = pull(1000);  // more than the mixer's chunk
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(both[2 * i], 21000) << i;
        ASSERT_EQ(both[2 * i + 1], -21000) << i;
    }
    EXPECT_EQ(a.lastRate, 44100u);

    // A muted stream is still pulled, so its sound moves on, but it is not heard.
    AudioMuteStream(sb, 1);
    EXPECT_EQ(AudioStreamMuted(sb), 1);
    EXPECT_EQ(AudioStreamMuted(sa), 0);
    int pullsBefore = b.pulls.load();
    EXPECT_EQ(pull(3), (std::vector<int16_t>{1000, -1000, 1000, -1000, 1000, -1000}));
    EXPECT_GT(b.pulls.load(), pullsBefore);
    AudioMuteStream(sb, 0);

    // The whole output muted: nothing is heard; unmuted, each stream's own muting still holds.
    AudioMuteStream(sb, 1);
    AudioMuteOutput(1);
    EXPECT_EQ(AudioOutputMuted(), 1);
    pullsBefore = a.pulls.load();
    EXPECT_EQ(pull(2), std::vector<int16_t>(4, 0));
    EXPECT_GT(a.pulls.load(), pullsBefore);
    AudioMuteOutput(0);
    EXPECT_EQ(pull(1), (std::vector<int16_t>{1000, -1000}));
    AudioMuteStream(sb, 0);

    // Three loud streams saturate instead of wrapping.
    HAUDIO sc = AudioOpenStream(Constant::pull, &c);
    EXPECT_EQ(pull(1), (std::vector<int16_t>{32767, -32768}));

    AudioCloseStream(sb);
    AudioCloseStream(sc);
    AudioCloseStream(nullptr);
    pullsBefore = b.pulls.load();
    EXPECT_EQ(pull(1), (std::vector<int16_t>{1000, -1000}));
    EXPECT_EQ(b.pulls.load(), pullsBefore);
    AudioCloseStream(sa);

    MemAudioSetRate(48000);
    EXPECT_EQ(AudioOutputRate(), 48000u);
    HAUDIO sd = AudioOpenStream(Constant::pull, &a);
    pull(1);
    EXPECT_EQ(a.lastRate, 48000u);
    AudioCloseStream(sd);
}

// Closing a stream waits for a pull of it that is running, so the owner may go at once after.
TEST_F(Audio, CloseWaitsForAPullInProgress) {
    struct Blocking {
        std::atomic<bool> inPull{false};
        std::atomic<bool> release{false};
        static void pull(int16_t *out, uint32_t frames, uint32_t, void *self) {
            auto *b = static_cast<Blocking *>(self);
            b->inPull.store(true);
            while (!b->release.load()) std::this_thread::yield();
            for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0;
        }
    } blocking;
    HAUDIO s = AudioOpenStream(Blocking::pull, &blocking);
    std::thread device([] {
        int16_t out[2 * 16];
        MemAudioPull(out, 16);
    });
    while (!blocking.inPull.load()) std::this_thread::yield();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        AudioCloseStream(s);
        closed.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(closed.load());
    blocking.release.store(true);
    closer.join();
    device.join();
    EXPECT_TRUE(closed.load());
}

// A movie's stream pulls FlashMixAudio; the output's thread pulls while the movie's thread
// ticks; the stream is closed before the movie is destroyed.
TEST_F(Audio, AMovieIsHeardThroughItsStream) {
    Writer sound;
    sound.u16(1).u8(0x0E).u32(4410);  // 44 kHz 16-bit mono, a tenth of a second
    for (int i = 0; i < 4410; ++i) sound.u16(1234);
    Writer start;
    start.u16(1).u8(0);
    MovieHeader h;
    h.frames = 2;
    Bytes file = movie(h, {tag(TagDefineSound, sound), tag(TagStartSound, start), showFrame(),
                           showFrame(), end()});
    unsigned char *buffer = mallocCopy(file);
    FlashHandle m = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    ASSERT_NE(m, nullptr);
    FlashAttachSound(m, "sound.txt");
    FlashSetOptions(m, OPT_LOOP);
    auto pullMovie = [](int16_t *out, uint32_t frames, uint32_t rate, void *movie) {
        FlashMixAudio(static_cast<FlashHandle>(movie), out, frames, rate);
    };
    HAUDIO stream = AudioOpenStream(pullMovie, m);
    std::atomic<bool> done{false};
    std::atomic<int> heard{0};
    std::thread device([&] {
        std::vector<int16_t> out(2 * 256);
        while (!done.load()) {
            MemAudioPull(out.data(), 256);
            if (out[0] > 0) heard.fetch_add(1);
        }
    });
    uint32_t wake = 0;
    for (int i = 0; i < 2000 || (heard.load() == 0 && i < 1000000); ++i)
        FlashRun(m, RUN_ADVANCE, nullptr, &wake);
    done.store(true);
    device.join();
    EXPECT_GT(heard.load(), 0);
    pull(44100);  // every sound started so far plays to its end

    // Muted: the movie's sound still plays on, unheard.
    AudioMuteStream(stream, 1);
    FlashRun(m, RUN_REWIND | RUN_ADVANCE, nullptr, &wake);
    std::vector<int16_t> out = pull(10);
    EXPECT_EQ(out, std::vector<int16_t>(20, 0));
    AudioMuteStream(stream, 0);
    EXPECT_EQ(pull(1)[0], 1234);
    AudioCloseStream(stream);
    FlashDestroy(m);
}

// A device asks for 1024 frames (23219 microseconds at 44100 Hz) each time: requests that come
// ahead of or up to two buffers after the sound delivered runs out are on time; a later one found
// the device dry, and the clock starts again from it.
TEST(AudioUnderruns, ARequestLaterThanTheSoundLeftCounts) {
    struct Case {
        const char *name;
        std::vector<uint64_t> requests;  // microseconds
        uint32_t underruns;
    } cases[] = {
        {"steady", {0, 23219, 46438, 69657}, 0},
        {"ahead, as a double-buffering device asks", {1000, 1000, 24000, 47000}, 0},
        {"late, within two buffers", {0, 23219 + 46000, 23219 * 2 + 46000}, 0},
        {"one long stall", {0, 23219, 23219 * 5, 23219 * 6}, 1},
        {"two stalls, each counted once", {0, 100000, 123219, 300000, 323219}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        audiostreams::UnderrunCounter counter;
        for (uint64_t t : c.requests) counter.request(t, 1024, 44100);
        EXPECT_EQ(counter.getCount(), c.underruns);
    }
    EXPECT_EQ(AudioUnderruns(), 0u);  // the memory output plays nothing in time
}
