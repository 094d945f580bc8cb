// Readers of the sound definition tags.
#include <bit>
#include <cstring>
#include <utility>

#include "adpcm.h"
#include "mp3decoder.h"
#include "program.h"
#include "script.h"
#include "sound.h"
#include "soundstream.h"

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

SoundInfo ScriptParser::readSoundInfo() {
    SoundInfo info;
    if (atTagEnd()) return info;
    uint8_t flags = static_cast<uint8_t>(readU8()) & 0x3F;
    auto room = [&](uint32_t bytes) { return bytesLeftInTag() >= bytes; };
    info.flags = flags & (SoundInfoStop | SoundInfoNoMultiple);
    if ((flags & SoundInfoHasIn) && room(4)) {
        info.inPoint = readU32();
        info.flags |= SoundInfoHasIn;
    }
    if ((flags & SoundInfoHasOut) && room(4)) {
        info.outPoint = readU32();
        info.flags |= SoundInfoHasOut;
    }
    if ((flags & SoundInfoHasLoops) && room(2)) {
        info.loops = static_cast<uint16_t>(readU16());
        info.flags |= SoundInfoHasLoops;
    }
    if ((flags & SoundInfoHasEnvelope) && room(1)) {
        uint32_t points = readU8();
        for (uint32_t i = 0; i < points && room(8); ++i) {
            SoundEnvelopePoint p;
            p.position = readU32();
            p.left = static_cast<uint16_t>(readU16());
            p.right = static_cast<uint16_t>(readU16());
            info.envelope.push_back(p);
        }
        if (!info.envelope.empty()) info.flags |= SoundInfoHasEnvelope;
    }
    return info;
}

// The first head of a timeline makes its soundtrack; a later one is read past (its blocks go on
// in the first one's format).
void ScriptParser::readSoundStreamHead() {
    if (bytesLeftInTag() < 4) return;
    readU8();  // the format the player should mix at: this mixer keeps its own
    uint8_t format = static_cast<uint8_t>(readU8());
    uint16_t perBlock = static_cast<uint16_t>(readU16());
    int32_t latency = 0;
    if ((format >> 4) == SoundMp3 && bytesLeftInTag() >= 2)
        latency = static_cast<int16_t>(readU16());
    if (!program || program->getStream()) return;
    program->setStream(std::make_unique<SoundStream>(format, perBlock, latency, getFrameRate(),
                                                     program->getFrameCount()));
}

void ScriptParser::readSoundStreamHead2() {
    readSoundStreamHead();
}

// A block belongs to the frame being filled; one without a head in its timeline is not heard.
void ScriptParser::readSoundStreamBlock() {
    SoundStream *stream = program ? program->getStream() : nullptr;
    if (!stream) return;
    uint32_t end = tagEnd < in.bufferLength ? tagEnd : in.bufferLength;
    if (in.position >= end) return;
    stream->addBlock(program->getCurrentFrame(), in.buffer + in.position, end - in.position);
}
