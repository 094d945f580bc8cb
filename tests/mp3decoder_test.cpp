// MP3 sound data: a tone encoded at test time with the lame encoder, decoded at load into 16-bit
// samples; damaged data (cut short, bits flipped, noise) decodes what it can within the sound's
// buffer and never more.
#include "mp3decoder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "core_fixture.h"
#include "flash.h"
#include "golden.h"
#include "sound.h"
#include "swfwriter.h"

using namespace swftest;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> tone(double frequency, double amplitude, int rate, int frames) {
    std::vector<int16_t> out;
    for (int i = 0; i < frames; ++i)
        out.push_back(static_cast<int16_t>(
            std::lround(amplitude * std::sin(2 * kPi * frequency * i / rate))));
    return out;
}

// Encodes mono 16-bit samples with lame at the given rate; empty when lame cannot be run. The
// files are the process's own, since the tests run in processes side by side.
Bytes encodeMp3(const std::vector<int16_t> &samples, int rate, const std::string &name) {
    fs::path dir = fs::path(testOutputDir()) / ("mp3-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path raw = dir / (name + ".raw"), mp3 = dir / (name + ".mp3");
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
    char khz[16];
    std::snprintf(khz, sizeof khz, "%g", rate / 1000.0);
    std::string cmd = "lame --quiet -r -s " + std::string(khz) +
                      " --bitwidth 16 --signed --little-endian -m m -b 64 '" + raw.string() +
                      "' '" + mp3.string() + "' 2>/dev/null";
    int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::ifstream in(mp3, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string b = s.str();
    fs::remove_all(dir);
    return Bytes(b.begin(), b.end());
}

#define REQUIRE_LAME(bytes) \
    if ((bytes).empty()) GTEST_SKIP() << "the lame encoder is not installed (scripts/setup.sh)"

// DefineSound of MP3 data: id 1, the format byte, the sample count, the seek count, the frames.
Bytes defineMp3(uint8_t format, uint32_t count, const Bytes &frames, int16_t seek = 0) {
    Writer w;
    w.u16(1).u8(format).u32(count).u16(static_cast<uint16_t>(seek)).bytes(frames);
    return tag(TagDefineSound, w.data(), true);
}

LoadedMovie loadMp3(uint8_t format, uint32_t count, const Bytes &frames, int16_t seek = 0) {
    MovieHeader h;
    return loadMovie(movie(h, {defineMp3(format, count, frames, seek), showFrame(), end()}));
}

std::vector<int16_t> samplesOf(const Sound *s) {
    std::vector<int16_t> out(static_cast<size_t>(s->getBufferBytes() / 2));
    if (!out.empty()) std::memcpy(out.data(), s->getSamples(), out.size() * 2);
    return out;
}

// The lag (in frames, within +-range) at which b best matches a.
int bestLag(const std::vector<int16_t> &a, const std::vector<int16_t> &b, int from, int to,
            int range) {
    double best = -1e300;
    int lag = 0;
    for (int l = -range; l <= range; ++l) {
        double sum = 0;
        for (int i = from; i < to; ++i) sum += double(a[i]) * b[i + l];
        if (sum > best) {
            best = sum;
            lag = l;
        }
    }
    return lag;
}

double rms(const std::vector<int16_t> &v, size_t from, size_t to, size_t stride = 1,
           size_t offset = 0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < to; ++i, ++n) {
        double s = v[i * stride + offset];
        sum += s * s;
    }
    return std::sqrt(sum / double(n));
}

// Mono 22050 Hz: 440 Hz at amplitude 10000, one second.
const std::vector<int16_t> &sourceTone() {
    static const std::vector<int16_t> t = tone(440, 10000, 22050, 22050);
    return t;
}

const Bytes &encodedTone() {
    static const Bytes b = encodeMp3(sourceTone(), 22050, "tone22");
    return b;
}

}  // namespace

