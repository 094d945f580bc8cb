// Placeholder: replaced by sound decoding.
#include "sound.h"

void Sound::setSoundFormat(uint8_t) {}
uint8_t *Sound::setSampleCount(int32_t) { return nullptr; }
SoundOutput::SoundOutput(const char *) {}
void SoundOutput::startSound(Sound *) { ++startCount; }
void SoundOutput::stopSounds() { ++stopCount; }
int32_t SoundOutput::updateSounds() { return 0; }
