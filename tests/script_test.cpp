// The movie reader: header checks, primitive readers, tag headers and the tag loop.
#include "script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core_fixture.h"
#include "corpus.h"
#include "flashmovie.h"
#include "program.h"
#include "sound.h"
#include "sprite.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// A tag with an arbitrary body (the writer picks the short or long form).
Bytes rawTag(int code, Bytes body) {
    return tag(code, body);
}

}  // namespace

// ---- File header ----

TEST(ScriptHeader, AcceptsOrRejectsBySignatureAndDeclaredLength) {
    // Only the signature and the declared length vary between the rows; the tags are the same. The
    // last two rows pin the boundary, 20 refused and 21 accepted. A bad signature is reported on
    // stderr, while a declared length that is too small is refused silently.
    struct Case {
        const char *name;
        const char *signature;
        int64_t declaredLength;
        int32_t accepted;
        const char *stderrText;
    } cases[] = {
        {"plain movie", "FWS", -1, 1, ""},
        {"compressed movie", "CWS", -1, 0, "Not a Flash File.\n"},
        {"not a movie", "GIF", -1, 0, "Not a Flash File.\n"},
        {"declared length 20", "FWS", 20, 0, ""},
        {"declared length 21", "FWS", 21, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MovieHeader h;
        h.signature = c.signature;
        h.declaredLength = c.declaredLength;
        Bytes file = movie(h, {showFrame(), end()});
        // The capture has to start before loadMovie and be fetched before the next row, because
        // gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        LoadedMovie m = loadMovie(file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_EQ(m.accepted, c.accepted);
    }
}

TEST(ScriptHeader, BuffersTooShortForAHeaderAreRefused) {
    // Fewer than three bytes cannot carry the signature; "FWS" plus a partial length field has no
    // declared length to check.
    for (Bytes b : {Bytes{}, Bytes{'F', 'W'}, Bytes{'F', 'W', 'S', 4, 30, 0}}) {
        testing::internal::CaptureStderr();
        LoadedMovie m = loadMovie(b);
        // The text is thrown away: this test ends the capture but leaves open whether such a
        // buffer prints a message.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(m.accepted, 0) << b.size();
    }
}

TEST(ScriptHeader, ReadsRectangleRateCountAndVersion) {
    // The rate is an 8.8 fixed-point number and the reader drops its fraction instead of rounding.
    // So 0x80, 0x0C is 12.5 and gives 12, and 0x80, 0x00 is 0.5 and gives 0.
    struct Case {
        uint8_t fraction, whole;
        int32_t rate;
    } rates[] = {{0x00, 0x0C, 12}, {0x80, 0x0C, 12}, {0x80, 0x00, 0}, {0x00, 0x18, 24}};
    for (const Case &c : rates) {
        MovieHeader h;
        h.version = 5;
        h.xmin = 0, h.xmax = 11000, h.ymin = 0, h.ymax = 8000;
        h.rate = static_cast<uint16_t>(c.whole << 8 | c.fraction);  // stored as fraction, whole
        h.frames = 3;
        LoadedMovie m = loadMovie(movie(h, {end()}));
        ASSERT_EQ(m.accepted, 1);
        EXPECT_EQ(m.parser->getFrameRate(), c.rate);
        EXPECT_EQ(m.parser->getFrameCount(), 3);
        EXPECT_EQ(m.parser->getVersion(), 5);
        EXPECT_EQ(m.parser->getFrameRect().xmax, 11000);
        EXPECT_EQ(m.parser->getFrameRect().ymax, 8000);
    }
}

TEST(ScriptHeader, DeclaredLengthDoesNotBoundTheTagLoop) {
    // Declared 21 bytes, but the tags run on to the real end: they are all read.
    MovieHeader h;
    h.frames = 2;
    // 21 is the smallest declared length the header check accepts, so the movie gets in while
    // declaring fewer bytes than it has.
    h.declaredLength = 21;
    LoadedMovie m = loadMovie(movie(h, {showFrame(), frameLabel("two"), showFrame(), end()}));
    ASSERT_EQ(m.accepted, 1);
    EXPECT_EQ(m.parser->getFileLength(), 21u);
    // Frames are numbered from 0. The label comes after the first ShowFrame and therefore belongs
    // to frame 1; finding it there shows the loop went on.
    EXPECT_STREQ(m.program()->getFrame(1)->label, "two");
}

// ---- Byte and bit readers ----

TEST(ScriptPrimitives, ByteReadersAreLittleEndian) {
    // The reads take 1, 2, 4 and 3 bytes, the last being "hi" with its zero byte, so the cursor
    // ends at 10. The final 0xFF is left over so that reading right up to a field's end can be
    // told from an overrun.
    RawReader r({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 'h', 'i', 0, 0xFF});
    EXPECT_EQ(r.parser.readU8(), 0x12u);
    EXPECT_EQ(r.parser.readU16(), 0x5634u);
    EXPECT_EQ(r.parser.readU32(), 0xDEBC9A78u);
    EXPECT_STREQ(r.parser.readString(), "hi");
    EXPECT_EQ(r.parser.in.position, 10u);
    EXPECT_FALSE(r.parser.isOverrun());
}

TEST(ScriptPrimitives, ReadsPastTheEndYieldZeroAndMarkOverrun) {
    // A field that is cut short gives nothing of what it did hold: one byte 0x01 read as a u16 is
    // 0, not 1, and "ab" without a terminator is the empty string, not "ab".
    struct Case {
        const char *name;
        Bytes bytes;
        int which;  // 0 u8, 1 u16, 2 u32, 3 string
    } cases[] = {
        {"u8 on empty", {}, 0},
        {"u16 on one byte", {0x01}, 1},
        {"u32 on three bytes", {0x01, 0x02, 0x03}, 2},
        {"string without its zero byte", {'a', 'b'}, 3},
        {"string at the end", {}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawReader r(c.bytes);
        switch (c.which) {
            case 0:
                EXPECT_EQ(r.parser.readU8(), 0u);
                break;
            case 1:
                EXPECT_EQ(r.parser.readU16(), 0u);
                break;
            case 2:
                EXPECT_EQ(r.parser.readU32(), 0u);
                break;
            default:
                EXPECT_STREQ(r.parser.readString(), "");
                break;
        }
        EXPECT_TRUE(r.parser.isOverrun());
        // A failed read still moves the cursor to the end of the bytes and no further, so the
        // bytes of the partial field are used up too.
        EXPECT_EQ(r.parser.in.position, c.bytes.size());
    }
}

TEST(ScriptPrimitives, BitFields) {
    // 1011 0110 0101 1111
    RawReader r({0xB6, 0x5F});
    EXPECT_EQ(r.parser.readBits(0), 0u);
    EXPECT_EQ(r.parser.in.bitCount, 0);  // nothing consumed
    EXPECT_EQ(r.parser.in.position, 0u);
    // In a one-bit signed field the single bit is the sign bit, so the possible values are -1 and
    // 0, not 0 and 1.
    EXPECT_EQ(r.parser.readSignedBits(1), -1);  // 1
    EXPECT_EQ(r.parser.readSignedBits(1), 0);   // 0
    EXPECT_EQ(r.parser.readBits(3), 0x6u);      // 110
    // This field crosses a byte boundary, with three bits from 0xB6 and two from 0x5F. 11001 is 25
    // unsigned; its top bit is set, so the signed value is 25 - 32 = -7.
    EXPECT_EQ(r.parser.readSignedBits(5), -7);  // 110 01
    EXPECT_EQ(r.parser.readBits(6), 0x1Fu);     // 011111
    EXPECT_EQ(r.parser.readSignedBits(0), 0);
    // The fields add up to 1 + 1 + 3 + 5 + 6 = 16 bits, exactly the two bytes.
    EXPECT_EQ(r.parser.in.position, 2u);
}

TEST(ScriptPrimitives, FieldsWiderThan32BitsKeepTheirLowBits) {
    // 40 bits: 0x01 then 0x12345678; the field is consumed whole.
    RawReader r({0x01, 0x12, 0x34, 0x56, 0x78, 0xA5});
    // The first 8 of the 40 bits, the byte 0x01, fall off the top of the 32-bit result but still
    // have to be consumed. Otherwise the next field would start in the wrong place and not read
    // 0xA5.
    EXPECT_EQ(r.parser.readBits(40), 0x12345678u);
    EXPECT_EQ(r.parser.in.position, 5u);
    EXPECT_EQ(r.parser.readBits(8), 0xA5u);
}

TEST(ScriptPrimitives, BitsPastTheEndReadAsZero) {
    RawReader r({0xFF});
    // Eight real bits are followed by four zero bits, so the value is 0xFF shifted left by 4.
    // Unlike the byte readers, the bit reader keeps the part that was there.
    EXPECT_EQ(r.parser.readBits(12), 0xFF0u);
    EXPECT_TRUE(r.parser.isOverrun());
}

TEST(ScriptPrimitives, RectangleUsesExactlyItsBytes) {
    // nbits 15, xmin 0, xmax 11000, ymin 0, ymax 8000, then a byte that is not part of it.
    RawReader r({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0xEE});
    // The rectangle takes 5 bits for the width and 4 * 15 for the sides, 65 in all, so it fills
    // nine bytes with 7 bits of padding. The tenth byte, 0xEE, must stay unread.
    Rect rc = r.parser.readRect();
    EXPECT_EQ(rc.xmin, 0);
    EXPECT_EQ(rc.xmax, 11000);
    EXPECT_EQ(rc.ymin, 0);
    EXPECT_EQ(rc.ymax, 8000);
    EXPECT_EQ(r.parser.in.position, 9u);
}

TEST(ScriptPrimitives, MatrixAndCxformOfOneZeroByteAreIdentities) {
    RawReader r({0x00, 0x00});
    // All flags and the width are zero here: 2 + 5 bits for the matrix and 2 + 4 for the colour
    // transform. Each fits in one byte, and the rest of that byte is padding.
    Matrix m = r.parser.readMatrix();
    EXPECT_EQ(m, Matrix{});
    Cxform cx = r.parser.readCxform(true);
    EXPECT_EQ(cx.redMul, 1.0f);
    EXPECT_EQ(cx.alphaMul, 1.0f);
    EXPECT_EQ(cx.redAdd, 0);
    EXPECT_EQ(cx.alphaAdd, 0);
    EXPECT_EQ(r.parser.in.position, 2u);
}

TEST(ScriptPrimitives, MatrixTermsAndRotateOrder) {
    Writer w;
    // a = 2.0, d = 0.5; first rotate value 0.25 (c), second -0.75 (b); translation (-40, 100).
    w.matrix(2.0, -0.75, 0.25, 0.5, -40, 100);
    w.u8(0x5A);  // a byte after the matrix
    RawReader r(w.data());
    Matrix m = r.parser.readMatrix();
    // The terms are sums of powers of two, which fixed point and float both hold exactly, so the
    // comparisons are not blurred by conversion.
    EXPECT_FLOAT_EQ(m.a, 2.0f);
    EXPECT_FLOAT_EQ(m.d, 0.5f);
    EXPECT_FLOAT_EQ(m.c, 0.25f);
    EXPECT_FLOAT_EQ(m.b, -0.75f);
    EXPECT_EQ(m.tx, -40);
    EXPECT_EQ(m.ty, 100);
    // Finding 0x5A here shows that the matrix used up its padding and nothing beyond it.
    EXPECT_EQ(r.parser.readU8(), 0x5Au);
}

TEST(ScriptPrimitives, CxformTermsWithAndWithoutAlpha) {
    Writer w;
    // Without alpha: mul 128, 256, 512 (0.5, 1, 2); add -10, 20, 300.
    w.cxform(false, true, {128, 256, 512}, true, {-10, 20, 300});
    // With alpha: add only, 1 2 3 4.
    w.cxform(true, false, {}, true, {1, 2, 3, 4});
    RawReader r(w.data());
    Cxform a = r.parser.readCxform(false);
    // Multipliers are stored in units of 1/256, so 128 / 256 = 0.5. The add terms are plain signed
    // integers and are not scaled.
    EXPECT_FLOAT_EQ(a.redMul, 0.5f);
    EXPECT_FLOAT_EQ(a.greenMul, 1.0f);
    EXPECT_FLOAT_EQ(a.blueMul, 2.0f);
    EXPECT_EQ(a.redAdd, -10);
    EXPECT_EQ(a.greenAdd, 20);
    EXPECT_EQ(a.blueAdd, 300);
    // A structure read without alpha leaves the alpha terms at identity, multiply by 1 and add 0,
    // so it does not change transparency.
    EXPECT_EQ(a.alphaMul, 1.0f);
    EXPECT_EQ(a.alphaAdd, 0);
    // The second structure starts on a fresh byte.
    Cxform b = r.parser.readCxform(true);
    // With the multiply flag off, the multipliers stay at 1 and not at 0, which would turn
    // everything black.
    EXPECT_EQ(b.redMul, 1.0f);
    EXPECT_EQ(b.redAdd, 1);
    EXPECT_EQ(b.blueAdd, 3);
    EXPECT_EQ(b.alphaAdd, 4);
    EXPECT_EQ(r.parser.in.position, r.bytes.size());
}

TEST(ScriptPrimitives, BitStructuresInARowEachStartOnAFreshByte) {
    // Matrix: no scale, no rotate, nbits 1, tx -1, ty 0 -> 00 00001 1 0 -> 0x03 0x00 (7 bits +
    // pad). Cxform without alpha: 0x00.
    RawReader r({0x03, 0x00, 0x00});
    // Flags, width and the two one-bit translations make 9 bits, so ty is the top bit of the
    // second byte and 7 bits are left over. If they were not dropped, the next structure would
    // read them as its own flags.
    Matrix m = r.parser.readMatrix();
    EXPECT_EQ(m.tx, -1);
    EXPECT_EQ(m.ty, 0);
    EXPECT_EQ(r.parser.in.position, 2u);
    r.parser.readCxform(false);
    EXPECT_EQ(r.parser.in.position, 3u);
}

// ---- Tag headers ----

// A tag reader reads through a reader bounded to its tag: past the bound it reads zeros, and the
// parser then goes on from where the bounded reader stopped. Only a read off the end of the bytes
// themselves stops the tag loop, and only for the readers that let it.
TEST(ScriptPrimitives, ATagReaderIsBoundedAndHandsBackItsCursor) {
    // The field end is an offset from the start of the bytes, not a length. With end 3 the second
    // readU16 finds one byte, 0x03, and so gives 0 and stops at 3. With end 5 the second one
    // succeeds, and the third finds one byte left, at the real end of the data. The last two rows
    // differ in the mode alone, which decides whether that overrun outlives the tag.
    struct Case {
        const char *name;
        uint32_t end;
        ScriptParser::TagReader::Overrun overrun;
        uint32_t second;  // the second readU16 inside the bound
        uint32_t position;
        bool parserOverrun;
    } cases[] = {
        {"bound inside the second field", 3, ScriptParser::TagReader::FileOverrunStops, 0, 3,
         false},
        {"bound after the second field", 4, ScriptParser::TagReader::FileOverrunStops, 0x0403, 4,
         false},
        {"read off the end of the bytes", 5, ScriptParser::TagReader::FileOverrunStops, 0x0403, 5,
         true},
        {"read off the end, kept in the tag", 5, ScriptParser::TagReader::OverrunStaysInTag, 0x0403,
         5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawReader r({0x01, 0x02, 0x03, 0x04, 0x05});
        r.parser.in.bufferLength = 5;
        {
            // The constructor narrows the parser's bufferLength and the destructor puts it back,
            // so the inner braces matter: the checks after them need the bound to be gone.
            ScriptParser::TagReader bound(r.parser, c.end, c.overrun);
            EXPECT_EQ(r.parser.readU16(), 0x0201u);
            EXPECT_EQ(r.parser.readU16(), c.second);
            r.parser.readU16();  // past the bound in every case
            EXPECT_TRUE(r.parser.isOverrun());
            EXPECT_EQ(r.parser.in.bufferLength, std::min<uint32_t>(c.end, 5));
        }
        EXPECT_EQ(r.parser.in.bufferLength, 5u);
        EXPECT_EQ(r.parser.in.position, c.position);
        // Hitting a bound that lies before the end of the bytes is forgotten when the tag ends, so
        // one malformed tag does not stop the loop. Running off the bytes themselves is kept under
        // FileOverrunStops.
        EXPECT_EQ(r.parser.isOverrun(), c.parserOverrun);
    }
}

TEST(ScriptTagHeader, ShortAndLongForms) {
    // The 16-bit word is the code times 64 plus the length, and a length of 63 announces a 32-bit
    // one. So 0x0043 is 1 * 64 + 3, and 0x00BF is 2 * 64 + 63, whose real length 3 gives the end 6
    // + 3 = 9. In the last row the length is clamped to INT32_MAX and the end to UINT32_MAX; a
    // 32-bit sum 6 + 0xFFFFFFFF would wrap to 5 and seem to fit.
    struct Case {
        const char *name;
        Bytes bytes;
        int32_t code;
        int32_t length;
        uint32_t end;
        bool fits;
    } cases[] = {
        {"DefineShape long form", {0xBF, 0x00, 3, 0, 0, 0, 1, 2, 3}, 2, 3, 9, true},
        {"ShowFrame, empty body", {0x40, 0x00}, 1, 0, 2, true},
        {"End", {0x00, 0x00}, 0, 0, 2, true},
        {"short form with a body", {0x43, 0x00, 7, 8, 9}, 1, 3, 5, true},
        {"body runs past the bytes", {0x45, 0x00, 7}, 1, 5, 7, false},
        {"one byte of header", {0x40}, -1, 0, 2, false},
        {"long form cut in its length", {0xBF, 0x00, 3, 0}, -1, 0, 6, false},
        {"huge long length", {0xBF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 2, INT32_MAX, UINT32_MAX, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawReader r(c.bytes);
        EXPECT_EQ(r.parser.readTagHeader(), c.code);
        EXPECT_EQ(r.parser.tagStart, 0u);
        // Code -1 marks a header that was itself cut off, so there is no length to compare. Its
        // end is still checked, as it tells where the complete header would have ended.
        if (c.code >= 0) {
            EXPECT_EQ(r.parser.tagLength, c.length);
        }
        EXPECT_EQ(r.parser.tagEnd, c.end);
        EXPECT_EQ(r.parser.tagFits, c.fits);
    }
}

// ---- Tag loop ----

TEST(ScriptTagLoop, ControlsLandInTheFrameBeingFilled) {
    MovieHeader h;
    h.frames = 3;
    LoadedMovie m = loadMovie(movie(h, {
                                           setBackgroundColor(1, 2, 3),  // before any ShowFrame
                                           frameLabel("first"),
                                           showFrame(),
                                           rawTag(37, {1, 2, 3}),  // unknown tag, skipped
                                           showFrame(),
                                           frameLabel("third"),
                                           setBackgroundColor(4, 5, 6),
                                           setBackgroundColor(7, 8, 9),
                                           showFrame(),
                                           end(),
                                       }));
    ASSERT_EQ(m.accepted, 1);
    Program *p = m.program();
    // A control or label goes to the frame whose number is the count of ShowFrame tags seen so
    // far, so what comes before the first one is in frame 0.
    EXPECT_STREQ(p->getFrame(0)->label, "first");
    EXPECT_STREQ(p->getFrame(1)->label, "");
    EXPECT_STREQ(p->getFrame(2)->label, "third");
    ASSERT_EQ(p->getFrame(0)->controls.size(), 1u);
    EXPECT_EQ(p->getFrame(0)->controls[0]->kind, CtlBackground);
    EXPECT_EQ(p->getFrame(0)->controls[0]->color.blue, 3);
    EXPECT_TRUE(p->getFrame(1)->controls.empty());
    ASSERT_EQ(p->getFrame(2)->controls.size(), 2u);
    EXPECT_EQ(p->getFrame(2)->controls[0]->color.red, 4);  // file order
    EXPECT_EQ(p->getFrame(2)->controls[1]->color.red, 7);
    // Three ShowFrame tags match the three declared frames, so nothing counts as extra.
    EXPECT_EQ(p->getExtraFrames(), 0);
    EXPECT_EQ(p->getDroppedControls(), 0);
    // The loop stopped at End; the reader leaves the counters at 0 once rewound.
    EXPECT_EQ(p->getCurrentFrame(), 0);
    EXPECT_EQ(p->getNextFrame(), 0);
    EXPECT_EQ(p->isPlaying(), 1);
}

TEST(ScriptTagLoop, ControlsBeyondTheHeaderFrameCountAreDropped) {
    MovieHeader h;
    h.frames = 1;
    LoadedMovie m = loadMovie(movie(h, {showFrame(), showFrame(), setBackgroundColor(1, 1, 1),
                                        frameLabel("lost"), showFrame(), end()}));
    ASSERT_EQ(m.accepted, 1);
    EXPECT_EQ(m.program()->getFrameCount(), 1);
    // Three ShowFrame tags against one declared frame leave two extra. The background after the
    // second one has no frame to go to and counts as dropped; the lost label does not add to that
    // count.
    EXPECT_EQ(m.program()->getExtraFrames(), 2);
    EXPECT_EQ(m.program()->getDroppedControls(), 1);
    EXPECT_EQ(m.program()->getFrame(1), nullptr);
}

TEST(ScriptTagLoop, FrameCountZeroKeepsEveryControlOut) {
    MovieHeader h;
    h.frames = 0;
    LoadedMovie m = loadMovie(movie(h, {setBackgroundColor(1, 1, 1), showFrame(), end()}));
    ASSERT_EQ(m.accepted, 1);
    EXPECT_EQ(m.program()->getFrameCount(), 0);
    EXPECT_EQ(m.program()->getDroppedControls(), 1);
}

TEST(ScriptTagLoop, MovieCutInsideATagKeepsWhatCameBefore) {
    MovieHeader h;
    h.frames = 2;
    Bytes file = movie(h, {setBackgroundColor(9, 9, 9), showFrame(), setBackgroundColor(1, 2, 3),
                           showFrame(), end()});
    // Cut in the middle of the second SetBackgroundColor body (3 bytes after its header).
    size_t cut = file.size() - 2 /*End*/ - 2 /*ShowFrame*/ - 2;
    // Of the six bytes removed, two belong to the three-byte colour, so the tag keeps its header
    // and one byte of body.
    Bytes truncated(file.begin(), file.begin() + static_cast<long>(cut));
    testing::internal::CaptureStdout();
    LoadedMovie m = loadMovie(truncated);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(m.accepted, 1);
    char expected[80];
    // The second number is the end of the tag that did not fit, two bytes past the cut. It is not
    // the size of the uncut file, which was cut + 6.
    std::snprintf(expected, sizeof expected, "File is shorter than expected (%zu/%zu)!\n", cut,
                  cut + 2);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(m.program()->getFrame(0)->controls.size(), 1u);
    // A tag that does not fit is not handed on with part of its body, so frame 1 gets no half-read
    // colour.
    EXPECT_TRUE(m.program()->getFrame(1)->controls.empty());
}

TEST(ScriptTagLoop, NoEndTagStopsAtTheLastByte) {
    MovieHeader h;
    h.frames = 1;
    Bytes file = movie(h, {setBackgroundColor(1, 2, 3), showFrame()});
    testing::internal::CaptureStdout();
    LoadedMovie m = loadMovie(file);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(m.accepted, 1);
    // At the end of the bytes the loop still tries to read a header, and the shortest one is two
    // bytes; hence the size plus 2.
    EXPECT_EQ(out, "File is shorter than expected (" + std::to_string(file.size()) + "/" +
                       std::to_string(file.size() + 2) + ")!\n");
    EXPECT_EQ(m.program()->getFrame(0)->controls.size(), 1u);
}

TEST(ScriptTagLoop, HugeLongLengthStopsTheLoopWithoutAllocating) {
    MovieHeader h;
    h.frames = 1;
    // The length bytes give 0xFFFFFFF0. Added to the position after the header in 32 bits, that
    // would wrap to a small offset near the tag itself, and the loop could go backwards instead of
    // stopping.
    Bytes file = movie(h, {setBackgroundColor(1, 2, 3), Bytes{0xBF, 0x00, 0xF0, 0xFF, 0xFF, 0xFF},
                           showFrame(), end()});
    testing::internal::CaptureStdout();
    LoadedMovie m = loadMovie(file);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(m.accepted, 1);
    EXPECT_NE(out.find("File is shorter than expected"), std::string::npos);
    EXPECT_EQ(m.program()->getFrame(0)->controls.size(), 1u);
}

TEST(ScriptTagLoop, TagsAreRepositionedWhateverTheReaderConsumed) {
    MovieHeader h;
    h.frames = 1;
    Writer bg;
    bg.rgb(1, 2, 3).bytes({0xAA, 0xBB});  // two trailing bytes the reader does not read
    Writer shortBg;
    shortBg.u8(5);  // one byte where three are read: the reader runs into the next tag
    LoadedMovie m =
        loadMovie(movie(h, {tag(TagSetBackgroundColor, bg), tag(TagSetBackgroundColor, shortBg),
                            setBackgroundColor(7, 8, 9), frameLabel("ok"), showFrame(), end()}));
    ASSERT_EQ(m.accepted, 1);
    const Frame *f = m.program()->getFrame(0);
    // The tag with the one-byte body still yields a control, so all three backgrounds are here.
    ASSERT_EQ(f->controls.size(), 3u);
    EXPECT_EQ(f->controls[0]->color.blue, 3);
    // Red is the one component that the one-byte body holds, so it is the one checked.
    EXPECT_EQ(f->controls[1]->color.red, 5);
    // This value is right only if the loop continued from the end given by the tag's header and
    // not from where the reader stopped.
    EXPECT_EQ(f->controls[2]->color.red, 7);
    EXPECT_STREQ(f->label, "ok");
}

TEST(ScriptTagLoop, IgnoredTagsReadNothing) {
    MovieHeader h;
    h.frames = 1;
    Writer name;
    name.u16(3).string("thing");
    // Each body has to be skipped by exactly its length. If one were not, the background at the
    // end would not be found where it is.
    LoadedMovie m = loadMovie(movie(h, {rawTag(3, {1, 0}),            // FreeCharacter
                                        tag(TagNameCharacter, name),  // NameCharacter
                                        rawTag(24, {}),               // Protect
                                        rawTag(18, {0, 0, 0, 0}),     // SoundStreamHead
                                        rawTag(19, {1, 2, 3, 4, 5}),  // SoundStreamBlock
                                        rawTag(45, {0, 0, 0, 0}),     // SoundStreamHead2
                                        rawTag(99, Bytes(70, 0x40)),  // unknown, long form
                                        setBackgroundColor(1, 2, 3), showFrame(), end()}));
    ASSERT_EQ(m.accepted, 1);
    ASSERT_EQ(m.program()->getFrame(0)->controls.size(), 1u);
    EXPECT_EQ(m.parser->characterCount(), 0u);
}

TEST(ScriptTagLoop, UnterminatedLabelEndsTheLoop) {
    // A FrameLabel whose string runs to the end of the file without a zero byte.
    MovieHeader h;
    h.frames = 1;
    Bytes file = movie(h, {setBackgroundColor(1, 2, 3)});
    // The word 0x0AC3 is 43 * 64 + 3. The body fits, so the header check passes and it is the
    // string reader that runs off the bytes; the label is then read as empty.
    file.insert(file.end(), {0xC3, 0x0A, 'a', 'b', 'c'});  // code 43, length 3
    LoadedMovie m = loadMovie(file);
    ASSERT_EQ(m.accepted, 1);
    EXPECT_STREQ(m.program()->getFrame(0)->label, "");
}

TEST(ScriptTagLoop, ASpriteTimelineIsFilledAndTheMainOneGoesOn) {
    Writer sprite;
    // After the id and the frame count the body is a tag stream of its own, closed by its own End
    // tag, which must not end the main loop.
    sprite.u16(5).u16(2);  // id 5, two frames
    for (const Bytes &t : {setBackgroundColor(1, 1, 1), showFrame(), frameLabel("s2"),
                           setBackgroundColor(2, 2, 2), showFrame(), end()})
        sprite.bytes(t);
    Writer empty;
    empty.u16(6).u16(0).bytes(end());  // frame count 0: no sprite
    MovieHeader h;
    h.frames = 2;
    LoadedMovie m = loadMovie(
        movie(h, {showFrame(), setBackgroundColor(9, 0, 0), tag(TagDefineSprite, sprite),
                  tag(TagDefineSprite, empty), setBackgroundColor(8, 0, 0), showFrame(), end()}));
    ASSERT_EQ(m.accepted, 1);
    // The main timeline kept filling frame 1 around both sprites.
    const Frame *f = m.program()->getFrame(1);
    // One main ShowFrame comes before both backgrounds. The two inside the sprite advance the
    // sprite alone; if they moved the main timeline, the second background would land past frame
    // 1.
    ASSERT_EQ(f->controls.size(), 2u);
    EXPECT_EQ(f->controls[0]->color.red, 9);
    EXPECT_EQ(f->controls[1]->color.red, 8);
    EXPECT_TRUE(m.program()->getFrame(0)->controls.empty());
    // The sprite counted its own frames from 1 and was rewound.
    auto *s = static_cast<Sprite *>(m.parser->getCharacter(5));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getType(), CharSprite);
    Program *sp = s->getProgram();
    EXPECT_EQ(sp->getCurrentFrame(), 0);
    EXPECT_EQ(sp->getNextFrame(), 0);
    ASSERT_EQ(sp->getFrame(0)->controls.size(), 1u);
    EXPECT_EQ(sp->getFrame(0)->controls[0]->color.red, 1);
    EXPECT_STREQ(sp->getFrame(1)->label, "s2");
    EXPECT_EQ(m.parser->getCharacter(6), nullptr);
}

TEST(ScriptTagLoop, ACutTagInsideASpriteStopsOnlyTheSprite) {
    Writer sprite;
    sprite.u16(5).u16(1);  // id 5, one frame
    sprite.bytes(setBackgroundColor(1, 1, 1));
    // 0x0245 is 9 * 64 + 5. The file has more bytes after this point, but the limit that counts is
    // the end of the DefineSprite body.
    sprite.bytes({0x45, 0x02, 0x07});  // SetBackgroundColor claiming 5 bytes, 1 left in the sprite
    MovieHeader h;
    h.frames = 1;
    testing::internal::CaptureStdout();
    LoadedMovie m = loadMovie(
        movie(h, {tag(TagDefineSprite, sprite), setBackgroundColor(4, 0, 0), showFrame(), end()}));
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(m.accepted, 1);
    // The message appears although the file itself is complete, because the nested loop reports a
    // tag that does not fit in the same way.
    EXPECT_NE(out.find("File is shorter than expected"), std::string::npos);
    auto *s = static_cast<Sprite *>(m.parser->getCharacter(5));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getProgram()->getFrame(0)->controls.size(), 1u);
    // The main loop went on after the DefineSprite tag.
    ASSERT_EQ(m.program()->getFrame(0)->controls.size(), 1u);
    EXPECT_EQ(m.program()->getFrame(0)->controls[0]->color.red, 4);
}

// ---- Dictionary ----

TEST(ScriptDictionary, LaterDefinitionsOfAnIdWin) {
    Dictionary d;
    EXPECT_EQ(d.getCharacter(5), nullptr);
    Character *first = d.addCharacter(std::make_unique<RecordingCharacter>(5));
    Character *seven = d.addCharacter(std::make_unique<RecordingCharacter>(7));
    EXPECT_EQ(d.getCharacter(5), first);
    Character *third = d.addCharacter(std::make_unique<RecordingCharacter>(5));
    EXPECT_EQ(d.getCharacter(5), third);
    EXPECT_EQ(d.getCharacter(7), seven);
    EXPECT_EQ(d.getCharacter(6), nullptr);
    // The count is of definitions and not of distinct ids: the replaced character 5 is still
    // counted.
    EXPECT_EQ(d.characterCount(), 3u);
    EXPECT_EQ(d.addCharacter(nullptr), nullptr);
}

// ---- Real files ----

TEST(ScriptCorpus, EveryFileLoadsOrIsRefused) {
    std::string why;
    Corpus corpus;
    // Without a corpus the test is skipped with the reason and does not fail, so the suite can run
    // where the files are not present.
    if (!readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(corpus.hasColumn("declared_len"));
    int files = 0;
    for (const CorpusEntry &f : corpus.entries) {
        if (!f.complete) continue;
        SCOPED_TRACE(f.name);
        Bytes bytes;
        ASSERT_TRUE(f.readBytes(&bytes)) << "cannot open";
        // Both captures end before the first check on the movie, so an early continue or a failed
        // assertion does not leave one open for the next file.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        LoadedMovie m = loadMovie(bytes);
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        ++files;
        if (f.signature() != "FWS") {
            EXPECT_EQ(m.accepted, 0);
            if (f.signature() == "CWS") {
                EXPECT_EQ(err, "Not a Flash File.\n");
            }
            continue;
        }
        // This is the same limit as in the header test. A field without a number reads as 0
        // through atol and so expects a refusal.
        if (std::atol(f.field("declared_len").c_str()) < 21) {
            EXPECT_EQ(m.accepted, 0);
            continue;
        }
        ASSERT_EQ(m.accepted, 1);
        EXPECT_EQ(std::to_string(m.parser->getVersion()), f.field("version"));
        EXPECT_EQ(std::to_string(m.parser->getFrameCount()), f.field("frame_count"));
        // atoi stops at the decimal point, which matches the reader's dropping of the fraction.
        EXPECT_EQ(m.parser->getFrameRate(), std::atoi(f.field("frame_rate").c_str()));
        const Rect &r = m.parser->getFrameRect();
        EXPECT_EQ(std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," +
                      std::to_string(r.ymin) + "," + std::to_string(r.ymax),
                  f.field("rect_twips"));
    }
    // Without this the test would pass having checked nothing when every entry is incomplete.
    EXPECT_GT(files, 0);
}

// Many definitions and many references: each reference finds the latest definition of its id,
// across the whole 16-bit id range, and a cleared dictionary finds nothing.
TEST(ScriptDictionary, ReferencesFindTheLatestDefinitionAmongMany) {
    // With this count the ids are 0, 3, 6 up to 59997, all different and all below 65534, the id
    // that must stay undefined. Keep the count under 43691: index 43690 gives 131070 % 65536 =
    // 65534, and the missing sound would exist.
    constexpr int kSounds = 20000;
    std::vector<Bytes> tags;
    for (int i = 0; i < kSounds; ++i) {
        Writer w;
        w.u16(static_cast<uint32_t>(i * 3 % 65536)).u8(0x00).u32(0);  // DefineSound, no samples
        tags.push_back(tag(TagDefineSound, w.data()));
    }
    Writer again;
    again.u16(0).u8(0x01).u32(0);  // id 0 once more, now stereo: the later one wins
    tags.push_back(tag(TagDefineSound, again.data()));
    for (int i = 0; i < kSounds; ++i) {
        Writer w;
        // The body is just the two-byte id, with nothing after it, and still has to produce a
        // control.
        w.u16(static_cast<uint32_t>(i * 3 % 65536));  // StartSound of each id
        tags.push_back(tag(TagStartSound, w.data()));
    }
    Writer missing;
    missing.u16(65534);  // 65534 = 3 * 21845 + 1: no sound has it
    tags.push_back(tag(TagStartSound, missing.data()));
    tags.push_back(showFrame());
    tags.push_back(end());
    MovieHeader h;
    h.frames = 1;
    LoadedMovie m = loadMovie(movie(h, tags));
    ASSERT_EQ(m.accepted, 1);
    const Frame *f = m.program()->getFrame(0);
    ASSERT_NE(f, nullptr);
    // The reference to the undefined id also makes a control; its character is null, as checked
    // below.
    ASSERT_EQ(f->controls.size(), static_cast<size_t>(kSounds + 1));
    for (int i = 0; i < kSounds; ++i) {
        Character *c = f->controls[static_cast<size_t>(i)]->character;
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->getId(), i * 3 % 65536);
        EXPECT_EQ(c, m.parser->getCharacter(i * 3 % 65536));
    }
    // Id 0 was defined as mono first and as stereo last, so two channels prove that the reference
    // found the later one.
    EXPECT_EQ(static_cast<Sound *>(f->controls[0]->character)->getChannels(), 2);
    EXPECT_EQ(f->controls[static_cast<size_t>(kSounds)]->character, nullptr);
    // Clearing comes last because the checks above still look characters up. Id 3 was defined by
    // the second sound, so a null result is due to the clearing.
    m.parser->clearCharacters();
    EXPECT_EQ(m.parser->getCharacter(3), nullptr);
}

namespace {

// The bit reader as the format reads it, one byte at a time: the reference for the word reader.
struct ByteBitReader {
    // The bytes are held by reference, so they have to outlive the reader.
    const Bytes &bytes;
    uint32_t position = 0;
    int32_t bitCount = 0;
    // Between calls this holds the unread low bitCount bits of the last byte taken, with the bits
    // above them cleared.
    uint32_t bitBuffer = 0;
    bool overrun = false;

    // Past the end it returns zeros, sets the overrun and leaves the position at the size, as the
    // parser's readers must do.
    uint32_t nextByte() {
        if (position >= bytes.size()) {
            overrun = true;
            position = static_cast<uint32_t>(bytes.size());
            return 0;
        }
        return bytes[position++];
    }
    // Takes whole bytes until the pending bits cover the field, then cuts the rest out of the last
    // one. For 12 bits of the single byte 0xFF: that byte goes in shifted by 4, n becomes 4, the
    // next byte is a zero past the end, and the result is 0xFF0 with 4 bits pending.
    uint32_t bits(int32_t n) {
        if (n <= 0) return 0;
        uint32_t v = 0;
        for (;;) {
            const int32_t s = n - bitCount;
            if (s > 0) {
                // Shifting a 32-bit value by 32 or more is undefined in C++, and those bits lie
                // above the result anyway. In a 40-bit field the first byte meets s = 32 and is
                // skipped, and the second is shifted by 24.
                if (s < 32) v |= bitBuffer << s;
                n = s;
                bitBuffer = nextByte();
                bitCount = 8;
            } else {
                v |= bitBuffer >> -s;
                bitCount -= n;
                // Clears the bits just used. With none left the mask is 0xFF >> 8 = 0, so the
                // buffer becomes 0; the buffers are compared too, so the parser has to clear them
                // alike.
                bitBuffer &= 0xFFu >> (8 - bitCount);
                return v;
            }
        }
    }
};

}  // namespace

TEST(ScriptPrimitives, BitReaderMatchesTheByteReaderOnRandomFields) {
    // Random bytes read as random runs of fields of 0 to 40 bits, mixed with alignments and byte
    // reads, up to and past the end of the bytes: values, bit state, position and overrun agree.
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 400; round++) {
        Bytes bytes(rng() % 64);
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
        RawReader r(bytes);
        ByteBitReader ref{r.bytes};
        // The fields average about 20 bits, so 80 steps ask for some 180 bytes while a buffer has
        // at most 63. Most rounds therefore go far past the end, and empty buffers occur too.
        for (int step = 0; step < 80; step++) {
            const uint32_t what = rng() % 20;
            if (what == 0) {
                r.parser.alignBits();
                // Aligning drops the pending bits and leaves the position alone, since the byte
                // they came from has already been counted.
                ref.bitCount = 0, ref.bitBuffer = 0;
            } else if (what == 1) {
                // A byte read leaves the pending bits untouched in the reference, and the checks
                // below demand the same of the parser. A bit field read afterwards without
                // aligning first continues with those older bits.
                ASSERT_EQ(r.parser.readU8(), ref.nextByte()) << "seed " << seed;
            } else {
                const int32_t n = static_cast<int32_t>(rng() % 41);
                ASSERT_EQ(r.parser.readBits(n), ref.bits(n))
                    << n << " bits at step " << step << " of round " << round << ", seed " << seed;
            }
            // The state is compared after every step and not just at the end, so a failure points
            // to the step that first went wrong.
            ASSERT_EQ(r.parser.in.bitCount, ref.bitCount) << "seed " << seed;
            ASSERT_EQ(r.parser.in.bitBuffer, ref.bitBuffer) << "seed " << seed;
            ASSERT_EQ(r.parser.in.position, ref.position) << "seed " << seed;
            ASSERT_EQ(r.parser.isOverrun(), ref.overrun) << "seed " << seed;
        }
    }
}
