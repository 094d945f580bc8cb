// Instances of libnpswf.so as a browser drives them: windows, streams, saved data, printing and
// destruction, with the trace they leave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "browserhost.h"
#include "playerinstance.h"

using namespace swftest;

namespace {

PlayerInstance *recordOf(NPP np) {
    return static_cast<PlayerInstance *>(np->pdata);
}

// A movie whose file is exactly `length` bytes: frames as colouredMovie, then an unknown tag that
// the reader skips, as padding.
Bytes movieOfLength(uint32_t length, int frames = 3) {
    Bytes base = colouredMovie(frames, 50, 100, 100, 255, 0, 0);
    base.resize(base.size() - 2);  // without the end tag
    size_t pad = length - base.size() - 2 - 6;
    Bytes padding = tag(255, Bytes(pad, 0), true);
    base.insert(base.end(), padding.begin(), padding.end());
    base.push_back(0);
    base.push_back(0);
    base[4] = static_cast<uint8_t>(length);
    base[5] = static_cast<uint8_t>(length >> 8);
    base[6] = static_cast<uint8_t>(length >> 16);
    base[7] = static_cast<uint8_t>(length >> 24);
    return base;
}

std::vector<std::string> framesOf(const BrowserHost &host, NPP np) {
    std::vector<std::string> out;
    for (const auto &u : host.urls())
        if (u.instance == np && u.url.rfind("frame:", 0) == 0) out.push_back(u.url);
    return out;
}

bool hasLine(const std::string &trace, const std::string &line) {
    return trace.find(line) != std::string::npos;
}

}  // namespace

// A file declaring 32868 bytes, in blocks of 16384, 16384 and 100: one buffer, three writes, and
// the movie made of all of it plays to its end.
TEST(NpswfInstance, StreamInBlocksBecomesTheMovie) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = host.newInstance();
    ASSERT_NE(np, nullptr);
    host.setWindow(np, window);
    Bytes file = movieOfLength(32868);
    ASSERT_EQ(file.size(), 32868u);
    host.stream(np, file, {16384, 16384, 100});
    EXPECT_TRUE(
        hasLine(host.trace(), "Newstream\nfilesize 32868\nWrite 16384\nWrite 16384\nWrite 100\n"))
        << host.trace();
    ASSERT_NE(recordOf(np)->movie, nullptr);
    EXPECT_EQ(recordOf(np)->bytesReceived, 32868u);
    EXPECT_TRUE(host.waitFor([&] { return framesOf(host, np).size() == 3; }));
    EXPECT_EQ(framesOf(host, np), (std::vector<std::string>{"frame:0", "frame:1", "frame:2"}));
    EXPECT_TRUE(hasLine(host.trace(), "streamDestroy 0\n"));
    EXPECT_TRUE(hasLine(host.trace(), "SET TINFO "));
    EXPECT_TRUE(hasLine(host.trace(), "FlashHandle "));
}

