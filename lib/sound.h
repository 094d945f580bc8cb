// Sound: decoded sample data of DefineSound; SoundOutput: the mixer the timeline and buttons
// start and stop sounds on, and that a host's audio thread pulls stereo samples from.
#ifndef SWF_SOUND_H
#define SWF_SOUND_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "character.h"

// The 4-bit coding field of DefineSound's format byte.
enum SoundCoding : int32_t {
    SoundRaw = 0,  // uncompressed, in the authoring machine's byte order (little-endian)
    SoundAdpcm = 1,
    SoundMp3 = 2,
    SoundRawLittleEndian = 3,
};

// What a StartSound or a button's sound slot asks of the start: the flags of the file's record,
// the in and out points and envelope positions in samples of 44.1 kHz, the loop count.
struct SoundEnvelopePoint {
    uint32_t position = 0;  // 44.1 kHz samples from the start of the voice
    uint16_t left = 32768;  // 32768 is the sound's own level
    uint16_t right = 32768;
};

enum SoundInfoFlag : uint8_t {
    SoundInfoHasIn = 0x01,
    SoundInfoHasOut = 0x02,
    SoundInfoHasLoops = 0x04,
    SoundInfoHasEnvelope = 0x08,
    SoundInfoNoMultiple = 0x10,
    SoundInfoStop = 0x20,
};

struct SoundInfo {
    uint8_t flags = 0;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loops = 1;
    std::vector<SoundEnvelopePoint> envelope;
};

class Sound : public Character {
  public:
    explicit Sound(int32_t id) : Character(CharSound, id) {}

    void setSoundFormat(uint8_t flags);
    // Allocates a zeroed buffer of channels * count * sampleSize bytes and returns it, or null when
    // the size exceeds the sample-buffer limit.
    uint8_t *setSampleCount(int32_t count);
    // The rate the samples really have, for coded data that names its own (MP3 frames do); 0 keeps
    // the true rate of the format byte's rate.
    void setDecodedRate(int32_t hertz) { decodedRate = hertz > 0 ? hertz : 0; }

    // The nominal rate of the format byte: 5500, 11000, 22000 or 44000.
    int32_t getRate() const { return soundRate; }
    // The rate the samples are played at, in half-hertz: the format's rates are really 5512.5,
    // 11025, 22050 and 44100 Hz (11025, 22050, 44100, 88200 here), or the decoded rate.
    int32_t getPlaybackRateHalfHz() const;
    int32_t getChannels() const { return stereo ? 2 : 1; }
    int32_t getSampleCount() const { return sampleCount; }
    int32_t getSampleSize() const { return sampleSize; }
    int32_t getCoding() const { return coding; }
    uint8_t *getSamples() const { return samples.get(); }
    int64_t getBufferBytes() const { return bufferBytes; }
    // Whether the buffer holds samples the mixer can play: raw, ADPCM or MP3 data (the last two
    // decoded to 16-bit samples at load), with at least one sample frame.
    bool isPlayable() const;
    // Keeps a sound-info record of a start of this sound for as long as the sound lives, and
    // returns it; null for a record that asks nothing.
    const SoundInfo *keepInfo(const SoundInfo &info);

  private:
    std::vector<std::unique_ptr<SoundInfo>> infos;
    int32_t soundRate = 0;
    int32_t stereo = 0;
    int32_t sampleSize = 1;
    std::unique_ptr<uint8_t[]> samples;
    int32_t sampleCount = 0;
    int64_t bufferBytes = 0;
    int32_t coding = SoundRaw;
    int32_t decodedRate = 0;
};

