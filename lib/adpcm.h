// Adpcm: decoder of the movie format's ADPCM sound data (IMA step tables with 2- to 5-bit codes
// and a block header every 4096 sample frames).
#ifndef SWF_ADPCM_H
#define SWF_ADPCM_H

#include <cstdint>

class Adpcm {
  public:
    // Reads the bytes from data up to end (both borrowed); bits beyond end read as zero, and
    // decompress stops at the first sample frame that would need them.
    Adpcm(const uint8_t *data, const uint8_t *end, int32_t stereo);

    // Decodes count sample frames into out as 16-bit signed samples in host byte order, channel
    // 0 and 1 alternating for stereo: out must hold count * channels * 2 bytes. State carries
    // over to a later call.
    void decompress(uint8_t *out, int32_t count);

    uint32_t getBits(int32_t n);
    int32_t getSignedBits(int32_t n);
    int32_t getCodeSize() const { return nBits; }

  private:
    void fillBuffer();
    // Whether the next n bits come from the data rather than from past its end.
    bool haveBits(int32_t n) const;

    int32_t stereo;
    int32_t nBits = 0;
    int32_t valpred[2] = {0, 0};
    int32_t stepIndex[2] = {0, 0};
    int32_t sampleCounter = 0;
    const uint8_t *src;
    const uint8_t *srcEnd;
    uint32_t bitBuf = 0;
    int32_t bitPos = 0;
    int64_t bitsLeft;  // bits of the data not yet read
};

#endif
