// A timeline's soundtrack: its blocks decoded as their frames are shown and queued on one voice.
#include "soundstream.h"

#include <algorithm>
#include <cstring>

#include "adpcm.h"
#include "mp3decoder.h"
#include "sound.h"

namespace {

// Sample frames an ADPCM block of length bytes holds: a 2-bit code size, then packets of 4096
// frames, each opening with a 22-bit header per channel and going on with codes.
int32_t formatRateOf(uint8_t format) {
    static const int32_t rates[4] = {5500, 11000, 22000, 44000};
    return rates[(format >> 2) & 3];
}

int64_t adpcmFrames(const uint8_t *data, uint32_t length, int32_t channels) {
    if (length == 0) return 0;
    int64_t bits = int64_t{length} * 8 - 2;
    int64_t codeBits = ((data[0] >> 6) + 2) * int64_t{channels};
    int64_t headerBits = 22 * int64_t{channels};
    int64_t packetBits = headerBits + 4095 * codeBits;
    int64_t frames = bits / packetBits * 4096;
    int64_t rest = bits % packetBits;
    if (rest >= headerBits) frames += 1 + (rest - headerBits) / codeBits;
    return frames;
}

}  // namespace

SoundStream::SoundStream(uint8_t format, uint16_t perBlock, int32_t latency, int32_t rate,
                         int32_t frames)
    : coding(format >> 4),
      channels(format & 0x01 ? 2 : 1),
      sampleBytes(format & 0x02 ? 2 : 1),
      formatRate(formatRateOf(format)),
      latencySeek(latency > 0 ? latency : 0),
      frameRate(rate > 0 ? rate : 1),
      frameCount(frames),
      samplesPerBlock(perBlock),
      blocks(std::make_shared<std::vector<Block>>()) {}

SoundStream::~SoundStream() = default;

std::unique_ptr<SoundStream> SoundStream::instance() const {
    auto copy =
        std::make_unique<SoundStream>(0, samplesPerBlock, latencySeek, frameRate, frameCount);
    copy->coding = coding;
    copy->channels = channels;
    copy->sampleBytes = sampleBytes;
    copy->formatRate = formatRate;
    copy->blocks = blocks;
    return copy;
}

void SoundStream::addBlock(int32_t frame, const uint8_t *data, uint32_t length) {
    if (!data || length == 0 || frame < 0) return;
    // The reader fills frames in order; a block out of order is not one of this timeline's.
    if (!blocks->empty() && frame < blocks->back().frame) return;
    blocks->push_back(Block{frame, data, length});
}

uint32_t SoundStream::rateHalfHz() const {
    if (coding == SoundMp3 && mp3Rate > 0) return static_cast<uint32_t>(mp3Rate) * 2;
    switch (formatRate) {
        case 5500:
            return 11025;
        case 11000:
            return 22050;
        case 22000:
            return 44100;
        default:
            return 88200;
    }
}

int32_t SoundStream::samplesPerFrame() const {
    uint32_t half = rateHalfHz();
    return static_cast<int32_t>((half + 2 * uint32_t(frameRate) - 1) / (2 * uint32_t(frameRate)));
}

uint32_t SoundStream::queueBound() const {
    uint32_t bound = 4 * static_cast<uint32_t>(samplesPerFrame());
    return std::clamp<uint32_t>(bound, 2048, SoundOutput::kMaxStreamQueue);
}

void SoundStream::restart(int32_t frame) {
    playing = true;
    lastFrame = frame;
    restartPending = true;
    seekPending = true;
    if (mp3) mp3->reset();
    // A rate already known cuts the old sound at once; an MP3 stream not yet decoded waits for
    // its first block to learn its rate.
    if (coding != SoundMp3 || mp3Rate > 0) {
        output->restartStream(slot, rateHalfHz(), queueBound(),
                              static_cast<uint32_t>(samplesPerFrame() / 2));
        outputRate = rateHalfHz();
        restartPending = false;
    } else {
        output->endStream(slot);
    }
}

