// Readers of the sound definition tags.
#include <cstring>

#include "adpcm.h"
#include "script.h"
#include "sound.h"

void ScriptParser::readDefineSound() {
    int32_t id = static_cast<int32_t>(readU16());
    auto sound = std::make_unique<Sound>(id);
    uint8_t format = static_cast<uint8_t>(readU8());
    bool adpcm = format & 0x10;
    // ADPCM always decodes to 16-bit samples, so its buffer is sized for them whatever the
    // format byte says.
    sound->setSoundFormat(adpcm ? static_cast<uint8_t>(format | 0x02) : format);
    Sound *s = static_cast<Sound *>(addCharacter(std::move(sound)));
    uint32_t count = readU32();
    // A sound beyond what the movie may still decode stays empty, as one beyond its own limit.
    int64_t bytes = int64_t{s->getChannels()} * count * s->getSampleSize();
    if (!decodeBudgetLeft(bytes)) count = UINT32_MAX;
    uint8_t *samples = s->setSampleCount(count > INT32_MAX ? -1 : static_cast<int32_t>(count));
    if (!samples) return;
    decodedBytes += s->getBufferBytes();
    // The data ends with the tag (or with the bytes present, if that comes first).
    uint32_t dataEnd = tagEnd < bufferLength ? tagEnd : bufferLength;
    uint32_t dataStart = position < dataEnd ? position : dataEnd;
    if (adpcm) {
        Adpcm decoder(buffer + dataStart, buffer + dataEnd, format & 0x01);
        decoder.decompress(samples, s->getSampleCount());
        return;
    }
    // Other formats are kept as raw bytes.
    int64_t n = int64_t{tagLength} - 7;
    if (n > s->getBufferBytes()) n = s->getBufferBytes();
    if (n > int64_t{dataEnd - dataStart}) n = dataEnd - dataStart;
    if (n > 0) std::memcpy(samples, buffer + dataStart, static_cast<size_t>(n));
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