TEST(Mp3Sound, AToneDecodesAtLoadInPlaceAndInTune) {
    const Bytes &mp3 = encodedTone();
    REQUIRE_LAME(mp3);
    // MP3, 22 kHz, 16-bit, mono, as many samples as were encoded.
    LoadedMovie m = loadMp3(0x2A, 22050, mp3);
    auto *s = static_cast<Sound *>(m.parser->getCharacter(1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getCoding(), SoundMp3);
    EXPECT_EQ(s->getRate(), 22000);
    EXPECT_EQ(s->getPlaybackRateHalfHz(), 44100);
    // The buffer holds decoded samples, sized by the count, not the compressed bytes.
    EXPECT_EQ(s->getBufferBytes(), 22050 * 2);
    EXPECT_TRUE(s->isPlayable());
    std::vector<int16_t> got = samplesOf(s);
    const std::vector<int16_t> &want = sourceTone();
    // The encoder's delay is left out, so the tone starts where it started, at its level (the
    // encoder at 64 kbit/s gives about 5% less), and what is left of the difference is small.
    EXPECT_EQ(bestLag(want, got, 2000, 20000, 100), 0);
    double level = rms(want, 2000, 20000);
    EXPECT_NEAR(rms(got, 2000, 20000), level, level * 0.1);
    double err = 0;
    for (int i = 2000; i < 20000; ++i) err += std::pow(double(got[i]) - want[i], 2);
    EXPECT_LT(std::sqrt(err / 18000), 0.1 * level);
}

TEST(Mp3Sound, ChannelsFollowTheFormatByteAndTheCountBoundsTheOutput) {
    const Bytes &mp3 = encodedTone();
    REQUIRE_LAME(mp3);
    // Declared stereo: the mono frames come out on both channels.
    LoadedMovie stereo = loadMp3(0x2B, 22050, mp3);
    auto *s = static_cast<Sound *>(stereo.parser->getCharacter(1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getChannels(), 2);
    std::vector<int16_t> both = samplesOf(s);
    ASSERT_EQ(both.size(), 22050u * 2);
    for (size_t i = 0; i < 22050; ++i) ASSERT_EQ(both[i * 2], both[i * 2 + 1]) << i;
    EXPECT_NEAR(rms(both, 2000, 20000, 2, 0), rms(sourceTone(), 2000, 20000), 500);

    // A count below what the frames hold keeps that many samples; one above leaves silence.
    LoadedMovie shortSound = loadMp3(0x2A, 1000, mp3);
    EXPECT_EQ(static_cast<Sound *>(shortSound.parser->getCharacter(1))->getBufferBytes(), 2000);
    LoadedMovie longSound = loadMp3(0x2A, 40000, mp3);
    std::vector<int16_t> padded =
        samplesOf(static_cast<Sound *>(longSound.parser->getCharacter(1)));
    ASSERT_EQ(padded.size(), 40000u);
    for (size_t i = 23000; i < padded.size(); ++i) ASSERT_EQ(padded[i], 0) << i;

    // The seek count before the frames: that many decoded samples are left out at the start;
    // a negative one skips nothing.
    std::vector<int16_t> whole =
        samplesOf(static_cast<Sound *>(loadMp3(0x2A, 22050, mp3).parser->getCharacter(1)));
    for (int16_t seek : {1, 1000, 5000}) {
        SCOPED_TRACE(seek);
        LoadedMovie skipped = loadMp3(0x2A, 10000, mp3, seek);
        std::vector<int16_t> got = samplesOf(static_cast<Sound *>(skipped.parser->getCharacter(1)));
        ASSERT_EQ(got.size(), 10000u);
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], whole[i + seek]) << i;
    }
    LoadedMovie negative = loadMp3(0x2A, 1000, mp3, -5);
    std::vector<int16_t> unskipped =
        samplesOf(static_cast<Sound *>(negative.parser->getCharacter(1)));
    EXPECT_TRUE(std::equal(unskipped.begin(), unskipped.end(), whole.begin()));

    // Declared 8-bit (the format always says 16): sized for the 16-bit samples decoded.
    LoadedMovie declared8 = loadMp3(0x28, 100, mp3);
    EXPECT_EQ(static_cast<Sound *>(declared8.parser->getCharacter(1))->getBufferBytes(), 200);
}

