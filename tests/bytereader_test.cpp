// The byte reader: reads at the end of its bytes (and of a bound short of them), bit fields across
// the held byte and the word, signed fields and alignment.
#include "bytereader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Selects the reader call a step makes in the switch below. In every case that uses them, U8, U16
// and U32 start with no bits held.
enum Op { Bits, Signed, Align, U8, U16, U32 };

struct Step {
    Op op;
    // Zero for the other operations, which ignore it. A Signed step may also ask for 0 bits, which
    // must give 0 and use nothing up.
    int32_t n;       // bits, for Bits and Signed
    // 64 bits wide so that one column holds both unsigned words such as 0xFFFFFFF0 and negative
    // values down to INT32_MIN; the switch casts it back to the type of each read.
    int64_t expect;  // the value read (none for Align)
};

}  // namespace

// All steps of a case share one reader, so position and held bits carry over from step to step. In
// the first case 0xAB is 10101 011: five bits give 0x15, then the 32-bit field joins the held 011
// to the top 29 bits of 0x12345678, giving 0x62468ACF, and leaves the last three bits of 0x78,
// which are 0.
TEST(ByteReader, ReadsGiveTheirValuesAndStopAtTheEnd) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        uint32_t end;  // bufferLength; the bytes after it are there but not the reader's
        std::vector<Step> steps;
        // Counts a byte as read once its first bit is taken. An integer that doesn't fit moves it
        // to the end and gives 0, not the bytes that were there: a U32 with three bytes left ends
        // at 3.
        uint32_t position;
        // Bits still held from the last byte. Past the end the reader goes on as if a zero byte
        // followed: after 4 of 32 one-bits, a 32-bit field gets 28 ones and four zeros,
        // 0xFFFFFFF0, and 4 bits of that zero byte stay held.
        int32_t bitCount;
        bool overrun;
    } cases[] = {
        {"32 bits after 3 held, eight bytes ahead",
         {0xAB, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11},
         10,
         {{Bits, 5, 0x15}, {Bits, 32, 0x62468ACF}, {Bits, 3, 0}, {Bits, 8, 0x9A}},
         6,
         0,
         false},
        {"two words of 32 bits, the second from the last four bytes",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
         8,
         {{Bits, 32, 0x01020304}, {Bits, 32, 0x05060708}},
         8,
         0,
         false},
        {"a field ending on the last byte, then one bit past it",
         {0x80, 0x00, 0x00, 0x01},
         4,
         {{Bits, 1, 1}, {Bits, 31, 1}, {Bits, 1, 0}},
         4,
         7,
         true},
        {"a field cut by a bound with bytes after it",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         4,
         {{Bits, 4, 0xF}, {Bits, 32, 0xFFFFFFF0}},
         4,
         4,
         true},
        {"signed fields at their widest and narrowest",
         {0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xB0},
         13,
         {{Signed, 32, INT32_MIN},
          {Signed, 32, -1},
          {Signed, 32, INT32_MAX},
          {Signed, 1, -1},
          {Signed, 2, 1},
          {Signed, 0, 0},
          {Signed, 5, -16}},
         13,
         0,
         false},
        {"align drops the held bits",
         {0xF0, 0x0F, 0xC3, 0x5A},
         4,
         {{Bits, 2, 3}, {Align, 0, 0}, {Bits, 8, 0x0F}, {Bits, 1, 1}, {Align, 0, 0}, {U8, 0, 0x5A}},
         4,
         0,
         false},
        {"integers are little-endian",
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE},
         7,
         {{U8, 0, 0x12}, {U16, 0, 0x5634}, {U32, 0, 0xDEBC9A78}},
         7,
         0,
         false},
        {"a word cut by a bound", {0x01, 0x02, 0x03, 0x04}, 3, {{U32, 0, 0}}, 3, 0, true},
        {"a short cut by the end", {0x01}, 1, {{U16, 0, 0}, {U8, 0, 0}}, 1, 0, true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader r;
        r.buffer = c.bytes.data();
        r.bufferLength = c.end;
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step &s = c.steps[i];
            // Adds the step's index to a failure message, since the same operation can occur
            // several times in a case.
            SCOPED_TRACE(i);
            switch (s.op) {
                case Bits:
                    EXPECT_EQ(r.readBits(s.n), static_cast<uint32_t>(s.expect));
                    break;
                case Signed:
                    EXPECT_EQ(r.readSignedBits(s.n), static_cast<int32_t>(s.expect));
                    break;
                case Align:
                    r.alignBits();
                    break;
                case U8:
                    EXPECT_EQ(r.readU8(), static_cast<uint32_t>(s.expect));
                    break;
                case U16:
                    EXPECT_EQ(r.readU16(), static_cast<uint32_t>(s.expect));
                    break;
                case U32:
                    EXPECT_EQ(r.readU32(), static_cast<uint32_t>(s.expect));
                    break;
            }
        }
        EXPECT_EQ(r.position, c.position);
        EXPECT_EQ(r.bitCount, c.bitCount);
        EXPECT_EQ(r.isOverrun(), c.overrun);
    }
}

