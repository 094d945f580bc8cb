// The browser side driving the real plug-in in this process, on the desktop back end with SDL's
// dummy video driver (no display needed): streaming in blocks, URL requests from a movie's own
// thread, a dropped file replacing the page, and every instance destroyed at the end.
#include "browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "sdlscreen.h"
#include "swfwriter.h"

using namespace swftest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The search resumes one character after each match begins, so overlapping matches count too: "aa"
// is found twice in "aaa".
size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Each test has its own directory, which holds both the movie files and the plug-in's trace. The
// tests mostly judge the plug-in by the lines of that trace, so their expected strings must match
// its wording exactly.
class BrowserOnDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/swfplay-browser-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The environment has to be set before the library is loaded and the video started,
        // because SDL chooses its drivers when it initialises.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SWF_PLAYER_TRACE", "on", 1);
        setenv("SWF_PLAYER_TRACE_DIR", dir.c_str(), 1);
        std::string error;
        if (!plugin.load(NPSWF_PATH, error)) GTEST_SKIP() << error;
        if (!SdlScreenInit()) GTEST_SKIP() << "no desktop video";
        desktop = true;
        // The stream allocates and grows printedText itself; TearDown has to free it.
        printed = open_memstream(&printedText, &printedSize);
        urls = std::make_unique<UrlOpener>(false, printed);
        browser = std::make_unique<Browser>(plugin, *urls);
        ASSERT_TRUE(browser->connect(error)) << error;
    }
    // Runs after a skipped or failed SetUp as well, hence the checks for what was really created.
    // The order is the reverse of SetUp: the browser was built on the plug-in and the URL opener,
    // and the opener writes to the stream, so each goes before what it uses.
    void TearDown() override {
        if (browser) browser->closeAll();
        browser.reset();
        urls.reset();
        plugin.unload();
        if (desktop) SdlScreenQuit();
        // Closing flushes and may move the buffer, so printedText can be freed only afterwards.
        if (printed) std::fclose(printed);
        std::free(printedText);
        // The environment outlives the test, so tracing is switched off for whatever runs next in
        // this process.
        setenv("SWF_PLAYER_TRACE", "off", 1);
        fs::remove_all(dir);
    }

    // Reads the whole file anew on each call, so counts run from the start of the test; a file not
    // yet there gives an empty string.
    std::string trace() const {
        std::ifstream in(dir / "player.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string printedLines() {
        // The buffer's pointer and size are current only after a flush.
        std::fflush(printed);
        return std::string(printedText, printedSize);
    }
    // Runs the window thread's loop until done() or the time is up.
    bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        QMSG m{};
        while (std::chrono::steady_clock::now() < end) {
            while (WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_REMOVE)) WinDispatchMsg(nullptr, &m);
            // Tested after the queue has been drained, so a condition that is always true still
            // gets one full round of messages and then returns without using up the limit.
            if (done()) return true;
            SdlScreenDispatchEvents(10);
        }
        // One last look, since the condition may have come true during the final wait.
        return done();
    }
    // Puts the movie both in memory, for show, and on disk, for drops, which pass only a path. The
    // temporary stream closes at the end of its statement, so the file is complete on return.
    LoadedMovie loaded(const std::string &name, const Bytes &bytes, int w, int h) {
        LoadedMovie m;
        m.source = name;
        m.path = (dir / name).string();
        std::ofstream(m.path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        m.bytes = bytes;
        m.width = w;
        m.height = h;
        return m;
    }
    static Bytes smallMovie(std::vector<Bytes> extra = {}) {
        MovieHeader h;
        // The header counts in twips, 20 to a pixel: 100 pixels are 2000.
        h.xmax = 100 * 20;
        h.ymax = 80 * 20;
        std::vector<Bytes> tags{setBackgroundColor(250, 250, 250)};
        // Extra tags go before showFrame and so belong to the movie's single frame.
        tags.insert(tags.end(), extra.begin(), extra.end());
        tags.push_back(showFrame());
        tags.push_back(end());
        return movie(h, tags);
    }

    fs::path dir;
    PluginLibrary plugin;
    bool desktop = false;
    FILE *printed = nullptr;
    char *printedText = nullptr;
    size_t printedSize = 0;
    std::unique_ptr<UrlOpener> urls;
    std::unique_ptr<Browser> browser;
};

