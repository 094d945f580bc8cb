// Valid movies beyond any fixed count play whole, every column of the stage and of a bitmap is
// drawn, and a file cut in its header says so; the hostile twins of the long movies, which ask
// for the same counts in a few bytes, still load into little.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "flash.h"
#include "flashwindow.h"
#include "font.h"
#include "longmovie_fixture.h"
#include "memscreen.h"
#include "script.h"
#include "shape.h"
#include "swfwriter.h"
#include "text.h"

using namespace swftest;

namespace {

struct Played {
    bool created = false;
    std::string out;           // what the engine wrote to standard output
    std::vector<uint8_t> rgb;  // the stage after the first tick (and the pointer move)
    uint32_t at(int x, int y) const {
        const uint8_t *p = &rgb[static_cast<size_t>(y * kLongMovieSide + x) * 3];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

// Plays the first frame into a 10 x 10 window; with pointerX >= 0 the pointer then moves there.
Played play(const Bytes &file, int pointerX = -1, int pointerY = -1) {
    Played played;
    testing::internal::CaptureStdout();
    unsigned char *buffer = mallocCopy(file);
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    if (!movie) std::free(buffer);
    played.created = movie != nullptr;
    if (movie) {
        MemScreenConfigure(32, 0);
        HWND window = MemScreenCreateWindow(kLongMovieSide, kLongMovieSide);
        FlashAttachWindow(movie, window);
        FlashEnableBlit(movie);
        uint32_t wake = 0;
        FlashRun(movie, RUN_ADVANCE, nullptr, &wake);
        if (pointerX >= 0) {
            HostInput move{HOST_MOUSEMOVE, pointerX, pointerY};
            FlashRun(movie, RUN_EVENT, &move, &wake);
        }
        played.rgb.resize(kLongMovieSide * kLongMovieSide * 3);
        MemScreenReadRGB(window, played.rgb.data());
        FlashDestroy(movie);
        MemScreenDestroyWindow(window);
    }
    played.out = testing::internal::GetCapturedStdout();
    return played;
}

// A movie cut to its first n bytes; its header still declares the whole length.
Bytes cutTo(Bytes file, size_t n) {
    file.resize(n);
    return file;
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

}  // namespace

TEST(ValidMovies, PlayWholeAndSayWhatIsMissing) {
    struct Case {
        const char *what;
        std::function<Bytes()> make;
        int pointerX, pointerY;  // where the pointer moves after the first tick, or -1
        int x, y;                // the pixel to look at, or -1
        uint32_t colour;
        const char *message;  // what the engine prints, if anything
    } cases[] = {
        {"a filled square after 262,200 edges", [] { return shapeAfterEdgesMovie(262200); }, -1, -1,
         4, 5, kRed, ""},
        {"a glyph after 65,536 glyphs", [] { return glyphAfterGlyphsMovie(65536); }, -1, -1, 4, 5,
         kBlue, ""},
        {"glyph 19 of 20 that share one outline", [] { return sharedOutlineMovie(20, 19); }, -1, -1,
         4, 5, kBlue, ""},
        {"the fourth column of a 4-pixel bitmap", bitmapAtItsSizeMovie, -1, -1, 3, 1,
         bitmapColumn(3), ""},
        {"the last column of a stage covered by a shape", stageCoveredMovie, -1, -1, 9, 6, kRed,
         ""},
        // The cover is a button: the pointer in the last column is over it, so it lights up.
        {"the last column in the hit map", stageCoveredMovie, 9, 6, 4, 4, kGreen, ""},
        // The rectangle needs 6 bytes; 4 are there. No tag header fits after them.
        {"a file cut inside its header",
         [] {
             return cutTo(movie(MovieHeader{}, {showFrame(), end()}), 12);
         },
         -1, -1, -1, -1, 0, "File is shorter than expected (12/14)!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Played played = play(c.make(), c.pointerX, c.pointerY);
        ASSERT_TRUE(played.created);
        EXPECT_EQ(played.out, c.message);
        if (c.x >= 0) {
            EXPECT_EQ(played.at(c.x, c.y), c.colour) << std::hex << played.at(c.x, c.y);
        }
    }
}

// The same counts in as few bytes as the format allows: each loads into memory proportional to
// its bytes, its records held compactly where the file gives them next to no bits.
TEST(ValidMovies, HostileTwinsLoadIntoLittle) {
    struct Case {
        const char *what;
        std::function<Bytes()> make;
        std::function<void(const ScriptParser &, size_t fileBytes)> check;
    } cases[] = {
        {"262,200 style changes of 6 bits",
         [] { return denseShapeMovie(262200, DenseRecord::StyleChange); },
         [](const ScriptParser &p, size_t) {
             auto *shape = static_cast<Shape *>(p.getCharacter(1));
             ASSERT_NE(shape, nullptr);
             EXPECT_EQ(shape->getRecords().size(), 262200u);
         }},
        {"262,200 curves of 14 bits",
         [] { return denseShapeMovie(262200, DenseRecord::CurvedEdge); },
         [](const ScriptParser &p, size_t) {
             auto *shape = static_cast<Shape *>(p.getCharacter(1));
             ASSERT_NE(shape, nullptr);
             EXPECT_EQ(shape->getRecords().size(), 262200u);
         }},
        {"65,536 glyphs of no bits", [] { return zeroBitGlyphsMovie(65536 + 127); },
         [](const ScriptParser &p, size_t) {
             auto *text = static_cast<Text *>(p.getCharacter(2));
             ASSERT_NE(text, nullptr);
             int64_t counted = 0;
             size_t held = 0;
             for (const auto &r : text->getTextRecords()) {
                 counted += r->glyphCount;
                 held += r->glyphs.size();
             }
             EXPECT_EQ(counted, 65536 + 127);
             // One glyph a record: 127 glyphs drawn at one place draw what one does.
             EXPECT_LE(held, text->getTextRecords().size());
         }},
        {"20,000 glyphs naming one outline", [] { return sharedOutlineMovie(20000, 19999); },
         [](const ScriptParser &p, size_t) {
             auto *font = static_cast<Font *>(p.getCharacter(1));
             ASSERT_NE(font, nullptr);
             ASSERT_EQ(font->getGlyphCount(), 20000);
             std::set<const Shape *> outlines;
             for (int32_t i = 0; i < 20000; i++) outlines.insert(font->getGlyph(i));
             EXPECT_EQ(outlines.size(), 1u);
         }},
        {"20,000 offsets into one outline", [] { return offsetsIntoOneOutlineMovie(20000); },
         [](const ScriptParser &p, size_t fileBytes) {
             auto *font = static_cast<Font *>(p.getCharacter(1));
             ASSERT_NE(font, nullptr);
             ASSERT_EQ(font->getGlyphCount(), 20000);
             std::set<const Shape *> outlines;
             size_t records = 0;
             for (int32_t i = 0; i < 20000; i++)
                 if (outlines.insert(font->getGlyph(i)).second)
                     records += font->getGlyph(i)->getRecords().size();
             // Read to the end from every offset, they would make some 200 million records.
             EXPECT_LT(records, 4 * fileBytes);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = c.make();
        testing::internal::CaptureStdout();
        LoadedMovie m = loadMovie(file);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(m.accepted);
        c.check(*m.parser, file.size());
        // And the frame draws, within the draw limits.
        EXPECT_TRUE(play(file).created);
    }
}