TEST(ByteReader, StringsEndAtTheirZeroByteInsideTheBound) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        uint32_t start;
        uint32_t end;
        // A string with no zero byte inside the bound comes back as "", neither null nor the part
        // before the bound, so only the overrun flag tells it from a real empty string.
        const char *expect;
        // Just past the zero byte when one is found, otherwise the bound.
        uint32_t position;
        bool overrun;
    } cases[] = {
        {"zero on the last byte", {'a', 'b', 0}, 0, 3, "ab", 3, false},
        {"empty string", {0, 'x'}, 0, 2, "", 1, false},
        {"zero just past the bound", {'a', 'b', 0}, 0, 2, "", 2, true},
        {"no zero at all", {'a', 'b'}, 0, 2, "", 2, true},
        {"at the end", {'a'}, 1, 1, "", 1, true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader r;
        r.buffer = c.bytes.data();
        r.bufferLength = c.end;
        // Lets a case begin with the position already at the bound, where not even an empty string
        // can be read.
        r.position = c.start;
        EXPECT_STREQ(r.readString(), c.expect);
        EXPECT_EQ(r.position, c.position);
        EXPECT_EQ(r.isOverrun(), c.overrun);
    }
}

TEST(ByteReader, ABoundedReaderGoesOnFromTheSameBitsAndStopsAtItsBound) {
    std::vector<uint8_t> bytes = {0xF0, 0x0F, 0xAA, 0x55, 0x11};
    ByteReader outer;
    outer.buffer = bytes.data();
    outer.bufferLength = 4;  // the last byte is not the reader's
    // Leaves the low nibble of 0xF0, which is 0, held with the position at 1; each bounded reader
    // has to start from that state.
    EXPECT_EQ(outer.readBits(4), 0xFu);
    struct Case {
        const char *name;
        uint32_t end;
        // The held nibble 0 followed by the whole byte 0x0F makes 0x00F.
        uint32_t first;   // readBits(12) from the held nibble
        uint32_t second;  // readU8 after it
        bool overrun;
    } cases[] = {
        {"bound after the next byte", 2, 0x00F, 0, true},
        {"bound at the reader's end", 4, 0x00F, 0xAA, false},
        {"bound past the reader's end is the reader's end", 9, 0x00F, 0xAA, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader in = outer.bounded(c.end);
        EXPECT_EQ(in.readBits(12), c.first);
        EXPECT_EQ(in.readU8(), c.second);
        EXPECT_EQ(in.isOverrun(), c.overrun);
        // With a bound of 4 or 9 one byte, 0x55, remains, too little for a U16. Were 9 not cut to
        // the outer reader's 4, this would read 0x1155 without an overrun.
        EXPECT_EQ(in.readU16(), 0u);  // nothing is left inside any of these bounds
        EXPECT_TRUE(in.isOverrun());
        EXPECT_LE(in.position, c.end);
        // Reading through the bounded reader must leave the outer one as it was, which also lets
        // the next case start from the same held nibble.
        EXPECT_FALSE(outer.isOverrun());
        EXPECT_EQ(outer.position, 1u);
    }
}
