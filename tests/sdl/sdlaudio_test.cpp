// The desktop audio output on SDL's disk driver (the device writes what it plays to a file) and
// with no driver at all (silence, and one line on standard error).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio.h"

namespace {

struct Constant {
    int16_t value;
    std::atomic<int> pulls{0};
    static void pull(int16_t *out, uint32_t frames, uint32_t, void *self) {
        auto *c = static_cast<Constant *>(self);
        for (uint32_t i = 0; i < frames; ++i) {
            out[2 * i] = c->value;
            out[2 * i + 1] = static_cast<int16_t>(-c->value);
        }
        c->pulls.fetch_add(1);
    }
};

// Waits (up to ten seconds) until the device has pulled the stream more times (a device buffer
// takes a few pulls; several buffers make sure some reached the file).
bool waitForPulls(const Constant &c, int more) {
    int target = c.pulls.load() + more;
    for (int i = 0; i < 10000 && c.pulls.load() < target; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return c.pulls.load() >= target;
}

class SdlAudio : public ::testing::Test {
  protected:
    void TearDown() override { AudioShutdown(); }
};

}  // namespace

TEST_F(SdlAudio, OneDeviceMixesTheStreamsAndMutes) {
    std::string file = ::testing::TempDir() + "sdlaudio-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    Constant a{1000}, b{300};
    HAUDIO sa = AudioOpenStream(Constant::pull, &a);
    HAUDIO sb = AudioOpenStream(Constant::pull, &b);
    ASSERT_NE(sa, nullptr);
    if (AudioOutputRate() == 0) GTEST_SKIP() << "SDL has no disk audio driver here";
    EXPECT_GE(AudioOutputRate(), 8000u);
    ASSERT_TRUE(waitForPulls(a, 8));
    AudioMuteStream(sb, 1);
    // Buffers in flight when the flag changed may hold either sum; later ones hold a alone.
    ASSERT_TRUE(waitForPulls(b, 8));
    AudioCloseStream(sa);
    ASSERT_TRUE(waitForPulls(b, 8));  // b, muted, is still pulled
    AudioCloseStream(sb);
    AudioShutdown();

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    // Perhaps silence (a device plays it until it is started), perhaps a alone (it starts with
    // the first stream), then both, then a alone, then silence: in that order, nothing else.
    int phase = 0;
    const int16_t expect[5] = {0, 1000, 1300, 1000, 0};
    size_t seen[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        while (phase < 5 && s[i] != expect[phase]) ++phase;
        ASSERT_LT(phase, 5) << "frame " << i / 2 << ": " << s[i];
        ASSERT_EQ(s[i + 1], -s[i]) << "frame " << i / 2;
        ++seen[phase];
    }
    EXPECT_GT(seen[2], 0u);
    EXPECT_GT(seen[3], 0u);
    EXPECT_GT(seen[4], 0u);
}

TEST_F(SdlAudio, WithoutADeviceStreamsAreSilentAndOneLineSaysSo) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Constant a{1000};
    ::testing::internal::CaptureStderr();
    HAUDIO sa = AudioOpenStream(Constant::pull, &a);
    HAUDIO sb = AudioOpenStream(Constant::pull, &a);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(AudioOutputRate(), 0u);
    EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    AudioMuteStream(sa, 1);
    EXPECT_EQ(AudioStreamMuted(sa), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(a.pulls.load(), 0);
    AudioCloseStream(sa);
    AudioCloseStream(sb);
}
