// The mixer: sounds a movie starts, as a host pulls them through FlashMixAudio, compared with a
// floating-point model of rate conversion (linear interpolation between source frames at the
// format's true rates), and the mixer's threading: starts from one thread, mixes on another.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "button.h"
#include "flash.h"
#include "flashwindow.h"
#include "memscreen.h"
#include "sound.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kOutRate = 44100;

// A source sound in the test: samples as signed values (8-bit ones already centred), its true
// rate, its channels, and how the file stores it.
struct Source {
    double rate;
    int channels;
    int bytesPerSample;
    std::vector<int32_t> samples;  // interleaved

    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
    int32_t at(int64_t frame, int c) const {
        return frame < frames() ? samples[static_cast<size_t>(frame * channels + c)] : 0;
    }
    Bytes fileBytes() const {
        Bytes out;
        for (int32_t s : samples) {
            if (bytesPerSample == 1) {
                out.push_back(static_cast<uint8_t>(s / 256 + 128));
            } else {
                out.push_back(static_cast<uint8_t>(s & 0xFF));
                out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
            }
        }
        return out;
    }
};

// A sine of the given frequency and amplitude (of the 16-bit range), quantised as the file
// stores it; channel 1 of a stereo source has a phase of a quarter turn.
Source sine(double frequency, double amplitude, double rate, int channels, int bytesPerSample,
            int64_t frames) {
    Source s{rate, channels, bytesPerSample, {}};
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            double v = amplitude * std::sin(2 * kPi * frequency * i / rate + c * kPi / 2);
            int32_t q = bytesPerSample == 1 ? static_cast<int32_t>(std::lround(v / 256)) * 256
                                            : static_cast<int32_t>(std::lround(v));
            s.samples.push_back(q);
        }
    }
    return s;
}

// What a listener should get at output frame k: the source at time k / outRate, by linear
// interpolation between its frames, the frame after the last being silence.
double modelAt(const Source &s, int64_t k, int c, uint32_t outRate) {
    double t = static_cast<double>(k) * s.rate / outRate;
    int64_t i = static_cast<int64_t>(std::floor(t));
    if (i >= s.frames()) return 0;
    double f = t - i;
    int cc = s.channels == 2 ? c : 0;
    return s.at(i, cc) + (s.at(i + 1, cc) - s.at(i, cc)) * f;
}

int64_t modelLength(const Source &s, uint32_t outRate) {
    return static_cast<int64_t>(std::ceil(s.frames() * outRate / s.rate - 1e-9));
}

// A movie of the given tags on a small memory screen with a sound output.
struct SoundMovie {
    FlashHandle handle = nullptr;
    HWND window = nullptr;
    uint32_t wake = 0;

    explicit SoundMovie(std::initializer_list<Bytes> tags, uint16_t frames = 1) {
        MovieHeader h;
        h.frames = frames;
        h.xmax = h.ymax = 2000;
        Bytes file = movie(h, std::vector<Bytes>(tags));
        unsigned char *buffer = mallocCopy(file);
        handle = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
        if (!handle) {
            std::free(buffer);
            return;
        }
        window = MemScreenCreateWindow(100, 100);
        FlashAttachWindow(handle, window);
        FlashAttachSound(handle, "sound.txt");
    }
    ~SoundMovie() {
        FlashDestroy(handle);
        if (window) MemScreenDestroyWindow(window);
    }
    int32_t tick() { return FlashRun(handle, RUN_ADVANCE, nullptr, &wake); }
    void send(int32_t message, int32_t x, int32_t y) {
        HostInput input{message, x, y};
        FlashRun(handle, RUN_EVENT, &input, &wake);
    }
    // Mixes frames stereo frames, in pulls of uneven sizes as an audio device makes them.
    std::vector<int16_t> mix(int64_t frames, uint32_t rate = kOutRate) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        static const uint32_t pulls[] = {1, 511, 256, 1024, 97};
        int64_t done = 0;
        for (int n = 0; done < frames; ++n) {
            uint32_t want = pulls[n % 5];
            if (want > frames - done) want = static_cast<uint32_t>(frames - done);
            FlashMixAudio(handle, out.data() + done * 2, want, rate);
            done += want;
        }
        return out;
    }
};

