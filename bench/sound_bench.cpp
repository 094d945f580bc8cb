// Mixing cost: one second of 44100 Hz stereo output, pulled 1024 frames at a time as an audio
// device pulls it, for 1, 8 and 32 voices of two kinds of sound (22 kHz 16-bit mono, converted
// up; 44 kHz 16-bit stereo, copied at the same rate). Each iteration also times memcpy of the
// same 176400 output bytes, so the counter vs_memcpy is a ratio measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "sound.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

constexpr uint32_t kRate = 44100;
constexpr uint32_t kPull = 1024;

struct Kind {
    const char *name;
    uint8_t format;
};

const Kind kKinds[] = {{"22kHzMono16", 0x0A}, {"44kHzStereo16", 0x0F}};

void mixOneSecond(benchmark::State &state, Kind kind) {
    const int voices = static_cast<int>(state.range(0));
    // Ten seconds of noise-like samples, so that no voice ends within an iteration.
    Sound sound(1);
    sound.setSoundFormat(kind.format);
    int32_t frames = sound.getPlaybackRateHalfHz() / 2 * 10;
    uint8_t *samples = sound.setSampleCount(frames);
    uint32_t seed = 1;
    for (int64_t i = 0; i < sound.getBufferBytes(); ++i) {
        seed = seed * 1103515245 + 12345;
        samples[i] = static_cast<uint8_t>(seed >> 16);
    }
    SoundOutput output("sound.txt");
    std::vector<int16_t> out(size_t{kRate} * 2), copy(out.size());
    const size_t bytes = out.size() * sizeof(int16_t);
    double own = 0, copied = 0;
    for (auto _ : state) {
        output.stopSounds();
        for (int v = 0; v < voices; ++v) output.startSound(&sound);
        Clock::time_point t0 = Clock::now();
        for (uint32_t done = 0; done < kRate; done += kPull) {
            uint32_t n = kRate - done < kPull ? kRate - done : kPull;
            output.mix(out.data() + size_t{done} * 2, n, kRate);
        }
        benchmark::ClobberMemory();
        Clock::time_point t1 = Clock::now();
        std::memcpy(copy.data(), out.data(), bytes);
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        own += seconds(t0, t1);
        copied += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["vs_memcpy"] = copied > 0 ? own / copied : 0;
    // Seconds of output mixed per second of mixing: how far ahead of real time the mixer runs.
    state.counters["x_realtime"] = own > 0 ? static_cast<double>(state.iterations()) / own : 0;
}

const bool registered = [] {
    for (const Kind &kind : kKinds) {
        benchmark::RegisterBenchmark((std::string("mixOneSecond/") + kind.name).c_str(),
                                     mixOneSecond, kind)
            ->Arg(1)
            ->Arg(8)
            ->Arg(32)
            ->UseManualTime()
            ->MinTime(0.1)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
