// The page reader on a table of small pages: which movies a page embeds, where their files are
// and what size the page gives them.
#include "pagereader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test hands HTML text to a PageReader made from one movie type and a base folder, then
// checks the PageContents that come back: the movies in page order, with resolved paths and pixel
// sizes, and the list of skipped ones. No movie file has to exist, since only paths are compared.
// The tests after the large table cover page size, the movie limit, URLs without a local file, a
// page file that cannot be read, and the choice between page and movie for a given file.
const MovieType kType{"application/x-shockwave-flash", "swf"};

// One movie a page should yield. A width or height of 0 means the page gave no usable pixel size,
// so the movie's own size is left to apply.
struct Expected {
    std::string path;
    int width;
    int height;
};

// One page and its result. The movies are listed in page order, because the check compares them
// index by index.
struct PageCase {
    const char *name;
    std::string html;
    std::vector<Expected> movies;
    size_t skipped;
};

// Every page is read as if it lay in /site/pages, so "sub%20dir/c.swf?v=2#top" must become
// "/site/pages/sub dir/c.swf": query and fragment cut off, the escape decoded, the folder put in
// front.
TEST(PageReader, FindsTheEmbeddedMovies) {
    const PageCase cases[] = {
        {"one embed",
         R"(<html><body><embed src="a.swf" width="320" height="240"></body></html>)",
         {{"/site/pages/a.swf", 320, 240}},
         0},
        {"two movies in page order",
         R"(<p><embed src="b.swf" width=100 height=50><div><embed src="a.swf"></div>)",
         {{"/site/pages/b.swf", 100, 50}, {"/site/pages/a.swf", 0, 0}},
         0},
        {"object with a movie parameter",
         R"(<object classid="clsid:0" width="550" height="400">
              <param name="quality" value="high"><PARAM NAME="Movie" VALUE="intro.swf">
            </object>)",
         {{"/site/pages/intro.swf", 550, 400}},
         0},
        {"object with a src parameter",
         R"(<object width="20" height="30"><param name="src" value="x.swf"></object>)",
         {{"/site/pages/x.swf", 20, 30}},
         0},
        {"object with data and type",
         R"(<object data="movie.bin" type="application/x-shockwave-flash" width=8 height=9></object>)",
         {{"/site/pages/movie.bin", 8, 9}},
         0},
        // The usual markup for two kinds of browser: the inner embed is the same movie.
        {"object with an embed inside is one movie",
         R"(<object width="550" height="400"><param name="movie" value="m.swf">
              <embed src="m.swf" width="550" height="400"></object>)",
         {{"/site/pages/m.swf", 550, 400}},
         0},
        {"an object that is not ours still has its embed",
         R"(<object data="clip.mov"><embed src="m.swf"></object>)",
         {{"/site/pages/m.swf", 0, 0}},
         0},
        {"relative paths start at the page's folder",
         R"(<embed src="../movies/a.swf"><embed src="./sub/b.swf"><embed src="sub%20dir/c.swf?v=2#top">)",
         {{"/site/movies/a.swf", 0, 0},
          {"/site/pages/sub/b.swf", 0, 0},
          {"/site/pages/sub dir/c.swf", 0, 0}},
         0},
        {"absolute paths and file URLs",
         R"(<embed src="/data/a.swf"><embed src="file:///data/b.swf"><embed src="file://localhost/data/c.swf">)",
         {{"/data/a.swf", 0, 0}, {"/data/b.swf", 0, 0}, {"/data/c.swf", 0, 0}},
         0},
        {"web URLs are skipped with a reason",
         R"(<embed src="http://example.com/a.swf"><embed src="file://elsewhere/b.swf"><embed src="c.SWF">)",
         {{"/site/pages/c.SWF", 0, 0}},
         2},
        {"other kinds of embed are not ours",
         R"(<embed src="tune.mid"><embed src="a.swf" type="audio/midi"><embed src="x.txt"
              type="application/x-shockwave-flash; charset=x"><embed width=5>)",
         {{"/site/pages/x.txt", 0, 0}},
         0},
        {"sizes that are not pixels come from the movie",
         R"(<embed src="a.swf" width="100%" height="abc"><embed src="b.swf" width="64px" height=" 48 ">
            <embed src="c.swf" width="99999999999" height="-5">)",
         {{"/site/pages/a.swf", 0, 0}, {"/site/pages/b.swf", 64, 48}, {"/site/pages/c.swf", 0, 0}},
         0},
        {"broken markup is read as a browser reads it",
         R"(<table><tr><td><embed src="a.swf" width=1 height=2></table><p><embed src='b.swf)",
         {{"/site/pages/a.swf", 1, 2}},
         0},
        {"markup that only looks like an embed",
         R"(<!-- <embed src="a.swf"> --><script>document.write("<embed src='b.swf'>")</script>
            <p title="<embed src=c.swf>">text</p><STYLE>x{content:"<embed src=d.swf>"}</style>
            <textarea><object data="e.swf"></textarea><embed src="f.swf">)",
         {{"/site/pages/f.swf", 0, 0}},
         0},
        {"no movie",
         "<html><body><p>Nothing to see.</p><img src=\"a.swf.png\"></body></html>",
         {},
         0},
    };
    // One reader serves all rows, so nothing found on one page may carry over into the next
    // result.
    PageReader reader(kType, "/site/pages");
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        PageContents page = reader.read(c.html);
        // The loop below indexes page.movies by the expected count, so a differing count has to
        // stop here. That ends the whole test, and later rows are not run.
        ASSERT_EQ(page.movies.size(), c.movies.size());
        for (size_t i = 0; i < c.movies.size(); ++i) {
            // Comparing the text makes clean paths part of the check: "../movies/a.swf" must come
            // back as "/site/movies/a.swf", without the dots.
            EXPECT_EQ(page.movies[i].path.string(), c.movies[i].path);
            // Only plain numbers and pixel values count: "64px" gives 64 and " 48 " gives 48,
            // while "100%", "abc", "-5" and the overlong 99999999999 all give 0.
            EXPECT_EQ(page.movies[i].width, c.movies[i].width);
            EXPECT_EQ(page.movies[i].height, c.movies[i].height);
        }
        // Skipped holds movies of our type that cannot be reached, such as the one on http and the
        // one on another file host. Embeds of another kind are passed over uncounted: the row with
        // "tune.mid" has three of them and still expects 0.
        EXPECT_EQ(page.skipped.size(), c.skipped);
    }
}