// What the buffer does with streams that are not the usual sequence of blocks: memory follows the
// bytes that arrive, bytes that continue the movie are kept, everything else is read past.
TEST(NpswfInstance, StreamRulesKeepWhatFitsAndCorruptNothing) {
    Bytes good = colouredMovie(2, 50, 100, 100, 0, 0, 255);
    Bytes huge = good;  // declares 4 GB
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    Bytes longer = good;  // 1000 bytes past its declared length
    longer.insert(longer.end(), 1000, 0xEE);
    struct Case {
        const char *name;
        Bytes file;
        std::vector<int32_t> blocks;
        bool plays;
        uint32_t received;
    } cases[] = {
        {"tiny first blocks", good, {3, 2, 1, 4, 16384}, true, static_cast<uint32_t>(good.size())},
        {"declares 4 GB", huge, {16384}, true, static_cast<uint32_t>(good.size())},
        {"data past the declared length",
         longer,
         {16384},
         true,
         static_cast<uint32_t>(good.size())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BrowserHost host;
        ASSERT_TRUE(host.start());
        HWND window = MemScreenCreateWindow(100, 100);
        NPP np = host.newInstance();
        host.setWindow(np, window);
        host.stream(np, c.file, c.blocks);
        PlayerInstance *inst = recordOf(np);
        EXPECT_EQ(inst->bytesReceived, c.received);
        EXPECT_LE(inst->bufferCapacity, 2 * 16384u);
        EXPECT_EQ(inst->movie != nullptr, c.plays);
        if (c.plays) {
            EXPECT_TRUE(host.waitFor([&] { return framesOf(host, np).size() == 2; }));
        }
        host.destroy(np);
        EXPECT_EQ(host.liveBlocks(), 0);
    }
}

// A block before the first, and a second stream: both are read past; the movie is the first
// stream's.
TEST(NpswfInstance, OnlyTheFirstStreamsContinuousBytesCount) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = host.newInstance();
    host.setWindow(np, window);
    Bytes movie = colouredMovie(2, 50, 100, 100, 0, 0, 255);
    NPStream first{};
    char mime[] = "application/x-shockwave-flash";
    uint16_t type = NP_NORMAL;
    host.pluginFuncs.newstream(np, mime, &first, 0, &type);
    Bytes early(100, 0xAB);
    EXPECT_EQ(host.pluginFuncs.write(np, &first, 500, 100, early.data()), 100);
    EXPECT_EQ(recordOf(np)->bytesReceived, 0u);
    NPStream second{};
    Bytes other = colouredMovie(5, 50, 100, 100, 0, 255, 0);
    host.stream(np, other, {16384}, &second);  // while the first is still open
    EXPECT_EQ(recordOf(np)->bytesReceived, 0u);
    EXPECT_EQ(recordOf(np)->movie, nullptr);
    host.pluginFuncs.write(np, &first, 0, static_cast<int32_t>(movie.size()), movie.data());
    host.pluginFuncs.destroystream(np, &first, NPRES_DONE);
    ASSERT_NE(recordOf(np)->movie, nullptr);
    EXPECT_EQ(recordOf(np)->info.frameCount, 2);
    NPStream third{};
    host.stream(np, other, {16384}, &third);  // after the movie started
    EXPECT_EQ(recordOf(np)->info.frameCount, 2);
    EXPECT_TRUE(host.waitFor([&] { return framesOf(host, np).size() == 2; }));
}

// A stream that is not a movie leaves the instance without one: its window is painted, no thread
// runs, and it is destroyed cleanly.
TEST(NpswfInstance, NotAMovieLeavesAPaintedWindow) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(40, 30);
    NPP np = host.newInstance();
    host.setWindow(np, window);
    Bytes junk(300, 0x42);
    host.stream(np, junk);
    EXPECT_EQ(recordOf(np)->movie, nullptr);
    EXPECT_EQ(recordOf(np)->playerThreadId, 0u);
    WinInvalidateRect(window, nullptr, FALSE);
    host.pump();
    std::vector<BYTE> rgb(40 * 30 * 3);
    MemScreenReadRGB(window, rgb.data());
    EXPECT_EQ(rgb[0], 0xCC);
    EXPECT_EQ(rgb[rgb.size() - 1], 0xCC);
    EXPECT_TRUE(hasLine(host.trace(), "WMPAINT\n"));
    host.destroy(np);
    EXPECT_EQ(host.liveBlocks(), 0);
}

// Saved data: made at destruction when none was given, handed back as given otherwise.
TEST(NpswfInstance, SavedDataComesBack) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    NPP fresh = host.newInstance();
    NPSavedData *saved = nullptr;
    host.destroy(fresh, &saved);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->len, 24);
    EXPECT_EQ(std::memcmp(saved->buf, "aSavedInstanceDataBlock", 24), 0);

    NPP again = host.newInstance(NP_EMBED, saved);
    NPSavedData *back = nullptr;
    host.destroy(again, &back);
    EXPECT_EQ(back, saved);
    EXPECT_EQ(back->len, 24);
    host.browserFuncs.memfree(back->buf);
    host.browserFuncs.memfree(back);
    EXPECT_EQ(host.liveBlocks(), 0);
}

