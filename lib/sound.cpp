// Sound data of DefineSound, and the mixer that plays it.
#include "sound.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "movielimits.h"

void Sound::setSoundFormat(uint8_t flags) {
    static const int32_t rates[4] = {5500, 11000, 22000, 44000};
    soundRate = rates[(flags >> 2) & 3];
    if (flags & 0x02) sampleSize = 2;
    if (flags & 0x01) stereo = 1;
    coding = flags >> 4;
}

// A count that is negative or needs more than the sample-buffer limit gets no buffer and leaves
// the sound empty (sample count 0), so nothing can read samples that were never allocated.
uint8_t *Sound::setSampleCount(int32_t count) {
    samples.reset();
    bufferBytes = 0;
    sampleCount = 0;
    if (count < 0) return nullptr;
    int64_t bytes = int64_t{getChannels()} * count * sampleSize;
    if (bytes > limits::kMaxSampleBytes) return nullptr;
    sampleCount = count;
    bufferBytes = bytes;
    // Zeroed, and at least one byte so that an empty sound still has a buffer.
    samples = std::make_unique<uint8_t[]>(bytes > 0 ? static_cast<size_t>(bytes) : 1);
    return samples.get();
}

int32_t Sound::getPlaybackRateHalfHz() const {
    if (decodedRate > 0) return decodedRate > INT32_MAX / 2 ? INT32_MAX : decodedRate * 2;
    switch (soundRate) {
        case 5500:
            return 11025;
        case 11000:
            return 22050;
        case 22000:
            return 44100;
        case 44000:
            return 88200;
        default:
            return 0;
    }
}

bool Sound::isPlayable() const {
    bool known = coding == SoundRaw || coding == SoundAdpcm || coding == SoundMp3 ||
                 coding == SoundRawLittleEndian;
    return known && samples && sampleCount > 0 && getPlaybackRateHalfHz() > 0;
}

// ---- The mixer ----