TEST_F(BrowserOnDesktop, LargeMovieGoesInBlocksThePluginIsReadyFor) {
    // A tag the reader skips makes the movie 40 kB: three blocks of at most 16384 bytes.
    Bytes movie = smallMovie({tag(99, Bytes(40000, 0x5A))});
    const size_t size = movie.size();
    std::string error;
    ASSERT_TRUE(browser->show({loaded("big.swf", movie, 100, 80)}, "big", error)) << error;
    // Nothing is pumped first: the whole stream must have been delivered by the time show returns.
    std::string t = trace();
    EXPECT_NE(t.find("filesize " + std::to_string(size) + "\n"), std::string::npos) << t;
    std::vector<std::string> writes;
    std::istringstream lines(t);
    for (std::string line; std::getline(lines, line);) {
        // rfind at position 0 tests for a prefix, and the 6 characters of "Write " are cut off to
        // leave the byte count.
        if (line.rfind("Write ", 0) == 0) writes.push_back(line.substr(6));
    }
    // Two full blocks take 32768 bytes; the last holds the remainder, a little over 7232.
    EXPECT_EQ(writes, (std::vector<std::string>{"16384", "16384", std::to_string(size - 32768)}))
        << t;
    EXPECT_NE(t.find("streamDestroy 0\n"), std::string::npos) << t;

    // Closed here rather than left to TearDown, which deletes the trace. TearDown makes both calls
    // again, so they must tolerate being repeated.
    browser->closeAll();
    plugin.unload();
    t = trace();
    EXPECT_EQ(count(t, "destroy out\n"), 1u) << t;
    // The 9 characters are "shutdown" and its newline: nothing may be traced after it.
    EXPECT_EQ(t.substr(t.size() - 9), "shutdown\n") << t;
}

TEST_F(BrowserOnDesktop, UrlRequestsFromTheMovieThreadArePrintedOnTheWindowThread) {
    Bytes movie = smallMovie({doAction(actionGetURL("http://example.invalid/a", "_top")),
                              doAction(actionGetURL("javascript:alert(1)", ""))});
    std::string error;
    ASSERT_TRUE(browser->show({loaded("url.swf", movie, 100, 80)}, "url", error)) << error;
    // The requests arrive from another thread at an unknown time, so wait for two lines, then
    // compare the full text to check order and the empty target as well.
    EXPECT_TRUE(pumpUntil([&] { return count(printedLines(), "\n") >= 2; }));
    EXPECT_EQ(printedLines(),
              "url http://example.invalid/a target _top\nurl javascript:alert(1) target \n");
}

