// Soundtracks for the tests: tones, their blocks (uncompressed, ADPCM through a small encoder of
// the tests' own, MP3 through the lame encoder) and movies that stream them, on the main timeline
// or in a sprite.
#ifndef SWF_TESTS_STREAM_FIXTURE_H
#define SWF_TESTS_STREAM_FIXTURE_H

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "golden.h"
#include "swfwriter.h"

namespace swfstream {

using swftest::Bytes;
using namespace swftest;

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr uint32_t kOutRate = 44100;
inline constexpr int kFps = 12;
inline constexpr int kPeriodMs = 1000 / kFps;

// The true rates of the format's rate field.
inline constexpr double kRates[4] = {5512.5, 11025, 22050, 44100};

// A sine, interleaved; channel 1 of a stereo tone is a quarter turn ahead.
inline std::vector<int16_t> tone(double frequency, double amplitude, double rate, int channels,
                                 int64_t frames) {
    std::vector<int16_t> out;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(
                std::lround(amplitude * std::sin(2 * kPi * frequency * i / rate + c * kPi / 2))));
    return out;
}

// Where frame k's samples start: k frame periods of the stream's true rate.
inline int64_t frameStart(int64_t k, double rate) {
    return static_cast<int64_t>(std::llround(k * rate / kFps));
}

inline Bytes rawBytes(const std::vector<int16_t> &s, size_t from, size_t to, int bytesPerSample) {
    Bytes out;
    for (size_t i = from; i < to; ++i) {
        if (bytesPerSample == 1) {
            out.push_back(static_cast<uint8_t>(std::lround(s[i] / 256.0) + 128));
        } else {
            out.push_back(static_cast<uint8_t>(s[i] & 0xFF));
            out.push_back(static_cast<uint8_t>((s[i] >> 8) & 0xFF));
        }
    }
    return out;
}

// A 4-bit ADPCM encoder (for the tests only): every code is tried through the decoder's own
// rule, and the closest kept.
inline constexpr int32_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr int32_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The step index goes on from block to block, as an encoder of the whole soundtrack has it.
inline Bytes adpcmBlock(const std::vector<int16_t> &s, size_t from, size_t to, int channels,
                        int32_t (&index)[2]) {
    Writer w;
    w.bits(2, 2);  // 4-bit codes
    int32_t pred[2] = {0, 0};
    size_t frames = (to - from) / channels;
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            int32_t want = s[from + f * channels + c];
            if (f % 4096 == 0) {
                pred[c] = want;
                index[c] = std::min(index[c], 63);  // the header's field has 6 bits
                w.sbits(want, 16).bits(static_cast<uint32_t>(index[c]), 6);
                continue;
            }
            int best = 0, bestError = INT32_MAX, bestValue = 0;
            for (int code = 0; code < 16; ++code) {
                int32_t step = kSteps[index[c]], diff = 0;
                for (int bit = 4; bit; bit >>= 1) {
                    if (code & bit) diff += step;
                    step >>= 1;
                }
                diff += step;
                int32_t p = code & 8 ? pred[c] - diff : pred[c] + diff;
                p = std::clamp(p, -32768, 32767);
                if (std::abs(p - want) < bestError) {
                    bestError = std::abs(p - want);
                    best = code;
                    bestValue = p;
                }
            }
            w.bits(static_cast<uint32_t>(best), 4);
            pred[c] = bestValue;
            index[c] = std::clamp(index[c] + kIndex4[best & 7], 0, 88);
        }
    }
    return w.data();
}

// Encodes 16-bit samples with lame (no tag frame); empty when lame cannot be run.
inline Bytes encodeMp3(const std::vector<int16_t> &samples, int rate, int channels,
                       const std::string &name) {
    std::filesystem::path dir =
        std::filesystem::path(testOutputDir()) / ("stream-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path raw = dir / (name + ".raw"), mp3 = dir / (name + ".mp3");
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
    char khz[16];
    std::snprintf(khz, sizeof khz, "%g", rate / 1000.0);
    std::string cmd = "lame --quiet -t -r -s " + std::string(khz) + " --resample " + khz +
                      " --bitwidth 16 --signed --little-endian -m " +
                      (channels == 2 ? "s -b 128" : "m -b 64") + " '" + raw.string() + "' '" +
                      mp3.string() + "' 2>/dev/null";
    int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::ifstream in(mp3, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string b = s.str();
    std::filesystem::remove_all(dir);
    return Bytes(b.begin(), b.end());
}

// The MP3 frames of a file: offset and length of each, and the samples a frame holds.
struct Mp3Frames {
    std::vector<std::pair<size_t, size_t>> frames;
    int samplesPerFrame = 0;
};

inline Mp3Frames splitMp3(const Bytes &b) {
    static const int kbps1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kbps2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates1[3] = {44100, 48000, 32000};
    Mp3Frames out;
    size_t at = 0;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) break;
        bool mpeg1 = (b[at + 1] >> 3 & 3) == 3;
        const int *kbps = mpeg1 ? kbps1 : kbps2;
        int bitrate = kbps[b[at + 2] >> 4] * 1000;
        int rate = rates1[b[at + 2] >> 2 & 3] / (mpeg1 ? 1 : 2);
        int padding = b[at + 2] >> 1 & 1;
        size_t length = static_cast<size_t>((mpeg1 ? 144 : 72) * bitrate / rate + padding);
        if (length < 4 || bitrate == 0) break;
        out.frames.push_back({at, length});
        out.samplesPerFrame = mpeg1 ? 1152 : 576;
        at += length;
    }
    return out;
}

