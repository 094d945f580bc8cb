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

const SoundInfo *Sound::keepInfo(const SoundInfo &info) {
    if (info.flags == 0) return nullptr;
    infos.push_back(std::make_unique<SoundInfo>(info));
    return infos.back().get();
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
// Gains are Q15: 32768 is the sound's own level.
constexpr int32_t kUnity = 32768;
// A fade asked for before the mix knows its rate.
constexpr int32_t kFadeAsked = -2;
// A stream voice starts this many source frames before its first sample (which read as
// silence), so that a host pulling exactly what a frame queued never runs dry by a fraction of a
// frame.
constexpr int64_t kStreamLead = 2;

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
// interpolation between neighbouring source frames (the frame after the last one of the data is
// silence), until the position reaches end. Returns the frames written.
template <int Bytes, int Channels>
uint32_t addClip(const uint8_t *data, int32_t dataFrames, int32_t stopAt, uint64_t &position,
                 uint64_t step, int32_t *acc, uint32_t frames) {
    const int64_t end = stopAt;
    const int64_t dataEnd = dataFrames;
    uint32_t k = 0;
    for (; k < frames; ++k) {
        int64_t i = static_cast<int64_t>(position >> 32);
        if (i >= end) break;
        // 15 bits of fraction, so that a difference of two 16-bit samples times it fits 32 bits.
        int32_t f = static_cast<int32_t>((position >> 17) & 0x7FFF);
        bool last = i + 1 >= dataEnd;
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
    return k;
}

// The envelope's levels at a position (44.1 kHz samples), interpolated between its points; before
// the first point its level, after the last the last one's.
void envelopeAt(const std::vector<SoundEnvelopePoint> &points, uint64_t at, int32_t &left,
                int32_t &right) {
    auto level = [](uint16_t v) { return v > kUnity ? kUnity : int32_t{v}; };
    size_t n = points.size();
    if (n == 0) return;
    if (at <= points[0].position) {
        left = level(points[0].left);
        right = level(points[0].right);
        return;
    }
    for (size_t i = 1; i < n; ++i) {
        const SoundEnvelopePoint &b = points[i];
        if (at >= b.position) continue;
        const SoundEnvelopePoint &a = points[i - 1];
        int64_t span = int64_t{b.position} - a.position;
        int64_t into = static_cast<int64_t>(at) - a.position;
        if (span <= 0) break;
        left = level(a.left) + static_cast<int32_t>((level(b.left) - level(a.left)) * into / span);
        right =
            level(a.right) + static_cast<int32_t>((level(b.right) - level(a.right)) * into / span);
        return;
    }
    left = level(points[n - 1].left);
    right = level(points[n - 1].right);
}

// A point in 44.1 kHz samples as a source frame of a sound at rateHalfHz.
int32_t sourceFrame(uint32_t point, uint32_t rateHalfHz, int32_t frames) {
    int64_t f = static_cast<int64_t>(uint64_t{point} * rateHalfHz / 88200);
    return f > frames ? frames : static_cast<int32_t>(f);
}

}  // namespace

SoundOutput::SoundOutput(const char *) {}

int32_t SoundOutput::fadeFrames(uint32_t rate) const {
    int32_t n = static_cast<int32_t>(rate / 500);
    return n > 0 ? n : 1;
}

// What the last mix left playing, then what waits in the queue, in the order it was made.
bool SoundOutput::isPlaying(const void *key) const {
    uint32_t generation = stopGeneration.load(std::memory_order_relaxed);
    uint32_t head = queueHead.load(std::memory_order_acquire);
    uint32_t tail = queueTail.load(std::memory_order_relaxed);
    int32_t pending = -1;  // unknown
    for (uint32_t i = head; i != tail; ++i) {
        const Start &s = starts[i % kQueuedStarts];
        if (s.key != key || s.generation != generation) continue;
        pending = s.kind == KindPlay ? 1 : 0;
    }
    if (pending >= 0) return pending == 1;
    if (appliedGenerationSeen.load(std::memory_order_acquire) != generation) return false;
    for (const std::atomic<const void *> &k : playingKeys)
        if (k.load(std::memory_order_relaxed) == key) return true;
    return false;
}

void SoundOutput::startSound(Sound *sound, const SoundInfo *info) {
    ++startCount;
    if (!sound) return;
    bool stopOne = info && (info->flags & SoundInfoStop);
    if (!stopOne && !sound->isPlayable()) return;
    if (!stopOne && info && (info->flags & SoundInfoNoMultiple) && isPlaying(sound)) return;
    uint32_t tail = queueTail.load(std::memory_order_relaxed);
    if (tail - queueHead.load(std::memory_order_acquire) >= kQueuedStarts) return;  // full
    Start &s = starts[tail % kQueuedStarts];
    s.kind = stopOne ? KindStopOne : KindPlay;
    s.key = sound;
    s.info = info;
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

// The voices playing fade out; the fading ones go on fading.
void SoundOutput::stopVoices(uint32_t generation) {
    for (int32_t i = 0; i < voiceCount; ++i)
        if (voices[i].fadeLeft == -1) voices[i].fadeLeft = kFadeAsked;
    appliedGeneration = generation;
}

void SoundOutput::addVoice(const Start &s) {
    Voice v;
    v.clip = s.clip;
    v.key = s.key;
    v.loopEnd = s.clip.frames;
    if (const SoundInfo *info = s.info) {
        if (info->flags & SoundInfoHasIn)
            v.loopStart = sourceFrame(info->inPoint, s.clip.rateHalfHz, s.clip.frames);
        if (info->flags & SoundInfoHasOut) {
            v.loopEnd = sourceFrame(info->outPoint, s.clip.rateHalfHz, s.clip.frames);
            v.fadeAtEnd = v.loopEnd < s.clip.frames;
        }
        if (info->flags & SoundInfoHasLoops) v.loopsLeft = info->loops > 1 ? info->loops : 1;
        if ((info->flags & SoundInfoHasEnvelope) && !info->envelope.empty()) v.info = info;
    }
    if (v.loopStart >= v.loopEnd) return;  // nothing between the in and out points
    v.position = uint64_t(static_cast<uint32_t>(v.loopStart)) << 32;
    // A full set gives up a fading voice, or else its oldest.
    if (voiceCount == kMaxVoices) {
        int32_t drop = 0;
        for (int32_t i = 0; i < voiceCount; ++i) {
            if (voices[i].fadeLeft != -1) {
                drop = i;
                break;
            }
        }
        std::move(voices + drop + 1, voices + kMaxVoices, voices + drop);
        --voiceCount;
    }
    voices[voiceCount++] = v;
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
        if (s.kind == KindStopOne) {
            for (int32_t i = 0; i < voiceCount; ++i)
                if (voices[i].key == s.key && voices[i].fadeLeft == -1)
                    voices[i].fadeLeft = kFadeAsked;
        } else {
            addVoice(s);
        }
    }
    queueHead.store(head, std::memory_order_release);
}

void SoundOutput::mixVoice(Voice &v, int32_t *acc, uint32_t frames, uint64_t step, uint32_t rate) {
    const Clip &c = v.clip;
    const int32_t fadeTotal = fadeFrames(rate);
    if (v.fadeLeft == kFadeAsked) v.fadeLeft = fadeTotal;
    // The envelope moves on by 44100 / rate of its samples a frame, 32.32.
    const uint64_t envStep = (uint64_t{44100} << 32) / rate;
    int32_t tmp[kChunkFrames * 2];
    uint32_t done = 0;
    while (done < frames && v.fadeLeft != 0) {
        const bool gained = v.info || v.fadeLeft >= 0;
        int32_t *dst = gained ? tmp : acc + done * 2;
        const uint32_t want = frames - done;
        if (gained) std::memset(tmp, 0, sizeof(int32_t) * 2 * want);
        // A fading voice reads on past its out point, to the end of its data.
        const int32_t stopAt = v.fadeLeft >= 0 ? c.frames : v.loopEnd;
        uint32_t got;
        if (c.bytesPerSample == 1) {
            got = c.channels == 2
                      ? addClip<1, 2>(c.data, c.frames, stopAt, v.position, step, dst, want)
                      : addClip<1, 1>(c.data, c.frames, stopAt, v.position, step, dst, want);
        } else {
            got = c.channels == 2
                      ? addClip<2, 2>(c.data, c.frames, stopAt, v.position, step, dst, want)
                      : addClip<2, 1>(c.data, c.frames, stopAt, v.position, step, dst, want);
        }
        if (gained) {
            int32_t *o = acc + done * 2;
            for (uint32_t k = 0; k < got; ++k) {
                int32_t gl = kUnity, gr = kUnity;
                if (v.info) {
                    envelopeAt(v.info->envelope, v.elapsed >> 32, gl, gr);
                    v.elapsed += envStep;
                }
                if (v.fadeLeft >= 0) {
                    if (v.fadeLeft == 0) break;
                    int32_t f = static_cast<int32_t>(int64_t{v.fadeLeft} * kUnity / fadeTotal);
                    gl = static_cast<int32_t>((int64_t{gl} * f) >> 15);
                    gr = static_cast<int32_t>((int64_t{gr} * f) >> 15);
                    --v.fadeLeft;
                }
                o[2 * k] += static_cast<int32_t>((int64_t{tmp[2 * k]} * gl) >> 15);
                o[2 * k + 1] += static_cast<int32_t>((int64_t{tmp[2 * k + 1]} * gr) >> 15);
            }
        }
        done += got;
        if (done >= frames || v.fadeLeft == 0) break;
        // The position reached the out point (or the end of the data).
        if (v.fadeLeft >= 0) {
            v.fadeLeft = 0;  // faded to the end of the data
        } else if (v.loopsLeft > 1) {
            --v.loopsLeft;
            uint64_t over = v.position - (uint64_t(static_cast<uint32_t>(v.loopEnd)) << 32);
            uint64_t length = uint64_t(static_cast<uint32_t>(v.loopEnd - v.loopStart)) << 32;
            v.position = (uint64_t(static_cast<uint32_t>(v.loopStart)) << 32) + over % length;
        } else if (v.fadeAtEnd) {
            v.fadeLeft = fadeTotal;  // cut short by its out point: fades on from there
            v.fadeAtEnd = false;
        } else {
            v.fadeLeft = 0;  // played to its end
        }
    }
}

// ---- Streams ----

int32_t SoundOutput::openStream(const void *owner) {
    for (int32_t i = 0; i < kMaxStreams; ++i)
        if (streams[i].used.load(std::memory_order_relaxed) && streams[i].owner == owner) return i;
    for (int32_t i = 0; i < kMaxStreams; ++i) {
        Stream &s = streams[i];
        if (s.used.load(std::memory_order_relaxed)) continue;
        s.owned = std::make_unique<int16_t[]>(size_t{kStreamRingFrames} * 2);
        s.ring.store(s.owned.get(), std::memory_order_relaxed);
        s.owner = owner;
        s.used.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void SoundOutput::cut(Stream &s, int64_t at, uint32_t rateHalfHz, uint32_t prime, bool fadeIn) {
    // A sequence lock: odd while the fields change. The fields are stored with release, so a
    // mix that sees a new field also sees the odd count; it loads them with acquire, so its
    // second look at the count comes after them.
    uint32_t seq = s.cutSeq.load(std::memory_order_relaxed);
    s.cutSeq.store(seq + 1, std::memory_order_relaxed);
    s.cutAt.store(at, std::memory_order_release);
    s.cutRate.store(rateHalfHz, std::memory_order_release);
    s.cutPrime.store(prime, std::memory_order_release);
    s.cutFadeIn.store(fadeIn, std::memory_order_release);
    s.cutSeq.store(seq + 2, std::memory_order_release);
    s.lastCut = at;
}

void SoundOutput::restartStream(int32_t slot, uint32_t rateHalfHz, uint32_t limit, uint32_t prime) {
    if (slot < 0 || slot >= kMaxStreams) return;
    Stream &s = streams[slot];
    if (!s.used.load(std::memory_order_relaxed)) return;
    s.limit = std::clamp<uint32_t>(limit, 1, kMaxStreamQueue);
    s.rateHalfHz = rateHalfHz;
    int64_t written = s.written.load(std::memory_order_relaxed);
    cut(s, written, rateHalfHz, std::min(prime, s.limit), written > 0);
    s.open.store(true, std::memory_order_release);
}

uint32_t SoundOutput::queueStream(int32_t slot, const int16_t *frames, uint32_t count,
                                  int32_t channels) {
    if (slot < 0 || slot >= kMaxStreams || !frames || count == 0) return 0;
    Stream &s = streams[slot];
    int16_t *ring = s.ring.load(std::memory_order_relaxed);
    if (!s.used.load(std::memory_order_relaxed) || !ring) return 0;
    int64_t written = s.written.load(std::memory_order_relaxed);
    int64_t read = s.read.load(std::memory_order_acquire);
    int64_t space = int64_t{kStreamRingFrames} - (written - read);
    uint32_t n = static_cast<uint32_t>(std::clamp<int64_t>(space, 0, count));
    constexpr uint32_t mask = kStreamRingFrames - 1;
    for (uint32_t k = 0; k < n; ++k) {
        size_t at = static_cast<size_t>((written + k) & mask) * 2;
        ring[at] = frames[k * channels];
        ring[at + 1] = frames[k * channels + (channels == 2 ? 1 : 0)];
    }
    s.written.store(written + n, std::memory_order_release);
    // Past its bound, the queue skips its oldest frames, down to half the bound.
    int64_t from = std::max(read, s.lastCut);
    if (written + n - from > int64_t{s.limit})
        cut(s, written + n - s.limit / 2, s.rateHalfHz, 0, true);
    return n;
}

void SoundOutput::endStream(int32_t slot, int64_t at) {
    if (slot < 0 || slot >= kMaxStreams) return;
    streams[slot].endAt.store(at, std::memory_order_relaxed);
    streams[slot].open.store(false, std::memory_order_release);
}

int64_t SoundOutput::streamWritten(int32_t slot) const {
    if (slot < 0 || slot >= kMaxStreams) return 0;
    return streams[slot].written.load(std::memory_order_relaxed);
}

int64_t SoundOutput::streamQueued(int32_t slot) const {
    if (slot < 0 || slot >= kMaxStreams) return 0;
    const Stream &s = streams[slot];
    return s.written.load(std::memory_order_acquire) - s.read.load(std::memory_order_acquire);
}

namespace {

// Adds a head's frames from the ring (stereo frames, interleaved) into acc until it would read
// at or past limit (the frame after the last is needed too unless drain); returns the frames
// written.
template <typename Head>
uint32_t mixHead(Head &h, const int16_t *ring, int64_t limit, bool drain, uint64_t step,
                 int32_t *acc, uint32_t frames, int32_t &lastLeft, int32_t &lastRight) {
    constexpr int64_t mask = SoundOutput::kStreamRingFrames - 1;
    auto at = [&](int64_t i, int c) -> int32_t {
        if (i < h.start || i >= limit) return 0;
        return ring[(i & mask) * 2 + c];
    };
    uint32_t k = 0;
    for (; k < frames; ++k) {
        int64_t i = h.frame;
        if (drain ? i >= limit : i + 1 >= limit) break;
        int32_t f = static_cast<int32_t>(h.frac >> 17);
        int32_t l0 = at(i, 0), l1 = at(i + 1, 0), r0 = at(i, 1), r1 = at(i + 1, 1);
        int32_t left = l0 + (((l1 - l0) * f) >> 15);
        int32_t right = r0 + (((r1 - r0) * f) >> 15);
        if (h.gainFrames > 0) {
            h.gain += h.gainStep;
            if (--h.gainFrames == 0) h.gain = h.gainStep > 0 ? kUnity : 0;
        }
        if (h.gain != kUnity) {
            left = (left * h.gain) >> 15;
            right = (right * h.gain) >> 15;
        }
        acc[2 * k] += left;
        acc[2 * k + 1] += right;
        lastLeft = left;
        lastRight = right;
        uint64_t p = uint64_t{h.frac} + step;
        h.frame += static_cast<int64_t>(p >> 32);
        h.frac = static_cast<uint32_t>(p);
    }
    return k;
}

}  // namespace

void SoundOutput::mixStream(Stream &s, int32_t *acc, uint32_t frames, uint32_t rate) {
    const int16_t *ring = s.ring.load(std::memory_order_relaxed);
    const int32_t fade = fadeFrames(rate);
    // A restart or a skip: the head playing fades out where it is while the new one waits.
    uint32_t seq = s.cutSeq.load(std::memory_order_acquire);
    if (!(seq & 1) && seq != s.appliedSeq) {
        int64_t at = s.cutAt.load(std::memory_order_acquire);
        uint32_t cutRate = s.cutRate.load(std::memory_order_acquire);
        uint32_t prime = s.cutPrime.load(std::memory_order_acquire);
        bool fadeIn = s.cutFadeIn.load(std::memory_order_acquire);
        if (s.cutSeq.load(std::memory_order_relaxed) == seq) {
            s.appliedSeq = seq;
            s.fading.active = false;
            if (s.current.active && !s.waiting && s.current.frame < at) {
                s.fading = s.current;
                s.fading.end = at;
                s.fading.gainStep = -std::max(s.current.gain / fade, 1);
                s.fading.gainFrames = fade;
            }
            s.current = Head{};
            s.current.active = true;
            s.current.frame = s.current.start = at;
            s.current.rateHalfHz = cutRate;
            s.prime = prime;
            s.waiting = true;
            s.waited = -1;
            s.fadeInNext = fadeIn;
        }
    }
    int64_t written = s.written.load(std::memory_order_acquire);
    const bool open = s.open.load(std::memory_order_acquire);
    if (!open) written = std::min(written, s.endAt.load(std::memory_order_relaxed));
    const uint64_t per = uint64_t{rate} * 2;
    int32_t ignored = 0;
    // An underrun's last frame heard, fading out from the frame at on.
    auto hold = [&](uint32_t at) {
        for (uint32_t k = at; k < frames && s.holdFrames > 0; ++k, --s.holdFrames) {
            acc[2 * k] += static_cast<int32_t>(int64_t{s.holdLeft} * s.holdFrames / fade);
            acc[2 * k + 1] += static_cast<int32_t>(int64_t{s.holdRight} * s.holdFrames / fade);
        }
    };
    hold(0);

    if (s.fading.active) {
        Head &h = s.fading;
        uint64_t step = ((uint64_t{h.rateHalfHz} << 32) + per - 1) / per;
        uint32_t got =
            mixHead(h, ring, std::min(written, h.end), true, step, acc, frames, ignored, ignored);
        if (got < frames || h.gainFrames == 0) h.active = false;
    }
    Head &h = s.current;
    if (h.active && s.waiting) {
        int64_t queued = written - h.start;
        if (queued >= int64_t{s.prime} || (!open && queued > 0)) {
            // Back from an underrun, the time spent dry is skipped, so that the sound stays
            // where the frames are (keeping half of what waits).
            if (s.waited > 0) {
                uint64_t step = ((uint64_t{h.rateHalfHz} << 32) + per - 1) / per;
                int64_t skip = static_cast<int64_t>((static_cast<uint64_t>(s.waited) * step) >> 32);
                h.start += std::min(skip, queued / 2);
            }
            s.waited = -1;
            s.waiting = false;
            h.frame = h.start - kStreamLead;
            h.frac = 0;
            h.gain = s.fadeInNext ? 0 : kUnity;
            h.gainStep = s.fadeInNext ? std::max(kUnity / fade, 1) : 0;
            h.gainFrames = s.fadeInNext ? fade : 0;
            s.fadeInNext = true;  // an underrun's resumption fades in
        } else if (s.waited >= 0) {
            s.waited += frames;
        }
    }
    if (h.active && !s.waiting) {
        uint64_t step = ((uint64_t{h.rateHalfHz} << 32) + per - 1) / per;
        uint32_t got = mixHead(h, ring, written, !open, step, acc, frames, s.lastLeft, s.lastRight);
        if (got < frames) {
            if (!open) {
                h.active = false;  // played to the end of what was queued
            } else {
                // Ran dry: the last frame heard fades out, and the voice waits for more.
                s.holdLeft = s.lastLeft;
                s.holdRight = s.lastRight;
                s.holdFrames = fade;
                s.lastLeft = s.lastRight = 0;
                s.waiting = true;
                s.waited = frames - got;
                h.start = std::max(h.frame, h.start);
                h.frame = h.start;
                hold(got);
            }
        }
    }
    // What the heads may still read stays; the rest of the ring is free.
    int64_t keep = written;
    if (s.fading.active) keep = std::min(keep, std::max(s.fading.frame, s.fading.start));
    if (h.active) keep = std::min(keep, std::max(h.frame, h.start));
    if (keep > s.read.load(std::memory_order_relaxed))
        s.read.store(keep, std::memory_order_release);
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
    int32_t streaming = 0;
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
            mixVoice(v, acc, n, step, rate);
            bool ended =
                v.fadeLeft == 0 ||
                (v.fadeLeft == -1 && (v.position >> 32) >= static_cast<uint64_t>(v.loopEnd) &&
                 v.loopsLeft <= 1 && !v.fadeAtEnd);
            if (!ended) voices[kept++] = v;
        }
        voiceCount = kept;
        streaming = 0;
        for (Stream &s : streams) {
            if (!s.used.load(std::memory_order_acquire)) continue;
            mixStream(s, acc, n, rate);
            if (s.current.active || s.fading.active || s.holdFrames > 0) ++streaming;
        }
        int16_t *o = out + static_cast<size_t>(done) * 2;
        for (uint32_t k = 0; k < 2 * n; ++k) o[k] = saturate(acc[k]);
        done += n;
    }
    // The sounds playing, for "no multiple" on the player thread.
    for (int32_t i = 0; i < kMaxVoices; ++i) {
        const void *key = i < voiceCount && voices[i].fadeLeft == -1 ? voices[i].key : nullptr;
        playingKeys[i].store(key, std::memory_order_relaxed);
    }
    appliedGenerationSeen.store(appliedGeneration, std::memory_order_release);
    int32_t playing = voiceCount + streaming;
    mixing.store(false);
    return playing;
}