TEST(Mp3Sound, PlaysThroughTheMixer) {
    const Bytes &mp3 = encodedTone();
    REQUIRE_LAME(mp3);
    Writer start;
    start.u16(1).u8(0);
    MovieHeader h;
    Bytes file =
        movie(h, {defineMp3(0x2A, 22050, mp3), tag(TagStartSound, start), showFrame(), end()});
    unsigned char *buffer = mallocCopy(file);
    FlashHandle movieHandle = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    ASSERT_NE(movieHandle, nullptr);
    FlashAttachSound(movieHandle, "sound.txt");
    uint32_t wake = 0;
    FlashRun(movieHandle, RUN_ADVANCE, nullptr, &wake);
    std::vector<int16_t> out(44100 * 2);
    EXPECT_EQ(FlashMixAudio(movieHandle, out.data(), 44100, 44100), 0);  // just ended
    // 22050 Hz samples twice over: at 44100 Hz the even frames are the decoded samples.
    EXPECT_NEAR(rms(out, 4000, 40000, 2, 0), rms(sourceTone(), 2000, 20000), 500);
    FlashDestroy(movieHandle);
}

TEST(Mp3Sound, DamagedDataKeepsWhatDecodedAndStaysInItsBuffer) {
    const Bytes &mp3 = encodedTone();
    REQUIRE_LAME(mp3);
    LoadedMovie clean = loadMp3(0x2A, 22050, mp3);
    std::vector<int16_t> whole = samplesOf(static_cast<Sound *>(clean.parser->getCharacter(1)));

    // Cut short: what lies before the cut decodes as it did whole.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{4}, size_t{200}, mp3.size() / 3, mp3.size() / 2,
                       mp3.size() - 1}) {
        SCOPED_TRACE(cut);
        LoadedMovie m = loadMp3(0x2A, 22050, Bytes(mp3.begin(), mp3.begin() + cut));
        auto *s = static_cast<Sound *>(m.parser->getCharacter(1));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getBufferBytes(), 22050 * 2);
        std::vector<int16_t> got = samplesOf(s);
        // A 64 kbit/s stream holds 8000 bytes a second; stay a few frames clear of the cut.
        size_t intact = cut * 22050 / 8000;
        intact = intact > 3000 ? intact - 3000 : 0;
        for (size_t i = 0; i < intact; ++i) ASSERT_EQ(got[i], whole[i]) << i;
    }

    // Bits flipped, bytes of noise, a stream of nothing but frame headers: no crash, no read or
    // write outside the data and the buffer (the sanitizer builds check), the buffer as sized.
    std::mt19937 random(1234);
    std::vector<Bytes> damaged;
    for (int flips : {1, 10, 100, 2000}) {
        Bytes b = mp3;
        for (int i = 0; i < flips; ++i)
            b[random() % b.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        damaged.push_back(b);
    }
    Bytes noise(5000);
    for (uint8_t &v : noise) v = static_cast<uint8_t>(random());
    damaged.push_back(noise);
    Bytes headers;
    for (int i = 0; i < 500; ++i) headers.insert(headers.end(), {0xFF, 0xFB, 0x90, 0x00});
    damaged.push_back(headers);
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        for (uint8_t format : {0x2A, 0x2F}) {
            LoadedMovie m = loadMp3(format, 22050, damaged[i]);
            auto *s = static_cast<Sound *>(m.parser->getCharacter(1));
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->getBufferBytes(), int64_t{22050} * 2 * s->getChannels());
        }
    }

    // The decoder on its own: nothing to read, or nowhere to write.
    std::vector<uint8_t> out(100);
    EXPECT_EQ(Mp3Decoder(nullptr, nullptr, 1).decompress(out.data(), 50), 0);
    EXPECT_EQ(Mp3Decoder(mp3.data(), mp3.data() + mp3.size(), 1).decompress(nullptr, 50), 0);
    Mp3Decoder decoder(mp3.data(), mp3.data() + mp3.size(), 1);
    EXPECT_EQ(decoder.decompress(out.data(), 50), 50);
    EXPECT_EQ(decoder.getRate(), 22050);
}
