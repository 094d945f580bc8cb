// Sound: decoded sample data of DefineSound; SoundOutput: the mixer the timeline and buttons
// start and stop sounds on, and that a host's audio thread pulls stereo samples from.
#ifndef SWF_SOUND_H
#define SWF_SOUND_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "character.h"

// The 4-bit coding field of DefineSound's format byte.
enum SoundCoding : int32_t {
    SoundRaw = 0,  // uncompressed, in the authoring machine's byte order (little-endian)
    SoundAdpcm = 1,
    SoundMp3 = 2,
    SoundRawLittleEndian = 3,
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

  private:
    int32_t soundRate = 0;
    int32_t stereo = 0;
    int32_t sampleSize = 1;
    std::unique_ptr<uint8_t[]> samples;
    int32_t sampleCount = 0;
    int64_t bufferBytes = 0;
    int32_t coding = SoundRaw;
    int32_t decodedRate = 0;
};

// A mixer of up to kMaxVoices voices. The player thread starts and stops sounds (startSound,
// stopSounds, inside FlashRun); one audio thread at a time pulls the mix (mix). The two share only
// a single-producer, single-consumer queue of starts and a stop counter, both lock-free, so
// neither ever waits for the other; the voices belong to the audio thread. A start reaches the
// voices at the next mix, from the sound's first sample.
class SoundOutput {
  public:
    static constexpr int32_t kMaxVoices = 64;
    // Starts waiting for the audio thread; more are dropped (with no audio thread, all after
    // these).
    static constexpr uint32_t kQueuedStarts = 256;

    explicit SoundOutput(const char *device);

    // Player thread.
    void startSound(Sound *sound);
    void stopSounds();
    // Whether sounds play, as the timeline sees it: always 0, so that a movie's answers and its
    // timing are the same whether or not a host listens.
    int32_t updateSounds();
    // How many starts and stops reached the output (for tools and tests).
    int32_t getStartCount() const { return startCount; }
    int32_t getStopCount() const { return stopCount; }

    // Audio thread: adds the playing voices into frames interleaved 16-bit stereo frames at the
    // given rate (8000 to 384000 Hz; others give silence), overwriting out, saturating, and moves
    // the voices on. Returns the number of voices still playing. Allocates nothing.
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
    struct Start {
        Clip clip;
        uint32_t generation = 0;  // stopGeneration when it was queued
    };
    struct Voice {
        Clip clip;
        uint64_t position = 0;  // in source frames, 32.32 fixed point
    };

    void takeStarts();
    void stopVoices(uint32_t generation);
    void addVoice(const Clip &clip);
    void mixVoice(Voice &voice, int32_t *acc, uint32_t frames, uint64_t step);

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

    // Audio thread only.
    Voice voices[kMaxVoices];
    int32_t voiceCount = 0;
    uint32_t appliedGeneration = 0;
};

#endif
