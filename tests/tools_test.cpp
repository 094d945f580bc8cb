// Runs the built command-line tools on movies written by the SWF writer and checks their output,
// messages and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adpcm.h"
#include "corpus.h"
#include "flash.h"
#include "golden.h"
#include "pngio.h"
#include "stream_fixture.h"
#include "swfwriter.h"

using namespace swftest;
namespace fs = std::filesystem;

namespace {

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string workDir() {
    fs::path dir = fs::path(testOutputDir()) / "tools";
    fs::create_directories(dir);
    return dir.string();
}

std::string quote(const std::string &s) {
    return "'" + s + "'";
}

// Runs tools/<tool> with the arguments (each quoted) and collects both streams; with a folder
// given, the tool runs there, so that arguments may name files relative to it.
ToolResult runTool(const std::string &tool, const std::vector<std::string> &args,
                   const std::string &folder = "") {
    std::string base = workDir() + "/" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." + tool;
    std::string cmd = folder.empty() ? "" : "cd " + quote(folder) + " && ";
    cmd += quote(std::string(SWF_TOOLS_DIR) + "/" + tool);
    for (const std::string &a : args) cmd += " " + quote(a);
    cmd += " > " + quote(base + ".out") + " 2> " + quote(base + ".err");
    int raw = std::system(cmd.c_str());
    ToolResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readText(base + ".out");
    r.err = readText(base + ".err");
    return r;
}

std::string writeFile(const std::string &name, const Bytes &bytes) {
    std::string path = workDir() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string writeText(const std::string &name, const std::string &text) {
    std::string path = workDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The tests that play a movie first make sure the engine takes the smallest one, so that a
// refusal is reported as such and not as a tool's wrong answer.
bool engineLoadsMovies() {
    Bytes b = movie(MovieHeader{}, {showFrame(), end()});
    FlashHandle h = FlashCreate(mallocCopy(b), static_cast<uint32_t>(b.size()));
    if (!h) return false;
    FlashDestroy(h);
    return true;
}

#define REQUIRE_ENGINE() \
    ASSERT_TRUE(engineLoadsMovies()) << "the engine refuses the smallest movie (ShowFrame, End)"

size_t countLines(const std::string &s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Two frames, 40 x 30 pixels (800 x 600 twips), 12 frames per second, version 4:
// frame 0 "intro": background, a shape definition, PlaceObject2; frame 1: DoAction, RemoveObject2.
Bytes twoFrameMovie() {
    MovieHeader h;
    h.xmax = 800;
    h.ymax = 600;
    h.frames = 2;
    return movie(h, {setBackgroundColor(255, 0, 0),                                // CtlBackground
                     defineRectShape(1, 100, 100, 300, 200, 0, 0, 255),            // character 1
                     frameLabel("intro"), placeObject2(1, 1), showFrame(),         // CtlPlace2
                     doAction(actionSimple(0x07)), removeObject2(1), showFrame(),  // CtlActions,
                     end()});  // CtlRemoveAtDepth
}

}  // namespace

TEST(ToolsUsage, HelpExplainsAndExitsZero) {
    for (const char *tool : {"swfinfo", "swfrender", "swfdemo"}) {
        SCOPED_TRACE(tool);
        ToolResult r = runTool(tool, {"--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("usage: "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(ToolsUsage, BadArgumentsExitTwoWithAMessage) {
    std::string movieFile = writeFile("args.swf", twoFrameMovie());
    struct Case {
        const char *tool;
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {"swfinfo", {}, "no file given"},
        {"swfinfo", {"--bogus", movieFile}, "unknown option --bogus"},
        {"swfinfo", {"--ticks", "3", movieFile}, "go with --timeline"},
        {"swfinfo", {"--timeline", "--ticks", "x", movieFile}, "--ticks wants a count"},
        {"swfinfo", {"--timeline", movieFile, movieFile}, "plays one file"},
        {"swfinfo", {"--timeline", "--events"}, "--events needs a value"},
        {"swfrender", {movieFile}, "-o OUT"},
        {"swfrender", {movieFile, "-o", "x.png", "--depth", "12"}, "--depth wants 8, 16, 24 or 32"},
        {"swfrender",
         {movieFile, "-o", "x.png", "--quality", "best"},
         "--quality wants low or high"},
        {"swfinfo",
         {"--timeline", "--quality", "medium", movieFile},
         "--quality wants low or high"},
        {"swfrender", {movieFile, "-o", "x.png", "--size", "0x10"}, "--size wants WxH"},
        {"swfrender", {movieFile, "-o", "x.png", "--scale", "-1"}, "--scale wants a number"},
        {"swfrender", {movieFile, "-o", "x", "--frames", "5-2"}, "--frames wants A-B"},
        {"swfrender", {movieFile, "-o", "x", "--frame", "1", "--all"}, "choose one of"},
        {"swfrender", {movieFile, "-o", "x", "--size", "4x4", "--scale", "2"}, "choose one of"},
        {"swfrender", {movieFile, "--audio"}, "--audio needs a value"},
        {"swfrender", {movieFile, "-o", "x.png", "--background", "fff"}, "--background wants"},
        {"swfrender", {movieFile, "-o", "x.png", "--background", "12345G"}, "--background wants"},
        {"swfrender", {movieFile, "-o", "x.png", "--background", "#336699"}, "--background wants"},
        {"swfrender", {movieFile, "-o", "x.png", "--background"}, "--background needs a value"},
        {"swfinfo", {"--timeline", "--background", "1234567", movieFile}, "--background wants"},
        {"swfinfo", {"--timeline", "--background"}, "--background wants"},
        {"swfinfo", {"--loop", movieFile}, "go with --timeline"},
        {"swfdemo", {}, "give the file to write"},
        {"swfdemo", {"--bogus"}, "unknown option --bogus"},
        {"swfdemo", {"a.swf", "b.swf"}, "give one file to write"},
    };
    for (const Case &c : cases) {
        std::string trace = c.tool;
        for (const std::string &a : c.args) trace += " " + a;
        SCOPED_TRACE(trace);
        ToolResult r = runTool(c.tool, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(countLines(r.err), 1u) << r.err;
    }
}

// "--" ends the options, so that a movie whose name starts with '-' can be named.
TEST(ToolsUsage, DoubleDashEndsTheOptions) {
    REQUIRE_ENGINE();
    writeFile("-dash.swf", twoFrameMovie());
    ToolResult r = runTool("swfinfo", {"--", "-dash.swf"}, workDir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("-dash.swf\n", 0), 0u) << r.out;
    r = runTool("swfrender", {"-o", "dash.png", "--", "-dash.swf"}, workDir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(workDir() + "/dash.png"));
    // After "--" an option is a file name too: two movie files.
    r = runTool("swfrender", {"--", "-dash.swf", "-o", "dash.png"}, workDir());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("one movie file at a time"), std::string::npos) << r.err;
}

TEST(ToolsEvents, MalformedScriptLineIsNamed) {
    std::string movieFile = writeFile("events.swf", twoFrameMovie());
    struct Case {
        const char *text;
        const char *where;
    } cases[] = {
        {"# a comment\n1 move 3 4\n2 click 3 4\n", ":3: "},
        {"0 move 1 1\n", ":1: "},         // ticks count from 1
        {"1 down 1\n", ":1: "},           // missing y
        {"1 up 1 2 3\n", ":1: "},         // trailing word
        {"\n   \n1 move x 2\n", ":3: "},  // not a number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string script = writeText("bad.events", c.text);
        for (const char *tool : {"swfinfo", "swfrender"}) {
            std::vector<std::string> args =
                std::string(tool) == "swfinfo"
                    ? std::vector<std::string>{"--timeline", "--events", script, movieFile}
                    : std::vector<std::string>{movieFile, "--time", "--events", script};
            ToolResult r = runTool(tool, args);
            EXPECT_EQ(r.status, 2) << tool;
            EXPECT_NE(r.err.find(script + c.where), std::string::npos) << tool << ": " << r.err;
        }
    }
}

TEST(ToolsInfo, UnreadableFilesAreNamedAndTheRestReported) {
    std::string missing = workDir() + "/no-such-movie.swf";
    // A compressed signature over bytes that do not inflate, and a file that is no movie.
    Bytes compressed = movie(MovieHeader{.signature = "CWS"}, {end()});
    std::string cws = writeFile("compressed.swf", compressed);
    std::string other = writeFile("other.swf", movie(MovieHeader{.signature = "XYZ"}, {end()}));
    std::string good = writeFile("good.swf", twoFrameMovie());
    ToolResult r = runTool("swfinfo", {"--json", missing, cws, other, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("swfinfo: " + missing + ": cannot open"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("swfinfo: " + cws + ": compressed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("swfinfo: " + other + ": not a movie"), std::string::npos) << r.err;
    REQUIRE_ENGINE();
    // Standard output is JSON only.
    EXPECT_EQ(countLines(r.out), 1u) << r.out;
    EXPECT_EQ(r.out.rfind("{\"file\":\"" + good + "\"", 0), 0u) << r.out;
}

TEST(ToolsInfo, JsonHoldsHeaderFactsAndControlCounts) {
    REQUIRE_ENGINE();
    std::string file = writeFile("json.swf", twoFrameMovie());
    ToolResult r = runTool("swfinfo", {"--json", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"file\":\"" + file +
                         "\",\"version\":4,\"frameRate\":12,\"frameCount\":2,\"width\":800,"
                         "\"height\":600,\"frames\":["
                         "{\"label\":\"intro\",\"place\":0,\"place2\":1,\"remove\":0,"
                         "\"removeAtDepth\":0,\"actions\":0,\"soundStart\":0,\"soundStopAll\":0,"
                         "\"background\":1},"
                         "{\"label\":\"\",\"place\":0,\"place2\":0,\"remove\":0,"
                         "\"removeAtDepth\":1,\"actions\":1,\"soundStart\":0,\"soundStopAll\":0,"
                         "\"background\":0}]}\n");
}

TEST(ToolsInfo, TextReportListsFactsAndFrames) {
    REQUIRE_ENGINE();
    std::string file = writeFile("text.swf", twoFrameMovie());
    ToolResult r = runTool("swfinfo", {file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, file +
                         "\n"
                         "  version     4\n"
                         "  frame size  800 x 600 twips (40 x 30 pixels)\n"
                         "  frame rate  12\n"
                         "  frame count 2\n"
                         "  frame 0 \"intro\": place2 1, background 1\n"
                         "  frame 1: removeAtDepth 1, actions 1\n");
}

TEST(ToolsInfo, EngineDiagnosticsStayOutOfJson) {
    REQUIRE_ENGINE();
    Bytes b = twoFrameMovie();
    b.resize(b.size() - 6);  // cut inside the DoAction tag
    std::string file = writeFile("cut.swf", b);
    ToolResult r = runTool("swfinfo", {"--json", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("File is shorter than expected"), std::string::npos) << r.err;
    EXPECT_EQ(countLines(r.out), 1u) << r.out;
    EXPECT_EQ(r.out.rfind("{\"file\":", 0), 0u) << r.out;
}

TEST(ToolsTimeline, JsonTicksShowFramesListsActionsAndUrls) {
    REQUIRE_ENGINE();
    // Three frames: place a shape and set the background; frame 1 asks for a URL; frame 2 stops.
    MovieHeader h;
    h.xmax = 800;
    h.ymax = 600;
    h.frames = 3;
    std::string file =
        writeFile("timeline.swf",
                  movie(h, {setBackgroundColor(0, 128, 255),
                            defineRectShape(1, 0, 0, 400, 400, 9, 9, 9), placeObject2(3, 1),
                            showFrame(), doAction(actionGetURL("http://example.com/", "_top")),
                            showFrame(), doAction(actionSimple(0x07)), showFrame(), end()}));
    ToolResult r = runTool("swfinfo", {"--timeline", "--json", file});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> ticks;
    for (std::string line; std::getline(lines, line);) ticks.push_back(line);
    // The movie stops on its last frame and nothing animates, so the third tick is the last.
    ASSERT_EQ(ticks.size(), 3u) << r.out;
    const char *display = "\"displayList\":[{\"depth\":3,\"id\":1,\"type\":\"Shape\"}]";
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(ticks[i]);
        std::string head = "{\"tick\":" + std::to_string(i + 1) + ",\"frame\":" + std::to_string(i);
        EXPECT_EQ(ticks[i].rfind(head, 0), 0u);
        EXPECT_NE(ticks[i].find(display), std::string::npos);
        EXPECT_NE(ticks[i].find("\"background\":[0,128,255]"), std::string::npos);
    }
    EXPECT_NE(ticks[0].find("\"actions\":[],\"urls\":[]"), std::string::npos);
    EXPECT_NE(ticks[1].find("\"actions\":[131],\"urls\":[[\"http://example.com/\",\"_top\"]]"),
              std::string::npos);
    EXPECT_NE(ticks[2].find("\"playing\":false,\"result\":0"), std::string::npos);
    EXPECT_NE(ticks[2].find("\"actions\":[7]"), std::string::npos);
}

// A frame that stops and jumps shows the target at once, and the target's actions run in the
// same tick: the tick reports the target frame and the codes of both frames.
TEST(ToolsTimeline, JumpWhileStoppedShowsTheTarget) {
    REQUIRE_ENGINE();
    MovieHeader h;
    h.frames = 3;
    Bytes stopAndJump = actionSimple(0x07);  // Stop, then GotoFrame 2
    Bytes jump = actionGotoFrame(2);
    stopAndJump.insert(stopAndJump.end(), jump.begin(), jump.end());
    std::string file = writeFile(
        "gotostop.swf", movie(h, {doAction(stopAndJump), showFrame(),                     // frame 0
                                  setBackgroundColor(1, 2, 3), showFrame(),               // frame 1
                                  doAction(actionGetURL("http://example.com/", "_top")),  // 2
                                  showFrame(), end()}));
    ToolResult r = runTool("swfinfo", {"--timeline", "--json", "--ticks", "2", file});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_NE(first.find("\"tick\":1,\"frame\":2,\"playing\":false"), std::string::npos) << first;
    EXPECT_NE(first.find("\"actions\":[7,129,131]"), std::string::npos) << first;
    EXPECT_NE(first.find("\"urls\":[[\"http://example.com/\",\"_top\"]]"), std::string::npos)
        << first;
    // Stopped with nothing left to run: the run ends there.
    EXPECT_EQ(second, "");
}

TEST(ToolsTimeline, TicksOptionBoundsTheRun) {
    REQUIRE_ENGINE();
    MovieHeader h;
    h.frames = 5;
    std::string file = writeFile("ticks.swf", movie(h, {showFrame(), showFrame(), showFrame(),
                                                        showFrame(), showFrame(), end()}));
    ToolResult r = runTool("swfinfo", {"--timeline", "--json", "--ticks", "2", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(countLines(r.out), 2u) << r.out;
    r = runTool("swfinfo", {"--timeline", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("tick 5: frame 4 (stopped), answer 0"), std::string::npos) << r.out;
}

TEST(ToolsTimeline, EventsAreDeliveredAfterTheirTick) {
    REQUIRE_ENGINE();
    MovieHeader h;
    h.xmax = 800;
    h.ymax = 600;
    h.frames = 1;
    std::string file = writeFile("clicks.swf", movie(h, {showFrame(), end()}));
    // A move, then a press at the same place (no extra move), then a release elsewhere (the
    // player moves the pointer there first).
    std::string script =
        writeText("clicks.events", "1 move 5 6\n# comment\n1 down 5 6\n3 up 9 9\n");
    ToolResult r = runTool("swfinfo", {"--timeline", "--json", "--events", script, file});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> ticks;
    for (std::string line; std::getline(lines, line);) ticks.push_back(line);
    // The one-frame movie stops at once, but the run goes on to the last scripted tick.
    ASSERT_EQ(ticks.size(), 3u) << r.out;
    EXPECT_NE(ticks[0].find("\"events\":[{\"type\":\"move\",\"message\":112,\"x\":5,\"y\":6,"
                            "\"result\":0},{\"type\":\"down\",\"message\":113,\"x\":5,\"y\":6,"
                            "\"result\":0}],\"buttons\":[]"),
              std::string::npos)
        << ticks[0];
    EXPECT_NE(ticks[1].find("\"events\":[]"), std::string::npos) << ticks[1];
    EXPECT_NE(ticks[2].find("\"events\":[{\"type\":\"move\",\"message\":112,\"x\":9,\"y\":9,"
                            "\"result\":0,\"synthesized\":true},{\"type\":\"up\",\"message\":114,"
                            "\"x\":9,\"y\":9,\"result\":0}]"),
              std::string::npos)
        << ticks[2];
}

TEST(ToolsRender, FramesComeOutAsPngAtTheAskedSize) {
    REQUIRE_ENGINE();
    std::string file = writeFile("render.swf", twoFrameMovie());
    struct Case {
        std::vector<std::string> extra;
        int width, height;
    } cases[] = {
        {{}, 40, 30},
        {{"--size", "20x10"}, 20, 10},
        {{"--scale", "0.5"}, 20, 15},
        {{"--depth", "8"}, 40, 30},
        {{"--depth", "16"}, 40, 30},
        {{"--depth", "24"}, 40, 30},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const std::string &a : c.extra) trace += a + " ";
        SCOPED_TRACE(trace);
        std::string out = workDir() + "/render.png";
        fs::remove(out);
        std::vector<std::string> args = {file, "-o", out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ToolResult r = runTool("swfrender", args);
        EXPECT_EQ(r.status, 0) << r.err;
        RgbImage image;
        ASSERT_TRUE(readPng(out, image));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
    // At 32 bits the red background shows exactly in a corner the rectangle does not cover.
    std::string out = workDir() + "/render32.png";
    ASSERT_EQ(runTool("swfrender", {file, "-o", out}).status, 0);
    RgbImage image;
    ASSERT_TRUE(readPng(out, image));
    EXPECT_EQ(image.rgb[0], 255);
    EXPECT_EQ(image.rgb[1], 0);
    EXPECT_EQ(image.rgb[2], 0);
}

TEST(ToolsRender, QualityLowIsTheExactPictureAndHighTheDefault) {
    REQUIRE_ENGINE();
    // A slanted triangle: its edges show whether they are smoothed.
    MovieHeader h;
    h.xmax = 800;
    h.ymax = 600;
    ShapeBuilder b(1);
    int fill = b.solidFill(0, 0, 255);
    b.moveTo(100, 100, 0, fill).lineTo(700, 200).lineTo(300, 500).lineTo(100, 100);
    std::string file = writeFile(
        "quality.swf", movie(h, {setBackgroundColor(255, 255, 255), b.define(1, 0, 800, 0, 600),
                                 placeObject2(1, 1), showFrame(), end()}));
    auto render = [&](std::vector<std::string> extra) {
        std::string out = workDir() + "/quality.png";
        fs::remove(out);
        std::vector<std::string> args = {file, "-o", out};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(runTool("swfrender", args).status, 0);
        RgbImage image;
        EXPECT_TRUE(readPng(out, image));
        return image;
    };
    const RgbImage byDefault = render({}), high = render({"--quality", "high"}),
                   low = render({"--quality", "low"});
    EXPECT_EQ(byDefault, high);
    EXPECT_NE(low, high);
    // The exact picture blends only along rows: its grey levels are fewer than the smoothed
    // picture's.
    auto levels = [](const RgbImage &image) {
        std::set<uint8_t> seen;
        for (size_t i = 0; i < image.rgb.size(); i += 3) seen.insert(image.rgb[i]);
        return seen.size();
    };
    EXPECT_GT(levels(high), levels(low));
    EXPECT_EQ(runTool("swfinfo", {"--timeline", "--quality", "low", file}).status, 0);
}

TEST(ToolsRender, SequencesGoIntoAFolder) {
    REQUIRE_ENGINE();
    std::string file = writeFile("sequence.swf", twoFrameMovie());
    std::string folder = workDir() + "/sequence";
    fs::remove_all(folder);
    ToolResult r = runTool("swfrender", {file, "--all", "-o", folder});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder + "/frame-00000.png"));
    EXPECT_TRUE(fs::exists(folder + "/frame-00001.png"));
    EXPECT_FALSE(fs::exists(folder + "/frame-00002.png"));
    fs::remove_all(folder);
    r = runTool("swfrender", {file, "--frames", "1-3", "-o", folder});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(folder + "/frame-00000.png"));
    for (const char *name : {"frame-00001.png", "frame-00002.png", "frame-00003.png"}) {
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    }
}

TEST(ToolsRender, TimeMeasuresWithoutWriting) {
    REQUIRE_ENGINE();
    std::string file = writeFile("time.swf", twoFrameMovie());
    ToolResult r = runTool("swfrender", {file, "--time", "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("render time per frame: min "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" median "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// Long runs report progress on stderr whether they write images or only measure, and the last
// progress line says the run is complete.
TEST(ToolsRender, LongSequencesReportProgressToTheEnd) {
    REQUIRE_ENGINE();
    std::string file = writeFile("progress.swf", twoFrameMovie());
    ToolResult r = runTool("swfrender", {file, "--time", "--frames", "0-59"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("swfrender: 50 of 60 frames rendered\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("swfrender: 60 of 60 frames rendered\n"), std::string::npos) << r.err;
    std::string folder = workDir() + "/progress-frames";
    r = runTool("swfrender", {file, "--frames", "0-59", "-o", folder});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("swfrender: 60 of 60 frames written\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(folder + "/frame-00059.png"));
}

TEST(ToolsRender, UnwritableOutputIsNamedOnce) {
    REQUIRE_ENGINE();
    std::string file = writeFile("unwritable.swf", twoFrameMovie());
    std::string out = workDir() + "/no-such-folder/frame.png";
    ToolResult r = runTool("swfrender", {file, "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(countLines(r.err), 1u) << r.err;
    size_t at = r.err.find(out);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(out, at + 1), std::string::npos) << r.err;
}

// A stage too large for a window is refused by name: the size the file declares, not the bounded
// size the tool tried.
TEST(ToolsRender, StageTooLargeForAWindowIsNamedAsDeclared) {
    REQUIRE_ENGINE();
    MovieHeader header;
    header.xmax = 40000 * 20;
    header.ymax = 30000 * 20;
    std::string file = writeFile("huge-stage.swf", movie(header, {showFrame(), end()}));
    std::string out = workDir() + "/huge-stage.png";
    fs::remove(out);
    struct Case {
        const char *tool;
        std::vector<std::string> args;
        const char *named;
    } cases[] = {
        {"swfrender", {file, "-o", out}, "40000x30000 pixels"},
        {"swfrender", {file, "-o", out, "--scale", "0.5"}, "40000x30000 pixels, scaled by 0.5"},
        {"swfinfo", {"--timeline", file}, "40000x30000 pixels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        ToolResult r = runTool(c.tool, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string(c.tool) + ": " + file +
                             ": cannot make a window for the stage the movie declares, " + c.named),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("16384"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST(ToolsRender, UnreadableAndNonMovieFilesFail) {
    std::string notMovie = writeText("not-a-movie.swf", "hello, this is text");
    std::string out = workDir() + "/never.png";
    ToolResult r = runTool("swfrender", {notMovie, "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("swfrender: " + notMovie + ": not a movie"), std::string::npos) << r.err;
    r = runTool("swfrender", {workDir() + "/absent.swf", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

// The demo writer says why a file cannot be written, and takes a name after "--".
TEST(ToolsDemo, WriteFailureSaysWhy) {
    std::string out = workDir() + "/no-such-folder/demo.swf";
    ToolResult r = runTool("swfdemo", {out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("swfdemo: cannot write " + out + ": ", 0), 0u) << r.err;
    EXPECT_GT(r.err.size(), ("swfdemo: cannot write " + out + ": \n").size()) << r.err;
    r = runTool("swfdemo", {"--", "-demo.swf"}, workDir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(workDir() + "/-demo.swf"));
}

TEST(ToolsDemo, DemoMovieIsReadable) {
    std::string file = workDir() + "/demo.swf";
    ToolResult r = runTool("swfdemo", {file});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(file));
    REQUIRE_ENGINE();
    r = runTool("swfinfo", {"--json", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"version\":4,\"frameRate\":12,\"frameCount\":24,\"width\":11000,"
                         "\"height\":8000"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"label\":\"start\""), std::string::npos);
    EXPECT_NE(r.out.find("\"label\":\"end\""), std::string::npos);
    // Every frame renders.
    std::string folder = workDir() + "/demo-frames";
    fs::remove_all(folder);
    r = runTool("swfrender", {file, "--all", "-o", folder});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder + "/frame-00023.png"));
}

TEST(ToolsTimeline, ButtonsReportTheirStateUnderScriptedClicks) {
    REQUIRE_ENGINE();
    // 40 x 30 pixels; a 20 x 20-pixel square (shape 1) as every state of DefineButton 2 at depth
    // 1, whose action on release asks for a URL. The movie stops on its only frame.
    MovieHeader h;
    h.xmax = 800;
    h.ymax = 600;
    Writer button;
    button.u16(2);                                         // button id
    button.u8(0x0F).u16(1).u16(1).matrixIdentity();        // up/over/down/hit: shape 1, layer 1
    button.u8(0);                                          // end of records
    button.bytes(actionGetURL("clicked", "_self")).u8(0);  // actions, end
    std::string file =
        writeFile("button.swf",
                  movie(h, {defineRectShape(1, 0, 0, 400, 400, 0, 160, 0),
                            tag(TagDefineButton, button), placeObject2(1, 2), showFrame(), end()}));
    std::string script = writeText("button.events",
                                   "1 move 10 10\n2 down 10 10\n3 up 10 10\n"
                                   "4 move 30 25\n");
    ToolResult r = runTool("swfinfo", {"--timeline", "--json", "--events", script, file});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> ticks;
    for (std::string line; std::getline(lines, line);) ticks.push_back(line);
    ASSERT_EQ(ticks.size(), 4u) << r.out;
    const char *states[] = {"overUp", "overDown", "overUp", "idle"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(ticks[i]);
        EXPECT_NE(ticks[i].find("\"buttons\":[{\"depth\":1,\"id\":2,\"state\":\"" +
                                std::string(states[i]) + "\"}]"),
                  std::string::npos);
    }
    EXPECT_NE(ticks[2].find("\"urls\":[[\"clicked\",\"_self\"]]"), std::string::npos) << ticks[2];
}

namespace {

// A WAV file as swfrender writes it: the header's facts and the interleaved samples.
struct Wav {
    bool ok = false;
    uint32_t rate = 0, channels = 0, bits = 0, dataBytes = 0, riffBytes = 0;
    std::vector<int16_t> samples;
    size_t frames() const { return samples.size() / 2; }
};

Wav readWav(const std::string &path) {
    std::string b = readText(path);
    Wav w;
    auto u16 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") ||
        b.compare(36, 4, "data") || u16(20) != 1)
        return w;
    w.riffBytes = u32(4);
    w.channels = u16(22);
    w.rate = u32(24);
    w.bits = u16(34);
    w.dataBytes = u32(40);
    for (size_t at = 44; at + 1 < b.size(); at += 2) w.samples.push_back(int16_t(u16(at)));
    w.ok = true;
    return w;
}

// The first frame from which the left channel is not silent, or -1.
int64_t firstSound(const Wav &w, size_t from = 0) {
    for (size_t k = from; k < w.frames(); ++k)
        if (w.samples[k * 2]) return static_cast<int64_t>(k);
    return -1;
}

}  // namespace

// The sound of tick k ends at k frame periods (12 frames per second: 83 ms, 3660.3 frames of
// 44100 Hz), so a sound started on frame 2 is heard from frame 7320 of the file.
TEST(ToolsRender, AudioLinesUpWithTheFrames) {
    REQUIRE_ENGINE();
    MovieHeader h;
    h.frames = 4;
    Writer tone;  // 440 Hz at 22050 Hz, 16-bit mono, half a second
    tone.u16(1).u8(0x0A).u32(11025);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 11025; ++i)
        tone.u16(uint16_t(int16_t(std::lround(10000 * std::sin(2 * pi * 440 * i / 22050.0)))));
    Writer click;  // 100 frames of a constant at 44100 Hz
    click.u16(2).u8(0x0E).u32(100);
    for (int i = 0; i < 100; ++i) click.u16(3000);
    Writer startTone, startClick;
    startTone.u16(1).u8(0);
    startClick.u16(2).u8(0);
    std::string file =
        writeFile("sound.swf", movie(h, {tag(TagDefineSound, tone), tag(TagDefineSound, click),
                                         tag(TagStartSound, startClick), showFrame(), showFrame(),
                                         tag(TagStartSound, startClick), showFrame(),
                                         tag(TagStartSound, startTone), showFrame(), end()}));
    std::string wavPath = workDir() + "/sound.wav";
    ToolResult r = runTool("swfrender", {file, "--all", "--audio", wavPath});
    ASSERT_EQ(r.status, 0) << r.err;
    Wav w = readWav(wavPath);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.channels, 2u);
    EXPECT_EQ(w.bits, 16u);
    // Four ticks of 83 ms: 4 * 83 * 44.1 = 14641.2 frames.
    ASSERT_EQ(w.frames(), 14641u);
    EXPECT_EQ(w.dataBytes, 14641u * 4);
    EXPECT_EQ(w.riffBytes, 14641u * 4 + 36);
    EXPECT_EQ(firstSound(w), 0);
    EXPECT_EQ(w.samples[99 * 2], 3000);
    EXPECT_EQ(firstSound(w, 100), 7320);    // frame 2: 2 * 83 * 44.1 = 7320.6
    EXPECT_EQ(firstSound(w, 7420), 10981);  // frame 3 (the tone starts at a zero crossing)
    // The tone: 1500 * 440 / 22050 turns in 1500 source frames, 3000 of the file.
    int crossings = 0;
    for (size_t k = 10981 + 1; k < 10981 + 3000; ++k)
        if (w.samples[(k - 1) * 2] < 0 && w.samples[k * 2] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 1500 * 440 / 22050.0, 1);

    // Frames 2 and 3 alone: the file starts with frame 2's tick.
    r = runTool("swfrender", {file, "--frames", "2-3", "--audio", wavPath});
    ASSERT_EQ(r.status, 0) << r.err;
    Wav part = readWav(wavPath);
    ASSERT_TRUE(part.ok);
    EXPECT_EQ(part.frames(), 14641u - 7320u);
    EXPECT_EQ(firstSound(part), 0);
    for (size_t k = 0; k < part.frames(); ++k)
        ASSERT_EQ(part.samples[k * 2], w.samples[(k + 7320) * 2]) << k;

    // Images and sound in one run (the sound of frame 1 only), and a WAV that cannot be written.
    r = runTool("swfrender",
                {file, "--frame", "1", "-o", workDir() + "/sound.png", "--audio", wavPath});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readWav(wavPath).frames(), 7320u - 3660u);
    r = runTool("swfrender", {file, "--audio", workDir() + "/no/such/folder/x.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("x.wav: cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(countLines(r.err), 1u) << r.err;
}

// Soundtracks of 120 frames, streamed in every coding, mono and stereo, on the main timeline and
// in a sprite: the WAV lasts 120 frame periods and holds the tone at its level.
TEST(ToolsRender, AudioPlaysSoundtracks) {
    REQUIRE_ENGINE();
    using namespace swfstream;
    struct Case {
        const char *name;
        uint8_t format;
        bool inSprite;
    } cases[] = {
        {"uncompressed 16-bit mono", 0x0A, false},
        {"uncompressed 8-bit stereo", 0x07, true},
        {"ADPCM mono", 0x1A, true},
        {"ADPCM stereo", 0x1F, false},
        {"MP3 mono", 0x2A, false},
        {"MP3 stereo", 0x2F, true},
    };
    const int frames = 120;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int channels = c.format & 1 ? 2 : 1;
        double rate = kRates[c.format >> 2 & 3];
        std::vector<int16_t> s = tone(441, 12000, rate, channels, frameStart(frames + 2, rate));
        Bytes mp3;
        if ((c.format >> 4) == 2) {
            mp3 = encodeMp3(s, static_cast<int>(rate), channels, "render");
            if (mp3.empty()) continue;  // no lame: the engine's tests say so
        }
        std::string file =
            writeFile("stream.swf",
                      streamMovie(c.format, streamBlocks(c.format, s, frames, mp3), c.inSprite));
        std::string wavPath = workDir() + "/stream.wav";
        // A sprite's soundtrack plays on as the one-frame main timeline waits.
        ToolResult r = runTool("swfrender", {file, "--frames", "0-119", "--audio", wavPath});
        ASSERT_EQ(r.status, 0) << r.err;
        Wav w = readWav(wavPath);
        ASSERT_TRUE(w.ok);
        // 120 ticks of 83 ms at 44.1 kHz.
        EXPECT_EQ(w.frames(), 120u * 83 * 441 / 10);
        int crossings = 0;
        double sum = 0;
        const size_t from = 4410, to = w.frames() - 4410;
        for (size_t k = from; k < to; ++k) {
            if (w.samples[(k - 1) * 2] < 0 && w.samples[k * 2] >= 0) ++crossings;
            sum += double(w.samples[k * 2]) * w.samples[k * 2];
        }
        EXPECT_NEAR(crossings, (to - from) * 441.0 / 44100, 2);
        EXPECT_NEAR(std::sqrt(sum / double(to - from)), 12000 / std::sqrt(2.0), 12000 * 0.05);
    }
}

namespace {

// The file as an uncompressed movie: a compressed one ("CWS", zlib after the 8-byte header) is
// inflated here, since the engine reads uncompressed movies only. Empty when it cannot be.
Bytes uncompressed(const Bytes &file) {
    if (file.size() < 8) return {};
    if (file[0] == 'F') return file;
    if (file[0] != 'C') return {};
    uLongf length = file[4] | file[5] << 8 | file[6] << 16 | uLongf(file[7]) << 24;
    if (length < 8 || length > (64u << 20)) return {};
    Bytes out(length);
    std::copy(file.begin(), file.begin() + 8, out.begin());
    out[0] = 'F';
    uLongf body = length - 8;
    if (uncompress(out.data() + 8, &body, file.data() + 8, uLong(file.size() - 8)) != Z_OK)
        return {};
    out.resize(8 + body);
    return out;
}

// The bodies of the tags of one code in a movie's main tag stream.
std::vector<Bytes> tagBodies(const Bytes &m, int code) {
    std::vector<Bytes> out;
    if (m.size() < 9) return out;
    size_t rectBytes = (5 + 4 * (m[8] >> 3) + 7) / 8;
    for (size_t p = 8 + rectBytes + 4; p + 2 <= m.size();) {
        uint32_t head = m[p] | m[p + 1] << 8;
        p += 2;
        uint32_t length = head & 63;
        if (length == 63) {
            if (p + 4 > m.size()) break;
            length = m[p] | m[p + 1] << 8 | m[p + 2] << 16 | uint32_t(m[p + 3]) << 24;
            p += 4;
        }
        if (length > m.size() - p) break;
        if (int(head >> 6) == code) out.emplace_back(m.begin() + p, m.begin() + p + length);
        if ((head >> 6) == 0) break;
        p += length;
    }
    return out;
}

}  // namespace

// A real movie's ADPCM sound, given the 44 kHz rate bits, comes out of the WAV sample for sample
// as the decoder gives it (on both channels, since it is mono).
TEST(ToolsRender, CorpusAdpcmSoundComesOutOfTheWavUnchanged) {
    REQUIRE_ENGINE();
    Corpus corpus;
    std::string why;
    if (!readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    int checked = 0;
    for (const CorpusEntry &e : corpus.entries) {
        if (e.field("sound_formats").find("snd1") == std::string::npos) continue;
        Bytes file;
        if (!e.readBytes(&file)) continue;
        for (Bytes body : tagBodies(uncompressed(file), 14)) {
            if (body.size() < 8 || (body[2] >> 4) != 1) continue;  // ADPCM only
            SCOPED_TRACE(e.name);
            uint32_t count = body[3] | body[4] << 8 | body[5] << 16 | uint32_t(body[6]) << 24;
            if (count == 0 || count > 44100 * 10) continue;
            int channels = (body[2] & 1) + 1;
            // What the decoder gives for the data.
            std::vector<int16_t> decoded(size_t{count} * channels);
            Adpcm decoder(body.data() + 7, body.data() + body.size(), body[2] & 1);
            decoder.decompress(reinterpret_cast<uint8_t *>(decoded.data()), int32_t(count));
            ASSERT_TRUE(std::any_of(decoded.begin(), decoded.end(), [](int16_t v) { return v; }));

            body[0] = 1;  // id 1
            body[1] = 0;
            body[2] |= 0x0C;  // 44 kHz
            Writer start;
            start.u16(1).u8(0);
            MovieHeader h;
            h.frames = 1;
            std::string path =
                writeFile("adpcm.swf", movie(h, {tag(TagDefineSound, body, true),
                                                 tag(TagStartSound, start), showFrame(), end()}));
            std::string wavPath = workDir() + "/adpcm.wav";
            // Enough 83 ms ticks to hold the sound and some silence after it.
            int32_t ticks = int32_t(count / 3660 + 2);
            ToolResult r = runTool("swfrender", {path, "--frames", "0-" + std::to_string(ticks - 1),
                                                 "--audio", wavPath});
            ASSERT_EQ(r.status, 0) << r.err;
            Wav w = readWav(wavPath);
            ASSERT_TRUE(w.ok);
            ASSERT_GT(w.frames(), count);
            for (size_t k = 0; k < count; ++k) {
                for (int c = 0; c < 2; ++c) {
                    ASSERT_EQ(w.samples[k * 2 + c], decoded[k * channels + (channels == 2 ? c : 0)])
                        << "frame " << k;
                }
            }
            for (size_t k = count; k < w.frames(); ++k) ASSERT_EQ(w.samples[k * 2], 0) << k;
            ++checked;
        }
    }
    if (checked == 0) GTEST_SKIP() << "no ADPCM sound in the corpus";
}

// The demo waits on its last frame (23, after tick 24) with two buttons: a click on the play
// button (around (410, 115) in pixels) rings its chime from the release on and plays the movie
// again from frame 0; a click on the link button (around (410, 215)) asks for its URL and stays.
// Pointing at a button without a click does neither.
TEST(ToolsDemo, DemoButtonsChimeReplayAndAskForTheURL) {
    REQUIRE_ENGINE();
    std::string file = workDir() + "/demo-buttons.swf";
    ASSERT_EQ(runTool("swfdemo", {file}).status, 0);
    struct Case {
        const char *name;
        const char *script;
        bool replays, chimes;
        const char *url;
    };
    const Case cases[] = {
        {"play", "25 move 410 115\n26 down 410 115\n27 up 410 115\n", true, true, nullptr},
        {"link", "25 move 410 215\n26 down 410 215\n27 up 410 215\n", false, false,
         "[\"https://example.org/\",\"_blank\"]"},
        {"hover", "25 move 410 115\n26 move 410 215\n27 move 500 380\n", false, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = writeText(std::string("demo-") + c.name + ".events", c.script);
        ToolResult r =
            runTool("swfinfo", {"--timeline", "--json", "--ticks", "29", "--events", script, file});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        std::vector<std::string> ticks;
        for (std::string line; std::getline(lines, line);) ticks.push_back(line);
        // A stopped movie's timeline ends with the last scripted event, after tick 27.
        ASSERT_EQ(ticks.size(), c.replays ? 29u : 27u) << r.out;
        EXPECT_NE(ticks[23].find("\"frame\":23,\"playing\":false"), std::string::npos) << ticks[23];
        EXPECT_NE(ticks[23].find("{\"depth\":5,\"id\":11,\"type\":\"Button\"},"
                                 "{\"depth\":6,\"id\":18,\"type\":\"Button\"}"),
                  std::string::npos)
            << ticks[23];
        // The release's line names the frame its jump shows, beside that frame's display list.
        const char *released =
            c.replays ? "\"frame\":0,\"playing\":true" : "\"frame\":23,\"playing\":false";
        EXPECT_NE(ticks[26].find(released), std::string::npos) << ticks[26];
        const char *last =
            c.replays ? "\"frame\":2,\"playing\":true" : "\"frame\":23,\"playing\":false";
        EXPECT_NE(ticks.back().find(last), std::string::npos) << ticks.back();
        for (size_t i = 0; i < ticks.size(); ++i) {
            bool asks = i == 26 && c.url;
            std::string urls = asks ? std::string("\"urls\":[") + c.url + "]" : "\"urls\":[]";
            EXPECT_NE(ticks[i].find(urls), std::string::npos) << ticks[i];
        }

        std::string wavPath = workDir() + "/demo-" + c.name + ".wav";
        r = runTool("swfrender",
                    {file, "--events", script, "--frames", "0-35", "--audio", wavPath});
        ASSERT_EQ(r.status, 0) << r.err;
        Wav w = readWav(wavPath);
        ASSERT_TRUE(w.ok);
        ASSERT_EQ(w.frames(), 131770u);  // 36 ticks of 83 ms
        int64_t first = firstSound(w);
        if (!c.chimes) {
            EXPECT_EQ(first, -1);
            continue;
        }
        // The release comes after tick 27, whose sound starts at 26 periods (95171.8 frames,
        // less what whole-millisecond ticks round away).
        EXPECT_NEAR(first, 95172, 30);
        // Half a second of two notes, loud enough to hear, then silence again.
        int peak = 0;
        for (size_t k = static_cast<size_t>(first); k < w.frames(); ++k)
            peak = std::max(peak, std::abs(int(w.samples[k * 2])));
        EXPECT_GT(peak, 6000);
        EXPECT_EQ(firstSound(w, static_cast<size_t>(first) + 22050 + 100), -1);
    }
}

// swfinfo --trace prints exactly what the movie's scripts trace, one line a call, and the same
// for the movie compressed; the engine's messages stay off standard output.
TEST(ToolsInfo, TracePrintsExactlyTheTracedLines) {
    Script first;
    first.push("hello").trace().push(1.0).push(2.0).op(0x47).trace();
    Script second;
    second.push("frame 2").trace();
    MovieHeader h;
    h.version = 6;
    h.frames = 2;
    // A placement of a character that is not there makes the engine say so.
    Bytes file = movie(h, {doAction(first.bytes()), placeObject2(1, 99), showFrame(),
                           doAction(second.bytes()), showFrame(), end()});
    std::string plain = writeFile("trace.swf", file);
    // The same movie compressed: CWS, the length of the whole, then the body deflated.
    Bytes compressed(file.begin(), file.begin() + 8);
    compressed[0] = 'C';
    uLongf size = compressBound(static_cast<uLong>(file.size() - 8));
    Bytes body(size);
    ASSERT_EQ(compress(body.data(), &size, file.data() + 8, static_cast<uLong>(file.size() - 8)),
              Z_OK);
    compressed.insert(compressed.end(), body.begin(), body.begin() + static_cast<long>(size));
    std::string cws = writeFile("trace-compressed.swf", compressed);
    for (const std::string &path : {plain, cws}) {
        ToolResult r = runTool("swfinfo", {"--trace", "--ticks", "3", path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "hello\n3\nframe 2\n") << path;
        EXPECT_NE(r.err.find("PlaceObject"), std::string::npos) << r.err;
    }
    ToolResult bad = runTool("swfinfo", {"--trace", "--json", plain});
    EXPECT_EQ(bad.status, 2);
}

// A movie that sets no background is shown on white unless --background chooses a colour; the
// engine's own black is --background 000000.
TEST(ToolsPresentation, BackgroundDefaultsToWhiteAndCanBeChosen) {
    REQUIRE_ENGINE();
    MovieHeader h;
    h.xmax = 200;
    h.ymax = 200;
    std::string file = writeFile("nobackground.swf", movie(h, {showFrame(), end()}));
    struct Case {
        std::vector<std::string> extra;
        uint8_t red, green, blue;
    } cases[] = {
        {{}, 255, 255, 255},
        {{"--background", "000000"}, 0, 0, 0},
        {{"--background", "336699"}, 0x33, 0x66, 0x99},
        {{"--background", "aBcDeF", "--quality", "low"}, 0xAB, 0xCD, 0xEF},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const std::string &a : c.extra) trace += a + " ";
        SCOPED_TRACE(trace);
        std::string out = workDir() + "/nobackground.png";
        fs::remove(out);
        std::vector<std::string> args = {file, "-o", out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ToolResult r = runTool("swfrender", args);
        ASSERT_EQ(r.status, 0) << r.err;
        RgbImage image;
        ASSERT_TRUE(readPng(out, image));
        ASSERT_EQ(image.rgb.size(), size_t{10} * 10 * 3);
        for (size_t i = 0; i < image.rgb.size(); i += 3) {
            ASSERT_EQ(image.rgb[i], c.red) << "pixel " << i / 3;
            ASSERT_EQ(image.rgb[i + 1], c.green) << "pixel " << i / 3;
            ASSERT_EQ(image.rgb[i + 2], c.blue) << "pixel " << i / 3;
        }
        std::vector<std::string> info = {"--timeline", "--json", "--ticks", "1"};
        info.insert(info.end(), c.extra.begin(), c.extra.end());
        info.push_back(file);
        r = runTool("swfinfo", info);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string expected = "\"background\":[" + std::to_string(c.red) + "," +
                               std::to_string(c.green) + "," + std::to_string(c.blue) + "]";
        EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    }
}

// A movie stops on its last frame unless --loop is given; with it, it starts again at frame 0.
TEST(ToolsPresentation, LoopStartsAgainAfterTheLastFrame) {
    REQUIRE_ENGINE();
    MovieHeader h;
    h.frames = 2;
    std::string file = writeFile(
        "loop.swf", movie(h, {setBackgroundColor(1, 2, 3), showFrame(), showFrame(), end()}));
    auto frames = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--timeline", "--json", "--ticks", "4"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file);
        ToolResult r = runTool("swfinfo", args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string shown;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            size_t at = line.find("\"frame\":");
            if (at != std::string::npos) shown += line.substr(at + 8, 1);
        }
        return shown;
    };
    // Without --loop the report ends where the movie stops, on its last frame.
    EXPECT_EQ(frames({}), "01");
    EXPECT_EQ(frames({"--loop"}), "0101");
}
