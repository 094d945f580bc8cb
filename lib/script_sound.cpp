// Readers of the sound definition tags.
#include <bit>
#include <cstring>
#include <utility>

#include "adpcm.h"
#include "mp3decoder.h"
#include "script.h"
#include "sound.h"

void ScriptParser::readDefineSound() {
    int32_t id = static_cast<int32_t>(readU16());
    auto sound = std::make_unique<Sound>(id);
    uint8_t format = static_cast<uint8_t>(readU8());
    int32_t coding = format >> 4;
    // ADPCM and MP3 decode to 16-bit samples, so their buffers are sized for them whatever the
    // format byte says.
    bool decoded = coding == SoundAdpcm || coding == SoundMp3;
    sound->setSoundFormat(decoded ? static_cast<uint8_t>(format | 0x02) : format);
    Sound *s = static_cast<Sound *>(addCharacter(std::move(sound)));
    uint32_t count = readU32();
    // A sound beyond what the movie may still decode stays empty, as one beyond its own limit.
    int64_t bytes = int64_t{s->getChannels()} * count * s->getSampleSize();
    if (!budget.decodeLeft(bytes)) count = UINT32_MAX;
    uint8_t *samples = s->setSampleCount(count > INT32_MAX ? -1 : static_cast<int32_t>(count));
    if (!samples) return;
    budget.spendDecoded(s->getBufferBytes());
    // The data ends with the tag (or with the bytes present, if that comes first).
    const unsigned char *buffer = in.buffer;
    uint32_t dataEnd = tagEnd < in.bufferLength ? tagEnd : in.bufferLength;
    uint32_t dataStart = in.position < dataEnd ? in.position : dataEnd;
    if (coding == SoundAdpcm) {
        Adpcm decoder(buffer + dataStart, buffer + dataEnd, format & 0x01);
        decoder.decompress(samples, s->getSampleCount());
        return;
    }
    if (coding == SoundMp3) {
        // The frames follow a signed 16-bit count of decoded samples to skip at the start.
        int32_t seek = 0;
        uint32_t framesStart = dataEnd;
        if (dataEnd - dataStart >= 2) {
            seek = static_cast<int16_t>(buffer[dataStart] | buffer[dataStart + 1] << 8);
            framesStart = dataStart + 2;
        }
        Mp3Decoder decoder(buffer + framesStart, buffer + dataEnd, s->getChannels(), seek);
        decoder.decompress(samples, s->getSampleCount());
        s->setDecodedRate(decoder.getRate());
        return;
    }
    // Other formats are kept as raw bytes.
    int64_t n = int64_t{tagLength} - 7;
    if (n > s->getBufferBytes()) n = s->getBufferBytes();
    if (n > int64_t{dataEnd - dataStart}) n = dataEnd - dataStart;
    if (n > 0) std::memcpy(samples, buffer + dataStart, static_cast<size_t>(n));
    // 16-bit raw samples are little-endian in the file; the mixer reads them in host order.
    if constexpr (std::endian::native == std::endian::big) {
        if (s->getSampleSize() == 2) {
            for (int64_t i = 0; i + 1 < s->getBufferBytes(); i += 2)
                std::swap(samples[i], samples[i + 1]);
        }
    }
}

void ScriptParser::readSoundStreamHead() {
    readU8();   // playback format
    readU8();   // stream format
    readU16();  // samples per block
}

void ScriptParser::readSoundStreamHead2() {
    readSoundStreamHead();
}

// Streamed sound is not played; the block is skipped with its tag.
void ScriptParser::readSoundStreamBlock() {}
