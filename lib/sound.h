// Sound: decoded sample data of DefineSound; SoundOutput: the mixer the timeline and buttons
// address (it plays nothing).
#ifndef SWF_SOUND_H
#define SWF_SOUND_H

#include <cstdint>
#include <memory>

#include "character.h"

class Sound : public Character {
  public:
    explicit Sound(int32_t id) : Character(CharSound, id) {}

    void setSoundFormat(uint8_t flags);
    // Allocates a zeroed buffer of channels * count * sampleSize bytes and returns it, or null when
    // the size exceeds the sample-buffer limit.
    uint8_t *setSampleCount(int32_t count);

    int32_t getRate() const { return soundRate; }
    int32_t getChannels() const { return stereo ? 2 : 1; }
    int32_t getSampleCount() const { return sampleCount; }
    int32_t getSampleSize() const { return sampleSize; }
    uint8_t *getSamples() const { return samples.get(); }
    int64_t getBufferBytes() const { return bufferBytes; }

  private:
    int32_t soundRate = 0;
    int32_t stereo = 0;
    int32_t sampleSize = 1;
    std::unique_ptr<uint8_t[]> samples;
    int32_t sampleCount = 0;
    int64_t bufferBytes = 0;
};

class SoundOutput {
  public:
    explicit SoundOutput(const char *device);
    void startSound(Sound *sound);
    void stopSounds();
    int32_t updateSounds();
    // How many starts and stops reached the output (for tools and tests).
    int32_t getStartCount() const { return startCount; }
    int32_t getStopCount() const { return stopCount; }

  private:
    int32_t startCount = 0;
    int32_t stopCount = 0;
};

#endif