// A mixer of up to kMaxVoices voices and kMaxStreams streams. The player thread starts and stops
// sounds (startSound, stopSounds, inside FlashRun) and queues the decoded samples of streams; one
// audio thread at a time pulls the mix (mix). The two share only single-producer,
// single-consumer queues (of starts, and of each stream's samples) and counters, all lock-free, so
// neither ever waits for the other; the voices belong to the audio thread. A start reaches the
// voices at the next mix, from the sound's first sample (or its in point). A stop fades the voices
// out over about 2 ms instead of cutting them.
class SoundOutput {
  public:
    static constexpr int32_t kMaxVoices = 64;
    // Starts waiting for the audio thread; more are dropped (with no audio thread, all after
    // these).
    static constexpr uint32_t kQueuedStarts = 256;
    // Timelines whose streams play at once; the streams of more timelines are not heard.
    static constexpr int32_t kMaxStreams = 8;
    // Sample frames a stream's queue may hold: its ring. What a stream may keep waiting is a few
    // frames' worth and never more than half of this (restartStream's limit).
    static constexpr uint32_t kStreamRingFrames = 65536;
    static constexpr uint32_t kMaxStreamQueue = kStreamRingFrames / 2;

    explicit SoundOutput(const char *device);

    // Player thread.
    void startSound(Sound *sound, const SoundInfo *info = nullptr);
    void stopSounds();
    // Whether sounds play, as the timeline sees it: always 0, so that a movie's answers and its
    // timing are the same whether or not a host listens.
    int32_t updateSounds();
    // How many starts and stops reached the output (for tools and tests).
    int32_t getStartCount() const { return startCount; }
    int32_t getStopCount() const { return stopCount; }

    // Streams, player thread. openStream gives the slot of a timeline (the same slot again for
    // the same owner), or -1 when every slot is taken. restartStream drops what the slot still
    // holds (fading it out) and makes the samples queued next play at the given rate (half-hertz)
    // from their first; limit bounds what may wait (clamped to kMaxStreamQueue), prime is how many
    // frames must wait before the voice starts. queueStream appends interleaved 16-bit frames of
    // 1 or 2 channels and returns how many were taken: the oldest waiting frames are skipped when
    // the queue would exceed its limit, and what does not fit the ring is dropped. endStream
    // lets the voice play what is queued and then go quiet until the next restart;
    int32_t openStream(const void *owner);
    void restartStream(int32_t slot, uint32_t rateHalfHz, uint32_t limit, uint32_t prime);
    uint32_t queueStream(int32_t slot, const int16_t *frames, uint32_t count, int32_t channels);
    // at (a count of frames queued since the slot opened, as streamWritten tells) ends the voice
    // there even when more was queued after it.
    void endStream(int32_t slot, int64_t at = INT64_MAX);
    int64_t streamWritten(int32_t slot) const;
    // Frames queued and not yet played (for tools and tests).
    int64_t streamQueued(int32_t slot) const;

    // Audio thread: adds the playing voices into frames interleaved 16-bit stereo frames at the
    // given rate (8000 to 384000 Hz; others give silence), overwriting out, saturating, and moves
    // the voices on. Returns the number of voices and streams still playing. Allocates nothing.
    int32_t mix(int16_t *out, uint32_t frames, uint32_t rate);

    // Any thread: makes every later mix silent without reading a voice, and returns once a mix in
    // progress has finished. Called before the sounds' movie goes away.
    void close();

