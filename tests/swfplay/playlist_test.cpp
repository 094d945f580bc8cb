// What swfplay plays from the files it is given: movies (compressed ones inflated), the movies of
// pages with their sizes, and one line for each file it cannot play.
#include "playlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "pluginlibrary.h"
#include "swfwriter.h"

using namespace swftest;
namespace fs = std::filesystem;

namespace {

// The fixture tests write real files into a temporary folder, add them to a Playlist and check its
// two results: movies() with bytes and sizes, and errors() with the problems met on the way. In
// these tests add returns true when it took at least one movie, even if others on the same page
// failed. The last tests need no folder: they call the frame size and MIME description parsers
// directly and try to load libraries that are not plug-ins.
const MovieType kType{"application/x-shockwave-flash", "swf"};

// googletest makes a new fixture object for each test, so every test starts with an empty folder
// of its own.
class PlaylistFiles : public ::testing::Test {
  protected:
    // mkdtemp writes the final name into pattern, which therefore has to be a writable array. If
    // it fails, dir stays empty and the test body does not run.
    void SetUp() override {
        char pattern[] = "/tmp/swfplay-playlist-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Name may contain folders, which are created first. The stream is a temporary, so the file is
    // closed and complete before its path is returned.
    std::string write(const std::string &name, const std::string &text) {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Built from a range, the string keeps the zero bytes that movie data contains.
    std::string write(const std::string &name, const Bytes &b) {
        return write(name, std::string(b.begin(), b.end()));
    }
    // A movie of w x h pixels.
    static Bytes sized(int w, int h) {
        // The header counts in twentieths of a pixel: 320 pixels are stored as 6400.
        MovieHeader header;
        header.xmax = w * 20;
        header.ymax = h * 20;
        return movie(header, {showFrame(), end()});
    }
    fs::path dir;
};

// The second movie is named "b.bin", so a file given directly is recognised by its content. The
// size asked for replaces the 64 x 48 in its header.
TEST_F(PlaylistFiles, MoviesTakeTheirOwnSizeOrTheAskedOne) {
    std::string a = write("a.swf", sized(320, 200));
    std::string b = write("b.bin", sized(64, 48));
    Playlist list(kType);
    EXPECT_TRUE(list.add(a));
    EXPECT_TRUE(list.add(b, 640, 480));
    ASSERT_EQ(list.movies().size(), 2u);
    EXPECT_EQ(list.movies()[0].width, 320);
    EXPECT_EQ(list.movies()[0].height, 200);
    EXPECT_EQ(list.movies()[1].width, 640);
    EXPECT_EQ(list.movies()[1].height, 480);
    EXPECT_EQ(list.movies()[0].bytes, sized(320, 200));
    EXPECT_TRUE(list.errors().empty());
}

TEST_F(PlaylistFiles, CompressedMoviesArePlayedInflated) {
    Bytes fws = sized(100, 100);
    Bytes body(fws.begin() + 8, fws.end());
    // n goes into compress as the room available and comes out as the bytes written, so only the
    // first n bytes of z belong in the file.
    uLongf n = compressBound(body.size());
    Bytes z(n);
    ASSERT_EQ(compress(z.data(), &n, body.data(), body.size()), Z_OK);
    // The first 8 bytes stay uncompressed in a compressed movie and still hold the full length.
    // Only the signature letter changes, so inflating must give back fws byte for byte.
    Bytes cws(fws.begin(), fws.begin() + 8);
    cws[0] = 'C';
    cws.insert(cws.end(), z.begin(), z.begin() + n);
    Playlist list(kType);
    ASSERT_TRUE(list.add(write("c.swf", cws)));
    EXPECT_EQ(list.movies()[0].bytes, fws);
    EXPECT_EQ(list.movies()[0].width, 100);
}

TEST_F(PlaylistFiles, PageMoviesComeWithThePageSizes) {
    write("movies/one.swf", sized(320, 200));
    write("two.swf", sized(100, 50));
    // The page lies one folder below the movies, so its URLs work only when resolved against the
    // page's own folder.
    std::string page = write("site/page.html",
                             "<embed src=\"../movies/one.swf\" width=160 height=100>"
                             "<object><param name=movie value=\"../two.swf\"></object>");
    Playlist list(kType);
    ASSERT_TRUE(list.add(page, 999, 999));  // --size is for movies given directly
    ASSERT_EQ(list.movies().size(), 2u);
    // The source is the URL as the page wrote it, not the resolved path.
    EXPECT_EQ(list.movies()[0].source, "../movies/one.swf");
    EXPECT_EQ(list.movies()[0].width, 160);
    EXPECT_EQ(list.movies()[0].height, 100);
    // The page gives this movie no size, so its header supplies 100 x 50, and the 999 passed to
    // add is not used.
    EXPECT_EQ(list.movies()[1].width, 100);
    EXPECT_EQ(list.movies()[1].height, 50);
}

TEST_F(PlaylistFiles, EachProblemIsOneLineNamingTheFile) {
    std::string text = write("notes.swf", "just some text, long enough to be read");
    std::string empty = write("empty.swf", "");
    std::string noMovie = write("plain.html", "<html><body>No movies here.</body></html>");
    // One movie is absent and the other is a text file, so nothing on the page can be played and
    // add must fail.
    std::string missing =
        write("missing.html", "<embed src=\"gone.swf\"><embed src=\"notes.swf\">");
    // A named pipe nobody writes to: opening it for reading the usual way waits for a writer.
    std::string fifo = (dir / "pipe.swf").string();
    // add must return for the pipe as well; if it waited for a writer, the test would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string fifoPage = write("fifo.html", "<embed src=\"pipe.swf\">");
    struct Case {
        std::string file;
        std::string mentions;
    } cases[] = {
        {text, "not a movie"},
        {empty, "not a movie"},
        {(dir / "nothing.swf").string(), "cannot read"},
        {dir.string(), "folder"},
        {fifo, "pipe"},
        {fifoPage, "pipe"},
        {noMovie, "embeds no movie"},
        {missing, "embeds no movie"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Playlist list(kType);
        EXPECT_FALSE(list.add(c.file));
        EXPECT_TRUE(list.movies().empty());
        ASSERT_FALSE(list.errors().empty());
        // A page can leave several errors, one for each movie and one for itself, so any of them
        // may carry the expected words. The loop after it holds every line to the rules: no line
        // break, and the folder's path in it.
        bool named = false;
        for (const std::string &e : list.errors()) named |= e.find(c.mentions) != std::string::npos;
        EXPECT_TRUE(named) << list.errors().back();
        for (const std::string &e : list.errors()) {
            EXPECT_EQ(e.find('\n'), std::string::npos);
            EXPECT_NE(e.find(dir.string()), std::string::npos) << e;
        }
    }
}

// The missing movie comes first on the page, which shows that a failure does not end the search
// for the others.
TEST_F(PlaylistFiles, APageWithAMissingMoviePlaysTheRest) {
    write("here.swf", sized(10, 10));
    std::string page = write("p.htm", "<embed src=\"gone.swf\"><embed src=\"here.swf\">");
    Playlist list(kType);
    EXPECT_TRUE(list.add(page));
    ASSERT_EQ(list.movies().size(), 1u);
    EXPECT_EQ(list.movies()[0].source, "here.swf");
    ASSERT_EQ(list.errors().size(), 1u);
    EXPECT_NE(list.errors()[0].find("gone.swf"), std::string::npos) << list.errors()[0];
}

TEST(PlaylistFrameSize, HeaderRectangleInPixels) {
    MovieHeader h;
    h.xmin = 200;
    // (11200 - 200) / 20 = 550. The height is (7600 + 400) / 20 = 400, so a negative minimum has
    // to be subtracted as a signed number.
    h.xmax = 11200;  // 550 pixels wide from x = 10
    h.ymin = -400;
    h.ymax = 7600;
    int w = 0, ht = 0;
    ASSERT_TRUE(Playlist::frameSize(movie(h, {end()}), w, ht));
    EXPECT_EQ(w, 550);
    EXPECT_EQ(ht, 400);
    h.xmax = h.xmin;  // empty
    EXPECT_FALSE(Playlist::frameSize(movie(h, {end()}), w, ht));
    // The top five bits of 0xF8 announce 31 bits for each of the four coordinates, 129 bits in
    // all, but the data ends after this one byte.
    EXPECT_FALSE(Playlist::frameSize(Bytes{'F', 'W', 'S', 4, 0, 0, 0, 0, 0xF8}, w, ht));  // cut
}

// Only the first type and its first extension count, without a leading dot: "a/b:.x,y:d;c/d:z:e"
// gives "a/b" and "x". A missing type, a missing extension or a null text is refused.
TEST(PluginMimeDescription, FirstTypeAndExtension) {
    struct Case {
        const char *text;
        bool ok;
        const char *type;
        const char *ext;
    } cases[] = {
        {"application/x-shockwave-flash:swf:Movies", true, "application/x-shockwave-flash", "swf"},
        {"a/b:.x,y:d;c/d:z:e", true, "a/b", "x"},
        {"a/b::none", false, "", ""},
        {":swf:x", false, "", ""},
        {"nonsense", false, "", ""},
        {nullptr, false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        MovieType t;
        EXPECT_EQ(PluginLibrary::parseMimeDescription(c.text, t), c.ok);
        // After a refusal the content of t is left unchecked.
        if (c.ok) {
            EXPECT_EQ(t.mimeType, c.type);
            EXPECT_EQ(t.extension, c.ext);
        }
    }
}

TEST(PluginLibraryLoad, MissingOrForeignLibrariesAreNamed) {
    PluginLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.load("/nonexistent/libnpswf.so", error));
    EXPECT_NE(error.find("/nonexistent/libnpswf.so"), std::string::npos) << error;
    // A real library that is no plug-in.
    error.clear();
    // This library exists but offers no MIME description, so the error has to name that instead of
    // a missing file. The same object is used again after the failed load above.
    EXPECT_FALSE(lib.load("libz.so.1", error));
    EXPECT_NE(error.find("MIME"), std::string::npos) << error;
}

}  // namespace