// A large page of other markup is read past without parsing what cannot name a movie: the movie
// after a million paragraphs is found.
TEST(PageReader, MoviesAfterMuchOtherMarkup) {
    std::string html;
    // The paragraphs are never closed, so a reader that went one level deeper for each open tag
    // would be a million levels deep at the embed.
    for (int i = 0; i < 1000000; ++i) html += "<p>";
    html += R"(<embed src="late.swf" width=5 height=6>)";
    // The reader is a temporary that is gone after this statement, so the returned contents must
    // not depend on it.
    PageContents page = PageReader(kType, "/site").read(html);
    ASSERT_EQ(page.movies.size(), 1u);
    EXPECT_EQ(page.movies[0].path.string(), "/site/late.swf");
}

TEST(PageReader, APageOfManyMoviesPlaysTheFirstOnes) {
    std::string html;
    // Five movies more than the limit, numbered from 0, so the last one kept is number
    // kMaxPageMovies - 1.
    for (size_t i = 0; i < kMaxPageMovies + 5; ++i)
        html += "<embed src=\"m" + std::to_string(i) + ".swf\">";
    PageContents page = PageReader(kType, "/p").read(html);
    ASSERT_EQ(page.movies.size(), kMaxPageMovies);
    EXPECT_EQ(page.movies.back().path.string(),
              "/p/m" + std::to_string(kMaxPageMovies - 1) + ".swf");
    // The surplus movies share a single entry that gives their number, instead of one entry each.
    ASSERT_EQ(page.skipped.size(), 1u);
    EXPECT_NE(page.skipped[0].find("5 more"), std::string::npos) << page.skipped[0];
}

// resolve must refuse each URL that leads to no local file: blank ones, those with only a query or
// fragment, other schemes, and a file URL without an absolute path. "a%00b.swf" decodes to a name
// with a zero byte, which would end a C string after "a". The content of out is not checked after
// a refusal.
TEST(PageReader, UrlsThatNameNoFile) {
    PageReader reader(kType, "/p");
    std::filesystem::path out;
    for (const char *url :
         {"", "   ", "?x", "#top", "a%00b.swf", "javascript:alert(1).swf",
          "data:application/x-shockwave-flash;base64,AAAA", "file:relative.swf"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(reader.resolve(url, out));
    }
}

// A page that cannot be opened gives false and an error containing its path, which is what a user
// needs to find the mistake.
TEST(PageReader, MissingPageFileIsNamed) {
    PageReader reader(kType, "/p");
    PageContents page;
    std::string error;
    EXPECT_FALSE(reader.readFile("/nonexistent/page.html", page, error));
    EXPECT_NE(error.find("/nonexistent/page.html"), std::string::npos) << error;
}

// A page extension decides alone and in either letter case: "x.html" is a page even though its
// content starts with a movie signature, and "x.HTM" even when empty. For other names the first
// bytes decide, after leading blanks or a UTF-8 byte order mark.
TEST(PageReader, PagesAreToldFromMovies) {
    struct {
        const char *file;
        const char *start;
        bool page;
    } cases[] = {
        {"x.html", "FWS", true},
        {"x.HTM", "", true},
        {"x.txt", "  <!doctype html>", true},
        {"x", "\xEF\xBB\xBF<html>", true},
        {"x.swf", "FWS\x04", false},
        {"x.dat", "hello", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(looksLikePage(c.file, c.start), c.page);
    }
}

}  // namespace
