// ByteReader: a cursor over bytes held in memory, with little-endian integer, string and
// big-endian bit-field reads. Every read is checked against bufferLength: a read past it yields 0
// (strings: "") and marks the reader as overrun, with the position moved to the end. The reader
// does not own the bytes. It is a plain value, so a loop that reads many bit fields may copy it
// into a local, read there and copy it back, keeping the cursor in registers.
#ifndef SWF_BYTEREADER_H
#define SWF_BYTEREADER_H

#include <cstdint>
#include <cstring>

struct ByteReader {
    uint32_t readU8() {
        if (!haveBytes(1)) {
            markOverrun();
            return 0;
        }
        return buffer[position++];
    }
    uint32_t readU16() {
        if (!haveBytes(2)) {
            markOverrun();
            return 0;
        }
        const uint32_t v = static_cast<uint32_t>(buffer[position]) |
                           static_cast<uint32_t>(buffer[position + 1]) << 8;
        position += 2;
        return v;
    }
    uint32_t readU32();
    // The zero-terminated string at the position, pointing into the bytes; "" when no zero byte
    // is left before the end.
    const char *readString();
    // The next bit read starts at a byte.
    void alignBits() { bitCount = 0, bitBuffer = 0; }
    // An unsigned field of n bits, most significant first (0 for n <= 0); fields wider than 32
    // bits keep their low 32 bits.
    [[gnu::always_inline]] uint32_t readBits(int32_t n) {
        if (n <= 0) return 0;
        if (n <= bitCount) {
            const uint32_t v = bitBuffer >> (bitCount - n);
            bitCount -= n;
            bitBuffer &= 0xFFu >> (8 - bitCount);
            return v;
        }
        // A field of up to 32 bits with eight bytes ahead: the bits it needs after the held ones
        // come from one 64-bit big-endian word, and the last byte it reaches is held as the byte
        // loop would hold it.
        if (n <= 32 && haveBytes(8)) {
            uint64_t word;
            std::memcpy(&word, buffer + position, sizeof word);
            word = __builtin_bswap64(word);
            const int32_t need = n - bitCount;
            const int32_t bytes = (need + 7) >> 3;
            const uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(bitBuffer) << need |
                                                     word >> (64 - need));
            position += static_cast<uint32_t>(bytes);
            bitCount = bytes * 8 - need;
            bitBuffer = static_cast<uint32_t>(word >> (64 - bytes * 8)) & (0xFFu >> (8 - bitCount));
            return v;
        }
        // The rest works on a copy, so that this reader's address is not taken: a reader held in
        // a caller's locals stays in registers.
        ByteReader near = *this;
        const uint32_t v = near.readBitsNearEnd(n);
        *this = near;
        return v;
    }
    // A two's-complement field of n bits, sign-extended.
    [[gnu::always_inline]] int32_t readSignedBits(int32_t n) {
        uint32_t v = readBits(n);
        if (n > 0 && n <= 32 && (v >> (n - 1)) & 1u) v |= ~0u << (n - 1);
        return static_cast<int32_t>(v);
    }

    // A reader over the same bytes from the same place that cannot read past end, nor past this
    // reader's own end: a read beyond it yields zeros and overruns only the bounded reader.
    ByteReader bounded(uint32_t end) const {
        ByteReader r = *this;
        if (end < r.bufferLength) r.bufferLength = end;
        r.overrun = false;
        return r;
    }

    // At least n bytes are left before bufferLength.
    bool haveBytes(uint32_t n) const {
        return position <= bufferLength && bufferLength - position >= n;
    }
    // A read past the end: nothing more can be read.
    void markOverrun() {
        overrun = true;
        position = bufferLength;
    }
    bool isOverrun() const { return overrun; }
    const unsigned char *getBuffer() const { return buffer; }

    unsigned char *buffer = nullptr;
    uint32_t position = 0;
    uint32_t bufferLength = 0;
    int32_t bitCount = 0;  // bits of bitBuffer not yet read, 0 to 7
    uint32_t bitBuffer = 0;
    bool overrun = false;

  private:
    // readBits within the last eight bytes, or for fields wider than 32 bits.
    uint32_t readBitsNearEnd(int32_t n);
    uint32_t readBitsByBytes(int32_t n);
};

#endif
