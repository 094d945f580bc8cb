/*
 * Decodes a bit-packed ADPCM stream into 16-bit samples. decompress draws fields through getBits,
 * which takes them most significant bit first from a 32-bit buffer that fillBuffer tops up. Each
 * channel keeps a predicted sample and a step index, which headers reload and every code adjusts.
 * Because this state lives in the object, successive calls must follow stream order.
 */
#include "adpcm.h"

#include <cstring>

namespace {

// The IMA ADPCM step sizes.
constexpr int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by a code without its sign bit, so a table for n-bit codes has 2^(n-1) entries. Small
// magnitudes shrink the step, large ones enlarge it.
constexpr int32_t kIndex2[] = {-1, 2};
constexpr int32_t kIndex3[] = {-1, -1, 2, 4};
constexpr int32_t kIndex4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int32_t kIndex5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int32_t *kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

void store(uint8_t *out, int32_t index, int32_t sample) {
    int16_t s = static_cast<int16_t>(sample);
    std::memcpy(out + static_cast<size_t>(index) * 2, &s, 2);
}

}  // namespace

Adpcm::Adpcm(const uint8_t *data, const uint8_t *end, int32_t stereoFlag)
    : stereo(stereoFlag ? 1 : 0),
      src(data),
      srcEnd(end && data && end > data ? end : data),
      bitsLeft((srcEnd - src) * 8) {}

// Leaves at least 25 bits buffered, enough for the widest read of 16. Past the end it shifts in
// zeros, which bitsLeft doesn't count.
void Adpcm::fillBuffer() {
    while (bitPos <= 24) {
        uint32_t byte = src < srcEnd ? *src++ : 0;
        bitBuf = bitBuf << 8 | byte;
        bitPos += 8;
    }
}

bool Adpcm::haveBits(int32_t n) const {
    return bitsLeft >= n;
}

uint32_t Adpcm::getBits(int32_t n) {
    if (n <= 0) return 0;
    if (n > 16) n = 16;  // no field of the format is wider
    if (bitPos < n) fillBuffer();
    uint32_t v = (bitBuf >> (bitPos - n)) & ((1u << n) - 1);
    bitPos -= n;
    // Counts bits handed out, not bytes fetched, since the buffer reads ahead of the caller.
    bitsLeft = bitsLeft > n ? bitsLeft - n : 0;
    return v;
}

int32_t Adpcm::getSignedBits(int32_t n) {
    uint32_t v = getBits(n);
    // Copies the field's top bit into all higher bits: 0xFFFE read as 16 bits becomes -2.
    if (n > 0 && n <= 16 && (v >> (n - 1)) & 1u) v |= ~0u << (n - 1);
    return static_cast<int32_t>(v);
}

void Adpcm::decompress(uint8_t *out, int32_t count) {
    if (!out || count <= 0) return;
    // Zero means the code size is still unread; it is taken once, at the start of the stream, and
    // gives 2 to 5 bits.
    if (nBits == 0) nBits = static_cast<int32_t>(getBits(2)) + 2;
    const int32_t *indexTable = kIndexTables[nBits - 2];
    const uint32_t startBit = 1u << (nBits - 2);
    const uint32_t signBit = 1u << (nBits - 1);
    const int32_t channels = stereo ? 2 : 1;
    int32_t written = 0;
    for (int32_t frame = 0; frame < count; ++frame) {
        // Data that ends before its sample count leaves the rest of the output as it is (silence
        // in a fresh buffer): decoding zero bits on for millions of declared samples would only
        // cost time, and a few bytes of file could keep the reader busy for seconds.
        bool header = ((sampleCounter + 1) & 0xFFF) == 1;
        // A header is 16 + 6 bits per channel. Checking the whole frame before counting it keeps a
        // stereo frame from being half written.
        if (!haveBits((header ? 22 : nBits) * channels)) return;
        ++sampleCounter;
        if (header) {
            for (int32_t ch = 0; ch < channels; ++ch) {
                valpred[ch] = getSignedBits(16);
                store(out, written++, valpred[ch]);
                stepIndex[ch] = static_cast<int32_t>(getBits(6));  // 0..63, inside the table
            }
            continue;
        }
        for (int32_t ch = 0; ch < channels; ++ch) {
            uint32_t code = getBits(nBits);
            int32_t step = kStepTable[stepIndex[ch]];
            int32_t difference = 0;
            // With 4-bit codes, step 16 and magnitude 5 (binary 101) add 16 and 4, then the
            // leftover step 2, giving 22.
            for (uint32_t bit = startBit; bit; bit >>= 1) {
                if (code & bit) difference += step;
                step >>= 1;
            }
            difference += step;
            int32_t p = valpred[ch];
            p = code & signBit ? p - difference : p + difference;
            if (p > 32767) p = 32767;
            if (p < -32768) p = -32768;
            valpred[ch] = p;
            int32_t index = stepIndex[ch] + indexTable[code & ~signBit];
            // The clamp keeps the next lookup inside the 89 steps.
            stepIndex[ch] = index < 0 ? 0 : index > 88 ? 88 : index;
            store(out, written++, p);
        }
    }
}