  private:
    // One sound's samples as a voice reads them (borrowed from the Sound).
    struct Clip {
        const uint8_t *data = nullptr;
        int32_t frames = 0;
        int32_t channels = 1;
        int32_t bytesPerSample = 2;  // 1: unsigned 8-bit centred on 128; 2: signed 16-bit
        uint32_t rateHalfHz = 0;
    };
    enum StartKind : uint8_t { KindPlay = 0, KindStopOne = 1 };
    struct Start {
        Clip clip;
        const void *key = nullptr;  // the Sound, for stops and "no multiple"
        const SoundInfo *info = nullptr;
        uint8_t kind = KindPlay;
        uint32_t generation = 0;  // stopGeneration when it was queued
    };
    struct Voice {
        Clip clip;
        const void *key = nullptr;
        const SoundInfo *info = nullptr;  // envelope, borrowed from the movie
        uint64_t position = 0;            // in source frames, 32.32 fixed point
        int32_t loopStart = 0;            // source frames
        int32_t loopEnd = 0;              // the out point, or the clip's end
        int32_t loopsLeft = 1;
        uint64_t elapsed = 0;    // 44.1 kHz samples played, 32.32 (for the envelope)
        int32_t fadeLeft = -1;   // output frames of the fade still to play; -1: not fading
        bool fadeAtEnd = false;  // the out point cuts the data short: fade there
    };
    // A reader of a stream's ring.
    struct Head {
        bool active = false;
        int64_t frame = 0;  // whole source frames
        uint32_t frac = 0;  // and 32 bits of fraction
        int64_t start = 0;  // frames before it read as silence
        int64_t end = 0;    // for a fading head: the cut it may not read past
        uint32_t rateHalfHz = 0;
        int32_t gain = 0;        // Q15
        int32_t gainStep = 0;    // per output frame
        int32_t gainFrames = 0;  // output frames the step still applies
    };
    struct Stream {
        // Player thread.
        const void *owner = nullptr;
        int64_t lastCut = 0;
        uint32_t limit = 0;
        uint32_t rateHalfHz = 0;
        // Shared.
        std::atomic<int16_t *> ring{nullptr};  // stereo frames; set once, before used is
        std::atomic<bool> used{false};
        std::atomic<int64_t> written{0};
        std::atomic<int64_t> read{0};
        std::atomic<bool> open{false};
        std::atomic<int64_t> endAt{INT64_MAX};  // with open false: where the voice ends
        // A restart or skip: seq is odd while the player writes the fields.
        std::atomic<uint32_t> cutSeq{0};
        std::atomic<int64_t> cutAt{0};
        std::atomic<uint32_t> cutRate{0};
        std::atomic<uint32_t> cutPrime{0};
        std::atomic<bool> cutFadeIn{false};
        // Audio thread.
        uint32_t appliedSeq = 0;
        uint32_t prime = 0;
        bool waiting = true;
        bool fadeInNext = false;
        Head current;
        Head fading;
        int32_t holdLeft = 0, holdRight = 0;  // the last frame heard, faded out on an underrun
        int32_t holdFrames = 0;
        int32_t lastLeft = 0, lastRight = 0;
        int64_t waited = -1;               // output frames spent dry since an underrun; -1: none
        std::unique_ptr<int16_t[]> owned;  // what ring points at
    };

    void takeStarts();
    void stopVoices(uint32_t generation);
    void addVoice(const Start &start);
    void mixVoice(Voice &voice, int32_t *acc, uint32_t frames, uint64_t step, uint32_t rate);
    void cut(Stream &s, int64_t at, uint32_t rateHalfHz, uint32_t prime, bool fadeIn);
    void mixStream(Stream &s, int32_t *acc, uint32_t frames, uint32_t rate);
    int32_t fadeFrames(uint32_t rate) const;
    bool isPlaying(const void *key) const;

    // Player thread only.
    int32_t startCount = 0;
    int32_t stopCount = 0;

    // Shared. The queue: the player thread writes starts[queueTail % kQueuedStarts] and then moves
    // queueTail on; the audio thread reads starts[queueHead % ...] and then moves queueHead on.
    Start starts[kQueuedStarts];
    std::atomic<uint32_t> queueHead{0};
    std::atomic<uint32_t> queueTail{0};
    std::atomic<uint32_t> stopGeneration{0};
    std::atomic<bool> closed{false};
    std::atomic<bool> mixing{false};
    // The sounds of the voices, as the last mix left them, for "no multiple".
    std::atomic<const void *> playingKeys[kMaxVoices] = {};
    std::atomic<uint32_t> appliedGenerationSeen{0};  // the stops those keys have seen
    Stream streams[kMaxStreams];

    // Audio thread only.
    Voice voices[kMaxVoices];
    int32_t voiceCount = 0;
    uint32_t appliedGeneration = 0;
};

#endif