// Destroyed before the stream ended: no thread, no movie, the buffer freed; the steps traced.
TEST(NpswfInstance, DestroyBeforeTheStreamEnded) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = host.newInstance();
    host.setWindow(np, window);
    NPStream s{};
    char mime[] = "application/x-shockwave-flash";
    uint16_t type = NP_NORMAL;
    host.pluginFuncs.newstream(np, mime, &s, 0, &type);
    Bytes file = colouredMovie(2, 50, 100, 100, 0, 0, 255);
    host.pluginFuncs.write(np, &s, 0, 100, file.data());
    host.destroy(np);
    EXPECT_EQ(np->pdata, nullptr);
    EXPECT_EQ(host.liveBlocks(), 0);
    EXPECT_TRUE(hasLine(host.trace(),
                        "destroy in 0\ndestroy in 1\ndestroy in 2\ndestroy in 3\ndestroy in 4\n"
                        "destroy in 5\ndestroy in 6\ndestroy in 7\ndestroy in 8\ndestroy in 9\n"
                        "destroy out\n"))
        << host.trace();
    EXPECT_FALSE(hasLine(host.trace(), "streamDestroy"));
    EXPECT_EQ(host.pluginFuncs.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
}

// The same window twice changes nothing; another window gets the procedure and the first gets its
// own back.
TEST(NpswfInstance, SetWindowTwiceAndAnotherWindow) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND parent = MemScreenCreateWindow(200, 200);
    HWND first = MemScreenCreateChildWindow(parent, 5, 7, 50, 50);
    HWND second = MemScreenCreateChildWindow(parent, 60, 60, 50, 50);
    NPP np = host.newInstance();
    // "w" is swallowed by the plug-in's procedure (1) and not by the default one (0).
    auto swallowsW = [](HWND w) {
        return LONGFROMMR(WinSendMsg(w, WM_CHAR, MPFROMSH2CH(KC_CHAR, 1, 0), MPFROM2SHORT('w', 0)));
    };
    EXPECT_EQ(host.setWindow(np, first), NPERR_NO_ERROR);
    EXPECT_EQ(host.setWindow(np, first), NPERR_NO_ERROR);
    EXPECT_EQ(swallowsW(first), 1u);
    EXPECT_EQ(host.trace(),
              "initialize\nNew\nSetwindow\nSetWindowPos (5,7)\nassociate instance\n"
              "Setwindow\nSetWindowPos (5,7)\n");
    EXPECT_EQ(host.setWindow(np, second), NPERR_NO_ERROR);
    EXPECT_EQ(swallowsW(first), 0u);
    EXPECT_EQ(swallowsW(second), 1u);
    EXPECT_EQ(WinQueryWindowULong(first, QWL_USER), 0u);
    EXPECT_EQ(host.pluginFuncs.setwindow(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    host.destroy(np);
    EXPECT_EQ(swallowsW(second), 0u);
}

// Full-page printing only tells the browser to print the page itself; embedded printing moves
// the printer space's transform by the window's position.
TEST(NpswfInstance, Print) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = host.newInstance(NP_FULL);
    NPPrint full{};
    full.mode = NP_FULL;
    full.print.fullPrint.pluginPrinted = 1;
    host.pluginFuncs.print(np, &full);
    EXPECT_EQ(full.print.fullPrint.pluginPrinted, 0);

    HPS printer = WinGetPS(window);
    NPPrint embed{};
    embed.mode = NP_EMBED;
    embed.print.embedPrint.window.x = 12;
    embed.print.embedPrint.window.y = 34;
    embed.print.embedPrint.platformPrint = printer;
    host.pluginFuncs.print(np, &embed);
    host.pluginFuncs.print(np, nullptr);
    MATRIXLF m{};
    GpiQueryModelTransformMatrix(printer, 9, &m);
    EXPECT_EQ(m.lM31, 12);
    EXPECT_EQ(m.lM32, 34);
    EXPECT_EQ(m.fxM11, MAKEFIXED(1, 0));
    WinReleasePS(printer);
    std::string t = host.trace();
    EXPECT_EQ(t.substr(t.size() - 18), "print\nprint\nprint\n");
}