namespace {

// Output frames mixed at a time into the accumulator on the stack.
constexpr uint32_t kChunkFrames = 256;
constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 384000;

inline int16_t saturate(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Sample c of frame i, as a signed 16-bit value.
template <int Bytes>
inline int32_t sampleAt(const uint8_t *data, int32_t channels, int64_t i, int32_t c) {
    if constexpr (Bytes == 1) {
        return (int32_t{data[i * channels + c]} - 128) * 256;
    } else {
        int16_t s;
        std::memcpy(&s, data + (i * channels + c) * 2, 2);
        return s;
    }
}

// Adds frames of one clip into acc (interleaved left, right) from position on, by linear
// interpolation between neighbouring source frames (the frame after the last one is silence).
// Returns the position reached; a position at or past the clip's end means it has ended.
template <int Bytes, int Channels>
uint64_t addClip(const uint8_t *data, int32_t clipFrames, uint64_t position, uint64_t step,
                 int32_t *acc, uint32_t frames) {
    const int64_t end = clipFrames;
    for (uint32_t k = 0; k < frames; ++k) {
        int64_t i = static_cast<int64_t>(position >> 32);
        if (i >= end) break;
        // 15 bits of fraction, so that a difference of two 16-bit samples times it fits 32 bits.
        int32_t f = static_cast<int32_t>((position >> 17) & 0x7FFF);
        bool last = i + 1 >= end;
        int32_t l0 = sampleAt<Bytes>(data, Channels, i, 0);
        int32_t l1 = last ? 0 : sampleAt<Bytes>(data, Channels, i + 1, 0);
        int32_t left = l0 + (((l1 - l0) * f) >> 15);
        int32_t right = left;
        if constexpr (Channels == 2) {
            int32_t r0 = sampleAt<Bytes>(data, Channels, i, 1);
            int32_t r1 = last ? 0 : sampleAt<Bytes>(data, Channels, i + 1, 1);
            right = r0 + (((r1 - r0) * f) >> 15);
        }
        acc[2 * k] += left;
        acc[2 * k + 1] += right;
        position += step;
    }
    return position;
}

}  // namespace

SoundOutput::SoundOutput(const char *) {}

void SoundOutput::startSound(Sound *sound) {
    ++startCount;
    if (!sound || !sound->isPlayable()) return;
    uint32_t tail = queueTail.load(std::memory_order_relaxed);
    if (tail - queueHead.load(std::memory_order_acquire) >= kQueuedStarts) return;  // full
    Start &s = starts[tail % kQueuedStarts];
    s.clip.data = sound->getSamples();
    s.clip.frames = sound->getSampleCount();
    s.clip.channels = sound->getChannels();
    s.clip.bytesPerSample = sound->getSampleSize() == 1 ? 1 : 2;
    s.clip.rateHalfHz = static_cast<uint32_t>(sound->getPlaybackRateHalfHz());
    s.generation = stopGeneration.load(std::memory_order_relaxed);
    queueTail.store(tail + 1, std::memory_order_release);
}

void SoundOutput::stopSounds() {
    ++stopCount;
    stopGeneration.fetch_add(1, std::memory_order_release);
}

int32_t SoundOutput::updateSounds() {
    return 0;
}

void SoundOutput::close() {
    closed.store(true);
    while (mixing.load()) std::this_thread::yield();
}

void SoundOutput::stopVoices(uint32_t generation) {
    voiceCount = 0;
    appliedGeneration = generation;
}

void SoundOutput::addVoice(const Clip &clip) {
    // A full set gives up its oldest voice.
    if (voiceCount == kMaxVoices) {
        std::move(voices + 1, voices + kMaxVoices, voices);
        --voiceCount;
    }
    voices[voiceCount].clip = clip;
    voices[voiceCount].position = 0;
    ++voiceCount;
}

// A start queued before a stop that has been applied is dropped; one queued after a stop not yet
// applied applies that stop first, so starts and stops take effect in the order they were made.
void SoundOutput::takeStarts() {
    uint32_t generation = stopGeneration.load(std::memory_order_acquire);
    if (generation != appliedGeneration) stopVoices(generation);
    uint32_t head = queueHead.load(std::memory_order_relaxed);
    uint32_t tail = queueTail.load(std::memory_order_acquire);
    for (; head != tail; ++head) {
        const Start &s = starts[head % kQueuedStarts];
        int32_t age = static_cast<int32_t>(s.generation - appliedGeneration);
        if (age < 0) continue;
        if (age > 0) stopVoices(s.generation);
        addVoice(s.clip);
    }
    queueHead.store(head, std::memory_order_release);
}

void SoundOutput::mixVoice(Voice &v, int32_t *acc, uint32_t frames, uint64_t step) {
    const Clip &c = v.clip;
    if (c.bytesPerSample == 1) {
        v.position = c.channels == 2
                         ? addClip<1, 2>(c.data, c.frames, v.position, step, acc, frames)
                         : addClip<1, 1>(c.data, c.frames, v.position, step, acc, frames);
    } else {
        v.position = c.channels == 2
                         ? addClip<2, 2>(c.data, c.frames, v.position, step, acc, frames)
                         : addClip<2, 1>(c.data, c.frames, v.position, step, acc, frames);
    }
}

int32_t SoundOutput::mix(int16_t *out, uint32_t frames, uint32_t rate) {
    if (!out) return 0;
    mixing.store(true);
    if (closed.load() || rate < kMinRate || rate > kMaxRate) {
        mixing.store(false);
        std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
        return 0;
    }
    takeStarts();
    int32_t acc[kChunkFrames * 2];
    for (uint32_t done = 0; done < frames;) {
        uint32_t n = std::min(kChunkFrames, frames - done);
        std::memset(acc, 0, sizeof(int32_t) * 2 * n);
        int32_t kept = 0;
        for (int32_t i = 0; i < voiceCount; ++i) {
            Voice &v = voices[i];
            // Source frames per output frame, 32.32 (the rate is in half-hertz), rounded up so
            // that a sound lasts no output frame longer than its length at the output rate.
            uint64_t per = uint64_t{rate} * 2;
            uint64_t step = ((uint64_t{v.clip.rateHalfHz} << 32) + per - 1) / per;
            mixVoice(v, acc, n, step);
            if ((v.position >> 32) < static_cast<uint64_t>(v.clip.frames)) voices[kept++] = v;
        }
        voiceCount = kept;
        int16_t *o = out + static_cast<size_t>(done) * 2;
        for (uint32_t k = 0; k < 2 * n; ++k) o[k] = saturate(acc[k]);
        done += n;
    }
    int32_t playing = voiceCount;
    mixing.store(false);
    return playing;
}
