// The trace file: one whole message per call, from any thread, switched and placed by the host.
#include "debuglog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder the trace goes to while the object lives.
struct TraceDir {
    fs::path dir;
    explicit TraceDir(const char *name) {
        dir = fs::temp_directory_path() /
              (std::string(name) + "-" + std::to_string(static_cast<long>(getpid())));
        fs::remove_all(dir);
        fs::create_directories(dir);
        setenv("SWF_PLAYER_TRACE", "on", 1);
        setenv("SWF_PLAYER_TRACE_DIR", dir.c_str(), 1);
    }
    ~TraceDir() {
        unsetenv("SWF_PLAYER_TRACE_DIR");
        setenv("SWF_PLAYER_TRACE", "off", 1);
        fs::remove_all(dir);
    }
    std::string read(const char *file = "player.txt") const {
        std::ifstream in(dir / file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

// The two-part lines and the line left open, as the shell writes them.
TEST(DebugLog, FormatsAndContinuesLines) {
    TraceDir t("swf-trace-format");
    debugLog(kPlayerLog, "filesize %d\n", 16484);
    debugLog(kPlayerLog, "SetWindowPos (%d", -3);
    debugLog(kPlayerLog, ",%d)\n", 7);
    debugLog(kPlayerLog, "SET TINFO %08X\n", 0xBEEFu);
    debugLog(kPlayerLog, "Setup Blitter %d Rects", 3);
    debugLog(kPlayerLog, "SetupBlitter %s", "\n");
    debugLog("graph.txt", "getAlpha(%f)\n", 0.5);
    EXPECT_EQ(t.read(),
              "filesize 16484\nSetWindowPos (-3,7)\nSET TINFO 0000BEEF\n"
              "Setup Blitter 3 RectsSetupBlitter \n");
    EXPECT_EQ(t.read("graph.txt"), "getAlpha(0.500000)\n");
}

// Two threads logging at once: every line arrives whole.
TEST(DebugLog, TwoThreadsNeverTearALine) {
    TraceDir t("swf-trace-threads");
    const int perThread = 2000;
    const std::string longTail(300, 'x');
    auto writer = [&](const char *who) {
        for (int i = 0; i < perThread; ++i)
            debugLog(kPlayerLog, "%s %d %s\n", who, i, longTail.c_str());
    };
    std::thread a(writer, "window"), b(writer, "player");
    a.join();
    b.join();
    std::istringstream lines(t.read());
    std::map<std::string, int> next;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        std::istringstream fields(line);
        std::string who, tail;
        int i = -1;
        fields >> who >> i >> tail;
        ASSERT_TRUE(who == "window" || who == "player") << line;
        ASSERT_EQ(i, next[who]++) << line;
        ASSERT_EQ(tail, longTail) << line;
    }
    EXPECT_EQ(count, 2 * perThread);
}

// Off, a folder that is missing, a file deleted in between: only the messages that could not be
// written are lost.
TEST(DebugLog, LosesOnlyWhatCannotBeWritten) {
    TraceDir t("swf-trace-switch");
    debugLog(kPlayerLog, "one\n");
    setenv("SWF_PLAYER_TRACE", "off", 1);
    debugLog(kPlayerLog, "hidden\n");
    setenv("SWF_PLAYER_TRACE", "0", 1);
    debugLog(kPlayerLog, "hidden\n");
    setenv("SWF_PLAYER_TRACE", "on", 1);
    debugLog(kPlayerLog, "two\n");
    EXPECT_EQ(t.read(), "one\ntwo\n");

    fs::remove(t.dir / "player.txt");
    debugLog(kPlayerLog, "three\n");
    EXPECT_EQ(t.read(), "three\n");

    std::string missing = (t.dir / "not-there").string();
    setenv("SWF_PLAYER_TRACE_DIR", missing.c_str(), 1);
    debugLog(kPlayerLog, "lost\n");
    EXPECT_FALSE(fs::exists(missing));
    setenv("SWF_PLAYER_TRACE_DIR", t.dir.c_str(), 1);
    debugLog(kPlayerLog, "four\n");
    EXPECT_EQ(t.read(), "three\nfour\n");
}

// With a bound, the file is rolled over to FILE.1 before it would grow past it: the two files
// together stay within twice the bound however long the trace runs, and the newest messages are
// in the current one. Without a bound (or with a bad one) it only grows.
TEST(DebugLog, RollsOverAtTheBound) {
    TraceDir t("swf-trace-roll");
    setenv("SWF_PLAYER_TRACE_MAX", "1000", 1);
    for (int i = 0; i < 500; ++i) debugLog(kPlayerLog, "Write %d\n", 16384 + i);
    std::string now = t.read(), old = t.read("player.txt.1");
    EXPECT_LE(now.size(), 1000u);
    EXPECT_LE(old.size(), 1000u);
    EXPECT_GT(old.size(), 900u);
    EXPECT_EQ(now.substr(now.size() - 12), "Write 16883\n");
    EXPECT_FALSE(fs::exists(t.dir / "player.txt.2"));
    for (const char *unbounded : {"0", "lots", ""}) {
        setenv("SWF_PLAYER_TRACE_MAX", unbounded, 1);
        fs::remove(t.dir / "player.txt");
        for (int i = 0; i < 200; ++i) debugLog(kPlayerLog, "Write %d\n", 16384 + i);
        EXPECT_EQ(t.read().size(), 200u * 12) << unbounded;
    }
    unsetenv("SWF_PLAYER_TRACE_MAX");
}
