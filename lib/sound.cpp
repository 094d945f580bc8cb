// Sound data of DefineSound, and the output that plays nothing.
#include "sound.h"

#include "movielimits.h"

void Sound::setSoundFormat(uint8_t flags) {
    static const int32_t rates[4] = {5500, 11000, 22000, 44000};
    soundRate = rates[(flags >> 2) & 3];
    if (flags & 0x02) sampleSize = 2;
    if (flags & 0x01) stereo = 1;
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

SoundOutput::SoundOutput(const char *) {}

void SoundOutput::startSound(Sound *) {
    ++startCount;
}

void SoundOutput::stopSounds() {
    ++stopCount;
}

int32_t SoundOutput::updateSounds() {
    return 0;
}