TEST_F(BrowserOnDesktop, DroppedMovieTakesThePagesPlace) {
    std::string error;
    ASSERT_TRUE(browser->show(
        {loaded("a.swf", smallMovie(), 100, 80), loaded("b.swf", smallMovie(), 100, 80)}, "page",
        error))
        << error;
    HWND page = browser->pageWindow();
    RECTL r{};
    WinQueryWindowRect(page, &r);
    // The movies stand side by side with 8 pixels around and between them: 224 wide and 96 high.
    EXPECT_EQ(r.xRight, 8 + 100 + 8 + 100 + 8);
    EXPECT_EQ(r.yTop, 8 + 80 + 8);

    // A file that is no movie changes nothing.
    std::string text = (dir / "notes.txt").string();
    std::ofstream(text) << "not a movie at all";
    WinSendMsg(page, SDLSCREEN_WM_DROPFILE, MPFROMP(text.c_str()), MPVOID);
    ASSERT_TRUE(pumpUntil([] { return true; }, 200ms));
    EXPECT_EQ(browser->instanceCount(), 2u);

    MovieHeader h;
    h.xmax = 320 * 20;
    h.ymax = 240 * 20;
    // The size is left at 0 because only the path is handed over; the page must find 320 x 240 in
    // the movie's own header.
    LoadedMovie dropped = loaded("c.swf", movie(h, {showFrame(), end()}), 0, 0);
    WinSendMsg(page, SDLSCREEN_WM_DROPFILE, MPFROMP(dropped.path.c_str()), MPVOID);
    // Two instances came from the page, so the third "New" is the dropped movie's.
    EXPECT_TRUE(pumpUntil([&] { return count(trace(), "New\n") == 3; }));
    EXPECT_EQ(browser->instanceCount(), 1u);
    std::string t = trace();
    EXPECT_EQ(count(t, "destroy out\n"), 2u) << t;
    WinQueryWindowRect(page, &r);
    // A dropped movie fills the page with no 8-pixel margin.
    EXPECT_EQ(r.xRight, 320);
    EXPECT_EQ(r.yTop, 240);
}

// Started without a file, the window is empty and waits: the first movie dropped on it plays there,
// and the title becomes the movie's.
TEST_F(BrowserOnDesktop, EmptyWindowTakesADroppedMovie) {
    std::string error;
    ASSERT_TRUE(browser->showEmpty("swfplay: drop a movie", error)) << error;
    HWND page = browser->pageWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(browser->instanceCount(), 0u);
    MovieHeader h;
    h.xmax = 120 * 20;
    h.ymax = 90 * 20;
    LoadedMovie dropped = loaded("first.swf", movie(h, {showFrame(), end()}), 0, 0);
    WinSendMsg(page, SDLSCREEN_WM_DROPFILE, MPFROMP(dropped.path.c_str()), MPVOID);
    // The empty page made no instance, so a single "New" is enough here.
    EXPECT_TRUE(pumpUntil([&] { return count(trace(), "New\n") == 1; }));
    EXPECT_EQ(browser->instanceCount(), 1u);
    RECTL r{};
    WinQueryWindowRect(page, &r);
    EXPECT_EQ(r.xRight, 120);
    EXPECT_EQ(r.yTop, 90);
}

// Window coordinates count from the bottom; a page made taller keeps its movies under its top.
TEST_F(BrowserOnDesktop, ResizedPageKeepsItsMoviesUnderItsTop) {
    std::string error;
    ASSERT_TRUE(browser->show(
        {loaded("a.swf", smallMovie(), 100, 80), loaded("b.swf", smallMovie(), 60, 40)}, "page",
        error))
        << error;
    HWND page = browser->pageWindow();
    // With SWP_SIZE alone the position arguments are ignored and just the size changes.
    ASSERT_TRUE(WinSetWindowPos(page, nullptr, 0, 0, 400, 300, SWP_SIZE));
    ASSERT_TRUE(pumpUntil([] { return true; }, 100ms));
    // The test takes the bottom child in the stacking order for the first movie and the top one
    // for the second.
    HWND first = WinQueryWindow(page, QW_BOTTOM);
    HWND second = WinQueryWindow(page, QW_TOP);
    SWP a{}, b{};
    ASSERT_TRUE(WinQueryWindowPos(first, &a));
    ASSERT_TRUE(WinQueryWindowPos(second, &b));
    EXPECT_EQ(a.x, 8);
    // The bottom edges differ, 212 here and 252 for the shorter movie, but both tops lie at 292, 8
    // below the page's top.
    EXPECT_EQ(a.y, 300 - 8 - 80);
    EXPECT_EQ(b.x, 8 + 100 + 8);
    EXPECT_EQ(b.y, 300 - 8 - 40);
}

}  // namespace