bool silent(const std::vector<int16_t> &v, size_t from = 0) {
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] != 0) return false;
    return true;
}

// Upward zero crossings of one channel between two frames, per second.
double frequencyOf(const std::vector<int16_t> &v, int c, int64_t from, int64_t to, uint32_t rate) {
    int crossings = 0;
    int64_t first = -1, last = -1;
    for (int64_t k = from + 1; k < to; ++k) {
        if (v[static_cast<size_t>((k - 1) * 2 + c)] < 0 && v[static_cast<size_t>(k * 2 + c)] >= 0) {
            if (first < 0) first = k;
            last = k;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / (last - first) : 0;
}

double rmsOf(const std::vector<int16_t> &v, int c, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t k = from; k < to; ++k) {
        double s = v[static_cast<size_t>(k * 2 + c)];
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace

TEST(Mixer, TonesComeOutAtTheirFrequencyLengthAndLevel) {
    struct Case {
        const char *name;
        uint8_t format;
        double frequency;
        Source source;
        uint32_t outRate;
    } cases[] = {
        // 22 kHz is really 22050 Hz, 5.5 kHz 5512.5 Hz, and so on.
        {"440 Hz, 22 kHz 16-bit mono", 0x0A, 440, sine(440, 12000, 22050, 1, 2, 22050), 44100},
        {"1 kHz, 5.5 kHz 8-bit mono (unsigned)", 0x00, 1000, sine(1000, 20000, 5512.5, 1, 1, 5512),
         44100},
        {"440 Hz, 11 kHz 8-bit stereo", 0x05, 440, sine(440, 16000, 11025, 2, 1, 11025), 44100},
        {"440 Hz, 44 kHz 16-bit stereo, little-endian coding", 0x3F, 440,
         sine(440, 30000, 44100, 2, 2, 22050), 44100},
        {"440 Hz, 22 kHz 16-bit mono, mixed at 48 kHz", 0x0A, 440,
         sine(440, 12000, 22050, 1, 2, 22050), 48000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Source &src = c.source;
        SoundMovie m(
            {defineSound(1, c.format, static_cast<uint32_t>(src.frames()), src.fileBytes()),
             startSound(1), tag(TagShowFrame), tag(TagEnd)});
        ASSERT_NE(m.handle, nullptr);
        EXPECT_EQ(m.tick(), 0);  // sounds do not keep a stopped movie busy
        int64_t length = modelLength(src, c.outRate);
        std::vector<int16_t> out = m.mix(length + 500, c.outRate);

        // Sample by sample as the model has it (within rounding), and silent after the end.
        int worst = 0;
        for (int64_t k = 0; k < length; ++k) {
            for (int ch = 0; ch < 2; ++ch) {
                double want = modelAt(src, k, ch, c.outRate);
                int diff = static_cast<int>(std::lround(std::abs(out[k * 2 + ch] - want)));
                if (diff > worst) worst = diff;
            }
        }
        EXPECT_LE(worst, 2);
        EXPECT_TRUE(silent(out, static_cast<size_t>(length) * 2));

        // And as a listener measures it: frequency, level (RMS of a sine: amplitude / sqrt 2).
        int64_t from = length / 10, to = length - length / 10;
        EXPECT_NEAR(frequencyOf(out, 0, from, to, c.outRate), c.frequency, c.frequency * 0.001);
        std::vector<int16_t> model(out.size());
        for (int64_t k = 0; k < length; ++k)
            model[k * 2] = static_cast<int16_t>(std::lround(modelAt(src, k, 0, c.outRate)));
        double level = rmsOf(model, 0, from, to);
        EXPECT_NEAR(rmsOf(out, 0, from, to), level, level * 0.01);
        // Linear interpolation loses some of a tone near the source's Nyquist rate, not more.
        double amplitude = 0;
        for (int32_t v : src.samples) amplitude = std::max(amplitude, std::abs(double(v)));
        EXPECT_GT(level, 0.85 * amplitude / std::sqrt(2.0));
        if (src.channels == 1) {
            for (int64_t k = 0; k < length; ++k) ASSERT_EQ(out[k * 2], out[k * 2 + 1]) << k;
        }
    }
}

TEST(Mixer, StartsOverlapAndSaturate) {
    // 44 kHz 16-bit mono: 3000 frames of a ramp, started on frame 0 and again on frame 1.
    Writer data;
    for (int i = 0; i < 3000; ++i) data.u16(static_cast<uint16_t>(i * 10));
    Writer loud;
    for (int i = 0; i < 100; ++i) loud.u16(30000);
    SoundMovie m({defineSound(1, 0x0E, 3000, data.data()), defineSound(2, 0x0E, 100, loud.data()),
                  startSound(1), tag(TagShowFrame), startSound(1), tag(TagShowFrame), startSound(2),
                  startSound(2), tag(TagShowFrame), tag(TagEnd)},
                 3);
    ASSERT_NE(m.handle, nullptr);
    m.tick();
    std::vector<int16_t> a = m.mix(1000);
    m.tick();
    std::vector<int16_t> b = m.mix(1000);
    for (int k = 0; k < 1000; ++k) {
        ASSERT_EQ(a[k * 2], k * 10) << k;
        // The first start is 1000 frames in; the second plays from its first sample beside it.
        ASSERT_EQ(b[k * 2], (1000 + k) * 10 + k * 10) << k;
    }
    // Two loud sounds on top: 30000 * 2 plus the ramps saturates at the top instead of wrapping.
    m.tick();
    std::vector<int16_t> c = m.mix(200);
    for (int k = 0; k < 100; ++k) ASSERT_EQ(c[k * 2], 32767) << k;
    EXPECT_EQ(c[100 * 2], (2000 + 100) * 10 + (1000 + 100) * 10);
}

TEST(Mixer, StopAllSilencesAndLaterStartsPlay) {
    Writer data;
    for (int i = 0; i < 44100; ++i) data.u16(1000);
    SoundMovie m({defineSound(1, 0x0E, 44100, data.data()), startSound(1), tag(TagShowFrame),
                  doAction(actionSimple(0x09)), tag(TagShowFrame),  // ActionStopSounds
                  startSound(1), tag(TagShowFrame), tag(TagEnd)},
                 3);
    ASSERT_NE(m.handle, nullptr);
    m.tick();
    EXPECT_EQ(m.mix(100)[0], 1000);
    FlashAttachSound(m.handle, "sound.txt");  // again: the output and its voices stay
    EXPECT_EQ(m.mix(1)[0], 1000);
    m.tick();
    // The stop fades the level down within 2 ms (88 frames at 44.1 kHz), then all is silent.
    std::vector<int16_t> stopped = m.mix(200);
    EXPECT_LT(stopped[2 * 44], 600);
    EXPECT_GT(stopped[2 * 44], 400);
    EXPECT_TRUE(silent(stopped, 2 * 89));
    m.tick();
    EXPECT_EQ(m.mix(1)[0], 1000);

    // A stop and a start made between two mixes: the stop ends what was started before it only,
    // and the new start plays from its first sample.
    Sound ramp(1);
    ramp.setSoundFormat(0x0E);
    uint8_t *samples = ramp.setSampleCount(1000);
    for (int i = 0; i < 1000; ++i) {
        int16_t v = static_cast<int16_t>(i);
        std::memcpy(samples + i * 2, &v, 2);
    }
    SoundOutput out("sound.txt");
    int16_t buf[2 * 100];
    out.startSound(&ramp);
    out.startSound(&ramp);
    EXPECT_EQ(out.mix(buf, 10, kOutRate), 2);
    EXPECT_EQ(buf[18], 18);
    out.stopSounds();
    out.startSound(&ramp);
    // The two stopped voices fade out over 88 frames beside the new one, which starts at 0.
    EXPECT_EQ(out.mix(buf, 100, kOutRate), 1);
    EXPECT_EQ(buf[0], 2 * 10);
    EXPECT_EQ(buf[2 * 95], 95);
    out.startSound(&ramp);
    out.stopSounds();
    EXPECT_EQ(out.mix(buf, 100, kOutRate), 0);
    EXPECT_EQ(buf[2 * 95], 0);
}

TEST(Mixer, AButtonPressStartsItsSound) {
    Writer data;
    for (int i = 0; i < 4410; ++i) data.u16(5000);
    Writer button;
    button.u16(3);
    button.u8(StateUp | StateOver | StateDown | StateHitTest).u16(1).u16(1).matrixIdentity();
    button.u8(0);  // end of records
    button.u8(0);  // no actions
    Writer sounds;
    sounds.u16(3);         // the button
    sounds.u16(0).u16(0);  // over-up to idle, idle to over-up: none
    sounds.u16(2).u8(0);   // over-up to over-down (the press): sound 2
    sounds.u16(0);         // over-down to over-up: none
    SoundMovie m({defineRectShape(1, 0, 0, 2000, 2000, 255, 0, 0),
                  defineSound(2, 0x0E, 4410, data.data()), tag(TagDefineButton, button),
                  tag(TagDefineButtonSound, sounds), placeObject2(1, 3), tag(TagShowFrame),
                  tag(TagEnd)});
    ASSERT_NE(m.handle, nullptr);
    m.tick();
    m.send(HOST_MOUSEMOVE, 50, 50);
    EXPECT_TRUE(silent(m.mix(100)));
    m.send(HOST_BUTTON1DOWN, 50, 50);
    std::vector<int16_t> pressed = m.mix(100);
    EXPECT_EQ(pressed[0], 5000);
    EXPECT_EQ(pressed[199], 5000);
    m.send(HOST_BUTTON1UP, 50, 50);  // no sound for the release: the press's one goes on
    EXPECT_EQ(m.mix(1)[0], 5000);
}

TEST(Mixer, SoundsThatCannotPlayAndBadCallsGiveSilence) {
    Writer data;
    for (int i = 0; i < 100; ++i) data.u16(1000);
    SoundMovie m({defineSound(1, 0x6E, 100, data.data()),  // a coding the mixer does not know
                  defineSound(2, 0x0E, 0, {}),             // no samples
                  startSound(1), startSound(2), tag(TagShowFrame), tag(TagEnd)});
    ASSERT_NE(m.handle, nullptr);
    m.tick();
    std::vector<int16_t> out(200, 7);
    EXPECT_EQ(FlashMixAudio(m.handle, out.data(), 100, kOutRate), 0);
    EXPECT_TRUE(silent(out));
    // Rates out of range, no output, no handle, no sound output: silence, nothing read.
    SoundMovie n(
        {defineSound(1, 0x0E, 100, data.data()), startSound(1), tag(TagShowFrame), tag(TagEnd)});
    n.tick();
    for (uint32_t rate : {0u, 7999u, 384001u}) {
        std::fill(out.begin(), out.end(), 7);
        EXPECT_EQ(FlashMixAudio(n.handle, out.data(), 100, rate), 0) << rate;
        EXPECT_TRUE(silent(out)) << rate;
    }
    EXPECT_EQ(FlashMixAudio(n.handle, nullptr, 100, kOutRate), 0);
    std::fill(out.begin(), out.end(), 7);
    EXPECT_EQ(FlashMixAudio(nullptr, out.data(), 100, kOutRate), 0);
    EXPECT_TRUE(silent(out));
    MovieHeader h;
    Bytes file = movie(h, {tag(TagShowFrame), tag(TagEnd)});
    unsigned char *buffer = mallocCopy(file);
    FlashHandle bare = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    ASSERT_NE(bare, nullptr);
    std::fill(out.begin(), out.end(), 7);
    EXPECT_EQ(FlashMixAudio(bare, out.data(), 100, kOutRate), 0);
    EXPECT_TRUE(silent(out));
    FlashDestroy(bare);
}

TEST(SoundOutput, VoiceAndQueueLimits) {
    Sound s(1);
    s.setSoundFormat(0x0E);
    uint8_t *samples = s.setSampleCount(1000);
    for (int i = 0; i < 1000; ++i) {
        int16_t v = 1;
        std::memcpy(samples + i * 2, &v, 2);
    }
    // Starts beyond the queue wait for nobody: they are dropped, and what was queued plays.
    SoundOutput out("sound.txt");
    for (uint32_t i = 0; i < SoundOutput::kQueuedStarts + 10; ++i) out.startSound(&s);
    EXPECT_EQ(out.getStartCount(), static_cast<int32_t>(SoundOutput::kQueuedStarts + 10));
    int16_t mixed[2];
    // The voices keep the newest kMaxVoices starts.
    EXPECT_EQ(out.mix(mixed, 1, kOutRate), SoundOutput::kMaxVoices);
    EXPECT_EQ(mixed[0], SoundOutput::kMaxVoices);
    // The queue is free again; the stopped voices fade out in 2 ms.
    out.stopSounds();
    out.startSound(&s);
    int16_t faded[2 * 100];
    EXPECT_EQ(out.mix(faded, 100, kOutRate), 1);
    EXPECT_EQ(faded[2 * 99], 1);
    EXPECT_EQ(out.updateSounds(), 0);
}

// A mix running on another thread while the movie's thread ticks a movie that starts and stops
// sounds every frame: the two share nothing but the lock-free queue and stop counter, which the
// thread sanitizer checks in its build. Then the movie goes; its mixer was closed first.
TEST(Mixer, MixesOnOneThreadWhileAnotherTicks) {
    Writer data;
    for (int i = 0; i < 2000; ++i) data.u16(static_cast<uint16_t>(i));
    SoundMovie m({defineSound(1, 0x0A, 2000, data.data()), startSound(1), tag(TagShowFrame),
                  startSound(1), tag(TagShowFrame), doAction(actionSimple(0x09)), startSound(1),
                  tag(TagShowFrame), tag(TagEnd)},
                 3);
    ASSERT_NE(m.handle, nullptr);
    FlashSetOptions(m.handle, OPT_LOOP);
    std::atomic<bool> done{false};
    std::atomic<int64_t> loudFrames{0};
    std::thread audio([&] {
        std::vector<int16_t> out(2 * 512);
        while (!done.load()) {
            FlashMixAudio(m.handle, out.data(), 512, kOutRate);
            for (size_t i = 0; i < out.size(); i += 2)
                if (out[i]) loudFrames.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(m.tick(), 1);
        if (i % 100 == 0) std::this_thread::yield();
    }
    // Wait for the audio thread to have heard something, then stop it.
    for (int i = 0; i < 10000 && loudFrames.load() == 0; ++i) {
        m.tick();
        std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    EXPECT_GT(loudFrames.load(), 0);
}

// Closing the output makes a mix in progress finish and later ones silent, so the sounds' samples
// may be freed while an audio thread still calls it.
TEST(SoundOutput, AClosedOutputNeverReadsItsVoicesAgain) {
    auto sound = std::make_unique<Sound>(1);
    sound->setSoundFormat(0x0E);
    uint8_t *samples = sound->setSampleCount(441000);
    std::memset(samples, 0x11, 441000 * 2);
    SoundOutput out("sound.txt");
    out.startSound(sound.get());
    std::atomic<int> mixes{0};
    std::atomic<bool> done{false};
    std::atomic<int> loudAfterClose{0};
    std::atomic<bool> isClosed{false};
    std::thread audio([&] {
        int16_t buf[2 * 64];
        while (!done.load()) {
            bool closedBefore = isClosed.load();
            out.mix(buf, 64, kOutRate);
            if (closedBefore && buf[0] != 0) loudAfterClose.fetch_add(1);
            mixes.fetch_add(1);
        }
    });
    while (mixes.load() < 10) std::this_thread::yield();
    out.close();
    isClosed.store(true);
    sound.reset();  // the samples are gone: a mix that read them would be caught by ASan
    int seen = mixes.load();
    while (mixes.load() < seen + 10) std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_EQ(loudAfterClose.load(), 0);
}

namespace {

// 16-bit mono 44.1 kHz: a constant, or a ramp of the frame's index (for positions).
Bytes constantSound(uint16_t id, int frames, int16_t level) {
    Writer data;
    for (int i = 0; i < frames; ++i) data.u16(static_cast<uint16_t>(level));
    return defineSound(id, 0x0E, static_cast<uint32_t>(frames), data.data());
}

Bytes rampSound(uint16_t id, int frames) {
    Writer data;
    for (int i = 0; i < frames; ++i) data.u16(static_cast<uint16_t>(i));
    return defineSound(id, 0x0E, static_cast<uint32_t>(frames), data.data());
}

// The output frames from from on that are not silent, up to the first silent one.
int64_t heardFor(const std::vector<int16_t> &v, int64_t from = 0) {
    int64_t k = from;
    while (k < static_cast<int64_t>(v.size()) / 2 && v[static_cast<size_t>(k * 2)] != 0) ++k;
    return k - from;
}

}  // namespace

// What a start's sound-info record asks, measured on the level and length heard: a "stop" start
// stops the sound (it used to start a second copy), "no multiple" does not start a sound that
// plays, a loop count repeats it, in and out points cut it, an envelope sets its level.
TEST(Mixer, TheSoundInfoRecordGivesTheLevelAndLength) {
    SoundInfoFields stop, noMultiple, loops, points, envelope, pan;
    stop.flags = 0x20;
    noMultiple.flags = 0x10;
    loops.loops = 5;
    points.inPoint = 100;
    points.outPoint = 300;
    envelope.envelope = {{0, 0, 0}, {4410, 32768, 32768}};
    pan.envelope = {{0, 0, 32768}};
    {
        SCOPED_TRACE("stop");
        SoundMovie m({constantSound(1, 44100, 1000), startSound(1), showFrame(),
                      startSound(1, stop), showFrame(), end()},
                     2);
        m.tick();
        EXPECT_EQ(m.mix(100)[0], 1000);
        m.tick();
        std::vector<int16_t> out = m.mix(200);
        EXPECT_LE(out[0], 1000);  // fading, not doubled
        EXPECT_TRUE(silent(out, 2 * 89));
    }
    {
        SCOPED_TRACE("no multiple");
        SoundMovie m(
            {constantSound(1, 4410, 1000), startSound(1), showFrame(), startSound(1, noMultiple),
             showFrame(), startSound(1, noMultiple), showFrame(), end()},
            3);
        m.tick();
        EXPECT_EQ(m.mix(100)[0], 1000);
        m.tick();
        std::vector<int16_t> out = m.mix(5000);
        EXPECT_EQ(out[0], 1000);  // not 2000: the first copy plays
        EXPECT_EQ(heardFor(out), 4410 - 100);
        m.tick();  // nothing plays now: this one starts
        EXPECT_EQ(heardFor(m.mix(5000)), 4410);
    }
    {
        SCOPED_TRACE("loops");
        SoundMovie m({constantSound(1, 441, 1000), startSound(1, loops), showFrame(), end()});
        m.tick();
        EXPECT_EQ(heardFor(m.mix(5000)), 5 * 441);
    }
    {
        SCOPED_TRACE("in and out points");
        SoundMovie m({rampSound(1, 1000), startSound(1, points), showFrame(), end()});
        m.tick();
        std::vector<int16_t> out = m.mix(1000);
        EXPECT_EQ(out[0], 100);
        EXPECT_EQ(out[2 * 199], 299);
        // Cut short at the out point: it fades on over 88 frames instead of stopping there.
        EXPECT_GT(out[2 * 200], 250);
        EXPECT_NEAR(out[2 * 250], 350 * 38 / 88, 3);
        EXPECT_TRUE(silent(out, 2 * 289));
    }
    {
        SCOPED_TRACE("envelope");
        SoundMovie m({constantSound(1, 8820, 10000), startSound(1, envelope), showFrame(),
                      constantSound(2, 100, 10000), startSound(2, pan), showFrame(), end()},
                     2);
        m.tick();
        std::vector<int16_t> out = m.mix(8820);
        EXPECT_EQ(out[0], 0);
        EXPECT_NEAR(out[2 * 2205], 5000, 10);  // half way up
        EXPECT_NEAR(out[2 * 4410], 10000, 10);
        EXPECT_EQ(out[2 * 8000], 10000);  // after the last point, its level
        m.tick();
        std::vector<int16_t> panned = m.mix(10);
        EXPECT_EQ(panned[0], 0);
        EXPECT_EQ(panned[1], 10000);
    }
}

// The sound-info records of a button's slots act as a start's do: here "no multiple" on the
// press, pressed twice while the sound plays.
TEST(Mixer, AButtonSlotsSoundInfoIsHeard) {
    Writer button;
    button.u16(3);
    button.u8(StateUp | StateOver | StateDown | StateHitTest).u16(1).u16(1).matrixIdentity();
    button.u8(0).u8(0);
    SoundInfoFields noMultiple;
    noMultiple.flags = 0x10;
    Writer sounds;
    sounds.u16(3).u16(0).u16(0).u16(2).bytes(soundInfo(noMultiple)).u16(0);
    SoundMovie m({defineRectShape(1, 0, 0, 2000, 2000, 255, 0, 0), constantSound(2, 4410, 5000),
                  tag(TagDefineButton, button), tag(TagDefineButtonSound, sounds),
                  placeObject2(1, 3), showFrame(), end()});
    ASSERT_NE(m.handle, nullptr);
    m.tick();
    m.send(HOST_MOUSEMOVE, 50, 50);
    m.send(HOST_BUTTON1DOWN, 50, 50);
    EXPECT_EQ(m.mix(100)[0], 5000);
    m.send(HOST_BUTTON1UP, 50, 50);
    m.send(HOST_BUTTON1DOWN, 50, 50);
    EXPECT_EQ(m.mix(100)[0], 5000);  // one copy, not two
}

// Sounds a sprite's timeline starts, and the sound of a button inside a sprite, are heard once.
TEST(Mixer, SoundsInSpritesAreHeard) {
    Writer sprite;
    sprite.u16(5).u16(2).bytes(startSound(2)).bytes(showFrame()).bytes(showFrame()).bytes(end());
    SoundMovie m({constantSound(2, 4410, 3000), tag(TagDefineSprite, sprite), placeObject2(1, 5),
                  showFrame(), end()});
    ASSERT_NE(m.handle, nullptr);
    m.tick();
    std::vector<int16_t> out = m.mix(5000);
    EXPECT_EQ(out[0], 3000);
    EXPECT_EQ(heardFor(out), 4410);

    Writer button;
    button.u16(3);
    button.u8(StateUp | StateOver | StateDown | StateHitTest).u16(1).u16(1).matrixIdentity();
    button.u8(0).u8(0);
    Writer holder;
    holder.u16(6).u16(1).bytes(placeObject2(1, 3)).bytes(showFrame()).bytes(end());
    SoundMovie b({defineRectShape(1, 0, 0, 2000, 2000, 255, 0, 0), constantSound(2, 4410, 5000),
                  tag(TagDefineButton, button), defineButtonSound(3, 0, 0, 2, 0),
                  tag(TagDefineSprite, holder), placeObject2(1, 6), showFrame(), end()});
    ASSERT_NE(b.handle, nullptr);
    b.tick();
    b.send(HOST_MOUSEMOVE, 50, 50);
    b.send(HOST_BUTTON1DOWN, 50, 50);
    EXPECT_EQ(b.mix(100)[0], 5000);
}