// The blocks of a soundtrack, one a frame: frame k holds the samples from frameStart(k) on (for
// MP3, the frames starting in frame k's span, with the samples of the first one that belong to
// frame k - 1 as its seek count).
inline std::vector<Bytes> streamBlocks(uint8_t format, const std::vector<int16_t> &s, int frames,
                                       const Bytes &mp3 = {}) {
    int coding = format >> 4, channels = format & 1 ? 2 : 1, bytes = format & 2 ? 2 : 1;
    double rate = kRates[format >> 2 & 3];
    std::vector<Bytes> out;
    Mp3Frames split = coding == 2 ? splitMp3(mp3) : Mp3Frames{};
    int32_t adpcmIndex[2] = {0, 0};
    for (int k = 0; k < frames; ++k) {
        size_t from = static_cast<size_t>(frameStart(k, rate)) * channels;
        size_t to = static_cast<size_t>(frameStart(k + 1, rate)) * channels;
        if (coding == 0 || coding == 3) {
            out.push_back(soundStreamBlock(rawBytes(s, from, to, bytes)));
        } else if (coding == 1) {
            out.push_back(soundStreamBlock(adpcmBlock(s, from, to, channels, adpcmIndex)));
        } else {
            int64_t spf = split.samplesPerFrame;
            if (spf == 0) break;  // not MP3 frames: no blocks
            int64_t first = frameStart(k, rate) / spf, next = frameStart(k + 1, rate) / spf;
            Bytes data;
            for (int64_t j = first; j < next && j < static_cast<int64_t>(split.frames.size());
                 ++j) {
                auto [at, length] = split.frames[static_cast<size_t>(j)];
                data.insert(data.end(), mp3.begin() + at, mp3.begin() + at + length);
            }
            int16_t seek = static_cast<int16_t>(frameStart(k, rate) - first * spf);
            out.push_back(mp3StreamBlock(
                static_cast<uint16_t>(frameStart(k + 1, rate) - frameStart(k, rate)), seek, data));
        }
    }
    return out;
}

// A movie that plays a soundtrack of the given blocks on its main timeline, or in a sprite of as
// many frames placed on a main timeline of one frame; extra tags go into the soundtrack's frames
// (a tag list per frame).
inline Bytes streamMovie(uint8_t format, const std::vector<Bytes> &blocks, bool inSprite,
                         const std::vector<std::vector<Bytes>> &extra = {}) {
    const int frames = static_cast<int>(blocks.size());
    std::vector<Bytes> timeline;
    timeline.push_back(soundStreamHead(format, 0));
    for (int k = 0; k < frames; ++k) {
        timeline.push_back(blocks[static_cast<size_t>(k)]);
        if (k < static_cast<int>(extra.size()))
            for (const Bytes &t : extra[static_cast<size_t>(k)]) timeline.push_back(t);
        timeline.push_back(showFrame());
    }
    MovieHeader h;
    h.rate = kFps << 8;
    h.xmax = h.ymax = 2000;
    if (!inSprite) {
        h.frames = static_cast<uint16_t>(frames);
        timeline.push_back(end());
        return movie(h, timeline);
    }
    Writer sprite;
    sprite.u16(5).u16(static_cast<uint32_t>(frames));
    for (const Bytes &t : timeline) sprite.bytes(t);
    sprite.bytes(end());
    h.frames = 1;
    return movie(h, {tag(TagDefineSprite, sprite), placeObject2(1, 5), showFrame(), end()});
}

}  // namespace swfstream

#define REQUIRE_LAME(bytes) \
    if ((bytes).empty()) GTEST_SKIP() << "the lame encoder is not installed (scripts/setup.sh)"

#endif