void SoundStream::frameShown(SoundOutput *out, int32_t frame) {
    if (!out || blocks->empty()) return;
    if (!output) {
        output = out;
        slot = output->openStream(this);
    }
    if (out != output || slot < 0) return;
    bool follows = playing && (frame == lastFrame + 1 ||
                               (frame == 0 && lastFrame == frameCount - 1 && frameCount > 1));
    if (follows) {
        lastFrame = frame;
        if (frame == 0) queuedThrough = -1;
    } else {
        restart(frame);
        queuedThrough = frame - 1;
    }
    // The next frame's block is queued a frame ahead: an MP3 block's first frame starts before
    // its movie frame does (by its seek count), so the end of a frame's sound is in the next
    // block; and a host that pulls the sound ahead of the frames finds it there.
    auto queueFrame = [&](int32_t f) {
        auto it = std::lower_bound(blocks->begin(), blocks->end(), f,
                                   [](const Block &b, int32_t i) { return b.frame < i; });
        for (; it != blocks->end() && it->frame == f; ++it) queueBlock(*it);
    };
    if (queuedThrough < frame) queueFrame(frame);
    shownEnd = output->streamWritten(slot);
    if (queuedThrough < frame + 1) queueFrame(frame + 1);
    queuedThrough = frame + 1;
}

void SoundStream::stop() {
    if (!playing) return;
    playing = false;
    lastFrame = -1;
    queuedThrough = -1;
    // What was queued ahead for the next frame is not heard.
    if (output && slot >= 0) output->endStream(slot, shownEnd);
}

void SoundStream::queueBlock(const Block &block) {
    const uint8_t *data = block.data;
    uint32_t length = block.length;
    const int64_t most = SoundOutput::kMaxStreamQueue;
    pcm.clear();
    int64_t skip = 0;
    if (coding == SoundMp3) {
        // A count of the block's samples, the samples of its first frame that belong to the
        // frame before, then MP3 frames.
        if (length < 4) return;
        int32_t seek = static_cast<int16_t>(data[2] | data[3] << 8);
        if (!mp3) mp3 = std::make_unique<Mp3StreamDecoder>(channels);
        mp3->decode(data + 4, length - 4, pcm, static_cast<int32_t>(most));
        if (mp3->getRate() > 0) mp3Rate = mp3->getRate();
        if (seekPending && !pcm.empty()) {
            skip = seek > 0 ? seek : 0;
            if (block.data == blocks->front().data) skip += latencySeek;
            seekPending = false;
        }
    } else if (coding == SoundAdpcm) {
        int64_t frames = std::min(adpcmFrames(data, length, channels), most);
        pcm.resize(static_cast<size_t>(frames * channels));
        Adpcm decoder(data, data + length, channels == 2);
        decoder.decompress(reinterpret_cast<uint8_t *>(pcm.data()), static_cast<int32_t>(frames));
    } else if (coding == SoundRaw || coding == SoundRawLittleEndian) {
        int64_t frames = std::min<int64_t>(length / (channels * sampleBytes), most);
        pcm.resize(static_cast<size_t>(frames * channels));
        for (int64_t i = 0; i < frames * channels; ++i) {
            pcm[i] = sampleBytes == 2 ? static_cast<int16_t>(data[i * 2] | data[i * 2 + 1] << 8)
                                      : static_cast<int16_t>((int32_t{data[i]} - 128) * 256);
        }
    } else {
        return;  // a coding this player does not decode: silence
    }
    int64_t frames = static_cast<int64_t>(pcm.size()) / channels;
    if (frames <= skip) return;
    if (restartPending || rateHalfHz() != outputRate) {
        output->restartStream(slot, rateHalfHz(), queueBound(),
                              static_cast<uint32_t>(samplesPerFrame() / 2));
        outputRate = rateHalfHz();
        restartPending = false;
    }
    queuedFrames += output->queueStream(slot, pcm.data() + skip * channels,
                                        static_cast<uint32_t>(frames - skip), channels);
}

// ---- Keeping time ----

int32_t StreamTimer::framesDue(uint32_t now, int32_t frameRate) {
    const int64_t rate = frameRate > 0 ? frameRate : 1;
    if (!running) {
        running = true;
        start = now;
        shownFrames = 0;
        return 1;
    }
    // Frames that should have been shown by now, this one included.
    int64_t due = int64_t{static_cast<uint32_t>(now - start)} * rate / 1000 + 1 - shownFrames;
    if (due <= 1) return 1;
    if (due > kMaxCatchUp) {
        // Far behind (a host that stopped calling): from now on, as from a fresh start.
        start = now;
        shownFrames = 0;
        return 1;
    }
    return static_cast<int32_t>(due);
}

uint32_t StreamTimer::nextFrameAt(int32_t frameRate) const {
    const int64_t rate = frameRate > 0 ? frameRate : 1;
    return start + static_cast<uint32_t>((shownFrames * 1000 + rate - 1) / rate);
}