namespace {

uint32_t colourAt(HWND w, int x, int y) {
    int width = 0, height = 0;
    MemScreenPixels(w, &width, &height, nullptr, nullptr);
    std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
    MemScreenReadRGB(w, rgb.data());
    const BYTE *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

std::vector<std::string> frameUrls(const BrowserHost &host, NPP np) {
    std::vector<std::string> out;
    for (const auto &u : host.urls())
        if (u.instance == np && u.url.rfind("frame:", 0) == 0) out.push_back(u.url);
    return out;
}

// Three frames at 50 a second, each asking for "frame:N", a red square at (10, 10); with
// `background`, the movie sets white.
Bytes threeFrames(bool background) {
    MovieHeader header;
    header.xmax = 100 * 20;
    header.ymax = 100 * 20;
    header.rate = 50 << 8;
    header.frames = 3;
    std::vector<Bytes> tags;
    if (background) tags.push_back(setBackgroundColor(255, 255, 255));
    tags.push_back(defineRectShape(1, 0, 0, 400, 400, 255, 0, 0));
    for (int f = 0; f < 3; ++f) {
        tags.push_back(placeObject2(1, f == 0 ? 1 : -1, 200, 200, f != 0));
        tags.push_back(doAction(actionGetURL("frame:" + std::to_string(f), "")));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

}  // namespace

// The tag's loop, play and bgcolor attributes; a tag without them plays as the engine does by
// itself (stops at the end, plays at once, black where the movie sets no colour), and so does a
// tag with values that mean nothing.
TEST(NpswfInstance, LoopPlayAndBackgroundAttributes) {
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char *name;
        Attributes attributes;
        bool background;
        size_t minFrames, maxFrames;  // frames asked for within the wait
        uint32_t corner;              // the colour at (90, 90)
    } cases[] = {
        {"none", {}, false, 3, 3, 0x000000},
        {"loop", {{"LOOP", "true"}}, false, 7, 1000, 0x000000},
        {"no loop", {{"loop", "false"}}, false, 3, 3, 0x000000},
        {"not playing", {{"play", "false"}}, false, 1, 1, 0x000000},
        {"bgcolor", {{"bgcolor", "#00FF00"}}, false, 3, 3, 0x00FF00},
        {"the movie's colour", {{"bgcolor", "00ff00"}}, true, 3, 3, 0xFFFFFF},
        {"meaningless",
         {{"loop", "often"}, {"bgcolor", "green"}, {"play", ""}},
         false,
         3,
         3,
         0x000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BrowserHost host;
        ASSERT_TRUE(host.start());
        HWND window = MemScreenCreateWindow(100, 100);
        NPP np = host.newInstance(c.attributes);
        ASSERT_NE(np, nullptr);
        host.setWindow(np, window);
        host.stream(np, threeFrames(c.background));
        BrowserHost::waitFor([&] { return frameUrls(host, np).size() >= c.minFrames; });
        std::this_thread::sleep_for(std::chrono::milliseconds(c.maxFrames < 7 ? 300 : 0));
        size_t frames = frameUrls(host, np).size();
        EXPECT_GE(frames, c.minFrames);
        EXPECT_LE(frames, c.maxFrames);
        EXPECT_EQ(colourAt(window, 90, 90), c.corner);
        EXPECT_EQ(colourAt(window, 15, 15), 0xFF0000u);
        host.destroy(np);
    }
}

// The tag's quality attribute: low and autolow draw the exact picture, as a tag without it does;
// medium, high, autohigh and best the smoothed one. A slanted edge shows which.
TEST(NpswfInstance, QualityAttribute) {
    MovieHeader header;
    header.xmax = 100 * 20;
    header.ymax = 100 * 20;
    ShapeBuilder b(1);
    int fill = b.solidFill(0, 0, 255);
    b.moveTo(200, 200, 0, fill).lineTo(1800, 600).lineTo(600, 1800).lineTo(200, 200);
    const Bytes file = movie(
        header, {setBackgroundColor(255, 255, 255), b.define(1, 0, 2000, 0, 2000),
                 placeObject2(1, 1), doAction(actionGetURL("frame:0", "")), showFrame(), end()});
    auto picture = [&](const std::vector<std::pair<std::string, std::string>> &attributes) {
        BrowserHost host;
        EXPECT_TRUE(host.start());
        HWND window = MemScreenCreateWindow(100, 100);
        NPP np = host.newInstance(attributes);
        EXPECT_NE(np, nullptr);
        std::vector<BYTE> rgb(100 * 100 * 3);
        if (!np) return rgb;
        host.setWindow(np, window);
        host.stream(np, file);
        BrowserHost::waitFor([&] { return !frameUrls(host, np).empty(); });
        // The frame is shown once its blue has reached the window.
        BrowserHost::waitFor([&] { return colourAt(window, 40, 40) == 0x0000FFu; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        MemScreenReadRGB(window, rgb.data());
        host.destroy(np);
        return rgb;
    };
    const std::vector<BYTE> none = picture({});
    const std::vector<BYTE> high = picture({{"quality", "high"}});
    EXPECT_NE(none, high);
    for (const char *v : {"low", "AutoLow"}) EXPECT_EQ(picture({{"quality", v}}), none) << v;
    for (const char *v : {"medium", "autohigh", "BEST"})
        EXPECT_EQ(picture({{"quality", v}}), high) << v;
}

// The picture follows the window the browser gives: after another window, frames go there and
// no longer to the first; a window given only after the stream ended gets the movie then.
TEST(NpswfInstance, PictureFollowsTheWindowGivenAtAnyTime) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND page = MemScreenCreateWindow(300, 150);
    HWND first = MemScreenCreateChildWindow(page, 0, 0, 100, 100);
    HWND second = MemScreenCreateChildWindow(page, 150, 0, 100, 100);
    NPP np = host.newInstance();
    host.setWindow(np, first);
    host.stream(np, colouredMovie(400, 50, 100, 100, 255, 0, 0));
    ASSERT_TRUE(BrowserHost::waitFor([&] { return colourAt(first, 15, 15) == 0xFF0000u; }));
    host.setWindow(np, second);
    EXPECT_TRUE(BrowserHost::waitFor([&] { return colourAt(second, 15, 15) == 0xFF0000u; }));
    // The first window is painted over and nothing of the movie reaches it any more.
    HPS ps = WinGetPS(first);
    RECTL all{0, 0, 100, 100};
    WinFillRect(ps, &all, CLR_WHITE);
    WinReleasePS(ps);
    ASSERT_EQ(colourAt(first, 15, 15), 0xFFFFFFu);
    size_t seen = frameUrls(host, np).size();
    ASSERT_TRUE(BrowserHost::waitFor([&] { return frameUrls(host, np).size() > seen + 5; }));
    EXPECT_NE(colourAt(first, 15, 15), 0xFF0000u);
    host.destroy(np);

    HWND late = MemScreenCreateWindow(100, 100);
    NPP later = host.newInstance();
    host.stream(later, colouredMovie(400, 50, 100, 100, 0, 0, 255));
    EXPECT_EQ(static_cast<PlayerInstance *>(later->pdata)->playerThreadId, 0u);
    host.setWindow(later, late);
    EXPECT_TRUE(BrowserHost::waitFor([&] { return colourAt(late, 15, 15) == 0x0000FFu; }));
    host.destroy(later);
    EXPECT_EQ(host.liveBlocks(), 0);
}

// The engine's messages about a damaged movie go to standard error, never among the page's
// output on standard output.
TEST(NpswfInstance, EngineMessagesGoToStandardError) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    Bytes file = colouredMovie(3, 50, 100, 100, 255, 0, 0);
    file.resize(file.size() - 10);  // cut: shorter than its header says
    NPP np = host.newInstance();
    host.setWindow(np, window);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    host.stream(np, file);
    host.destroy(np);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_NE(err, "");
}
