// The byte reader's reads that are not inline: 32-bit words, strings and the bit reads near the
// end of the bytes.
#include "bytereader.h"

uint32_t ByteReader::readU32() {
    if (!haveBytes(4)) {
        markOverrun();
        return 0;
    }
    uint32_t v = static_cast<uint32_t>(buffer[position]) |
                 static_cast<uint32_t>(buffer[position + 1]) << 8 |
                 static_cast<uint32_t>(buffer[position + 2]) << 16 |
                 static_cast<uint32_t>(buffer[position + 3]) << 24;
    position += 4;
    return v;
}

const char *ByteReader::readString() {
    if (!haveBytes(1)) {
        markOverrun();
        return "";
    }
    const void *zero = std::memchr(buffer + position, 0, bufferLength - position);
    if (!zero) {
        // An unterminated string would run off the buffer for whoever reads it later.
        markOverrun();
        return "";
    }
    const char *s = reinterpret_cast<const char *>(buffer + position);
    position = static_cast<uint32_t>(static_cast<const unsigned char *>(zero) - buffer) + 1;
    return s;
}

namespace {

// Shifts of 32 or more give 0, so fields wider than the accumulator keep their low 32 bits.
uint32_t shiftLeft(uint32_t v, int32_t s) {
    return s >= 32 ? 0 : v << s;
}
uint32_t shiftRight(uint32_t v, int32_t s) {
    return s >= 32 ? 0 : v >> s;
}

}  // namespace

// A field of up to 32 bits whose bytes are all present reads from a word zero-filled past the
// last byte, as readBits does with eight bytes ahead; the others byte by byte.
uint32_t ByteReader::readBitsNearEnd(int32_t n) {
    const int32_t need = n - bitCount;
    const int32_t bytes = (need + 7) >> 3;
    if (n > 32 || !haveBytes(static_cast<uint32_t>(bytes))) return readBitsByBytes(n);
    uint64_t word = 0;
    for (int32_t i = 0; i < bytes; i++)
        word |= static_cast<uint64_t>(buffer[position + static_cast<uint32_t>(i)]) << (56 - 8 * i);
    const uint32_t v =
        static_cast<uint32_t>(static_cast<uint64_t>(bitBuffer) << need | word >> (64 - need));
    position += static_cast<uint32_t>(bytes);
    bitCount = bytes * 8 - need;
    bitBuffer = static_cast<uint32_t>(word >> (64 - bytes * 8)) & (0xFFu >> (8 - bitCount));
    return v;
}

// The byte-at-a-time form, for fields wider than 32 bits and reads past the bytes present: a
// byte that is not there reads as 0 and marks the overrun.
uint32_t ByteReader::readBitsByBytes(int32_t n) {
    uint32_t v = 0;
    for (;;) {
        int32_t s = n - bitCount;
        if (s > 0) {
            v |= shiftLeft(bitBuffer, s);
            n = s;
            bitBuffer = readU8();
            bitCount = 8;
        } else {
            v |= shiftRight(bitBuffer, -s);
            bitCount -= n;
            bitBuffer &= 0xFFu >> (8 - bitCount);
            return v;
        }
    }
}
