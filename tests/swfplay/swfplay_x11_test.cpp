// swfplay on a real X display: an X server of the test's own (Xvfb, on a free display number),
// the real plug-in, input from a real input tool (xdotool) and screenshots by xwd. Skipped when
// Xvfb, the tools or the plug-in are not there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pngio.h"
#include "swfwriter.h"

using namespace swftest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

extern char **environ;

bool sendWindowClose(const char *display, unsigned long window);

namespace {

const std::string kSwfplay = SWFPLAY_BIN;
const std::string kToolsDir = SWF_TOOLS_DIR;

std::string readText(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool onPath(const std::string &tool) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string d;
    while (std::getline(dirs, d, ':')) {
        if (!d.empty() && access((fs::path(d) / tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A child process with its standard output and error in files.
class Process {
  public:
    Process(const std::vector<std::string> &args, const std::vector<std::string> &env,
            const fs::path &out, const fs::path &err, int extraFd = -1) {
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char **e = environ; *e; ++e) {
            std::string s = *e;
            bool replaced = false;
            for (const std::string &mine : env) {
                if (s.substr(0, s.find('=') + 1) == mine.substr(0, mine.find('=') + 1)) {
                    replaced = true;
                }
            }
            if (!replaced) envStrings.push_back(s);
        }
        for (const std::string &mine : env) {
            if (mine.back() != '=') envStrings.push_back(mine);  // "NAME=" removes NAME
        }
        std::vector<char *> envp;
        for (std::string &s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (running()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool started() const { return pid > 0; }
    bool running() {
        if (pid <= 0 || done) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            done = true;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }
    // The exit status, or nothing when it is still running after the time.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        return exitStatus;
    }
    pid_t id() const { return pid; }

  private:
    pid_t pid = -1;
    bool done = false;
    int exitStatus = -1;
};

// One X server for the whole suite.
struct XServer {
    std::unique_ptr<Process> process;
    std::string display;
    fs::path dir;
};
XServer *gServer = nullptr;
std::string gSkip;

class SwfplayOnX : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        for (const char *tool : {"Xvfb", "xdotool", "xwd"}) {
            if (!onPath(tool)) {
                gSkip = std::string(tool) + " is not installed";
                return;
            }
        }
        if (!fs::exists(fs::path(kSwfplay).parent_path() / "libnpswf.so")) {
            gSkip = "the plug-in libnpswf.so is not built";
            return;
        }
        char pattern[] = "/tmp/swfplay-x11-XXXXXX";
        if (!mkdtemp(pattern)) {
            gSkip = "no temporary folder";
            return;
        }
        auto *server = new XServer;
        server->dir = pattern;
        // -displayfd: the server picks a free display number and writes it to the pipe.
        int fds[2];
        if (pipe(fds) != 0) return;
        server->process = std::make_unique<Process>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp"},
            std::vector<std::string>{}, server->dir / "xvfb.out", server->dir / "xvfb.err", fds[1]);
        close(fds[1]);
        std::string number;
        char c = 0;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            ssize_t n = read(fds[0], &c, 1);
            if (n == 1 && c == '\n') break;
            if (n == 1) number += c;
            if (n == 0) break;
            if (n < 0) std::this_thread::sleep_for(20ms);
        }
        close(fds[0]);
        if (number.empty() || !server->process->running()) {
            gSkip = "Xvfb did not start: " + readText(server->dir / "xvfb.err");
            delete server;
            return;
        }
        server->display = ":" + number;
        gServer = server;
    }
    static void TearDownTestSuite() {
        if (!gServer) return;
        kill(gServer->process->id(), SIGTERM);
        gServer->process->wait(5s);
        // A failure leaves its pictures and logs there.
        if (::testing::UnitTest::GetInstance()->failed_test_count() == 0) {
            fs::remove_all(gServer->dir);
        }
        delete gServer;
        gServer = nullptr;
    }

  protected:
    void SetUp() override {
        if (!gServer) GTEST_SKIP() << gSkip;
        dir = gServer->dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
        traceDir = dir / "trace";
    }

    std::vector<std::string> env() const {
        // In a sanitizer build the X libraries SDL loads for the display keep memory to the end
        // and are unloaded before the leak check, which then cannot tell whose it is. The same
        // browser code is leak-checked with the same plug-in in swfplay_browser_tests.
        std::vector<std::string> e{"DISPLAY=" + gServer->display, "SDL_VIDEODRIVER=x11",
                                   "SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=detect_leaks=0"};
        for (const std::string &extra : extraEnv) {
            std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(e, [&](const std::string &v) { return v.rfind(name, 0) == 0; });
            e.push_back(extra);
        }
        return e;
    }
    // More of swfplay's environment for one test.
    std::vector<std::string> extraEnv;

    // Runs a tool to its end; its exit status.
    int runTool(const std::vector<std::string> &args, std::string *out = nullptr) {
        Process p(args, env(), dir / "tool.out", dir / "tool.err");
        std::optional<int> status = p.wait(30s);
        if (out) *out = readText(dir / "tool.out");
        return status.value_or(-1);
    }

    std::unique_ptr<Process> startSwfplay(const std::vector<std::string> &files) {
        std::vector<std::string> args{kSwfplay, "--trace-dir", traceDir.string()};
        args.insert(args.end(), files.begin(), files.end());
        return std::make_unique<Process>(args, env(), dir / "swfplay.out", dir / "swfplay.err");
    }

    // The X window whose name is title, once it is mapped.
    std::string findWindow(const std::string &title) {
        auto end = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < end) {
            std::string out;
            if (runTool({"xdotool", "search", "--onlyvisible", "--name", title}, &out) == 0 &&
                !out.empty()) {
                return out.substr(0, out.find('\n'));
            }
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    // What the window shows, read by xwd (a ZPixmap of 24 or 32 bits per pixel).
    bool screenshot(const std::string &window, RgbImage &image) {
        fs::path file = dir / "shot.xwd";
        if (runTool({"xwd", "-silent", "-id", window, "-out", file.string()}) != 0) return false;
        std::string d = readText(file);
        auto u32 = [&](size_t field) {
            const auto *p = reinterpret_cast<const uint8_t *>(d.data()) + field * 4;
            return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        };
        if (d.size() < 100) return false;
        const uint32_t headerSize = u32(0), format = u32(2), width = u32(4), height = u32(5);
        const uint32_t byteOrder = u32(7), bpp = u32(11), rowBytes = u32(12);
        const uint32_t redMask = u32(14), greenMask = u32(15), blueMask = u32(16);
        const uint32_t colours = u32(19);
        if (format != 2 || (bpp != 32 && bpp != 24)) return false;
        size_t pixels = headerSize + size_t{colours} * 12;
        if (d.size() < pixels + size_t{rowBytes} * height) return false;
        auto channel = [](uint32_t v, uint32_t mask) {
            if (!mask) return uint8_t{0};
            int shift = __builtin_ctz(mask);
            return static_cast<uint8_t>((v & mask) >> shift);
        };
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.rgb.assign(size_t{width} * height * 3, 0);
        const auto *base = reinterpret_cast<const uint8_t *>(d.data()) + pixels;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t *p = base + size_t{y} * rowBytes + size_t{x} * (bpp / 8);
                uint32_t v = 0;
                for (uint32_t b = 0; b < bpp / 8; ++b) {
                    v |= byteOrder == 0 ? uint32_t{p[b]} << (8 * b)
                                        : uint32_t{p[b]} << (8 * (bpp / 8 - 1 - b));
                }
                uint8_t *o = &image.rgb[(size_t{y} * width + x) * 3];
                o[0] = channel(v, redMask);
                o[1] = channel(v, greenMask);
                o[2] = channel(v, blueMask);
            }
        }
        return true;
    }

    // Waits until the window shows exactly `want`; writes the last picture on failure.
    ::testing::AssertionResult showsEventually(const std::string &window, const RgbImage &want,
                                               const std::string &name) {
        RgbImage shot;
        auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            if (screenshot(window, shot) && shot == want) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(100ms);
        }
        std::string path = (dir / (name + "-actual.png")).string();
        if (shot.width > 0) writePng(path, shot);
        size_t differing = 0;
        if (shot.width == want.width && shot.height == want.height) {
            for (size_t i = 0; i < want.rgb.size(); i += 3) {
                differing += std::memcmp(&shot.rgb[i], &want.rgb[i], 3) != 0;
            }
        }
        return ::testing::AssertionFailure()
               << "window shows " << shot.width << " x " << shot.height << " (" << differing
               << " pixels differ), expected " << want.width << " x " << want.height
               << "; picture in " << path;
    }

    // Asks the window to close as a window manager would (WM_DELETE_WINDOW).
    bool closeWindow(const std::string &window) {
        return sendWindowClose(gServer->display.c_str(), std::stoul(window));
    }

    std::string trace() const { return readText(traceDir / "player.txt"); }

    std::string write(const std::string &name, const Bytes &bytes) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

    // Every instance destroyed and the library shut down, in that order.
    void expectCompleteTrace(size_t instances) {
        std::string t = trace();
        EXPECT_EQ(count(t, "initialize\n"), 1u) << t;
        EXPECT_EQ(count(t, "New\n"), instances) << t;
        EXPECT_EQ(count(t, "destroy out\n"), instances) << t;
        EXPECT_EQ(count(t, "shutdown\n"), 1u) << t;
        ASSERT_GE(t.size(), 9u);
        EXPECT_EQ(t.substr(t.size() - 9), "shutdown\n") << t;
    }

    fs::path dir, traceDir;
};

TEST_F(SwfplayOnX, DemoMovieShowsWhatSwfrenderRenders) {
    std::string movie = (dir / "demo.swf").string();
    ASSERT_EQ(runTool({kToolsDir + "/swfdemo", movie}), 0);
    // The demo stops on its last frame, 23: the window keeps showing it.
    std::string expected = (dir / "expected.png").string();
    ASSERT_EQ(runTool({kToolsDir + "/swfrender", movie, "--frame", "23", "-o", expected}), 0);
    RgbImage want;
    ASSERT_TRUE(readPng(expected, want));

    auto player = startSwfplay({movie});
    std::string window = findWindow("swfplay: demo.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    EXPECT_TRUE(showsEventually(window, want, "demo"));

    // A click on its link button asks for the demo's URL; with the pointer gone, the last frame
    // shows as before.
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "410", "215"}), 0);
    ASSERT_EQ(runTool({"xdotool", "mousedown", "1"}), 0);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(runTool({"xdotool", "mouseup", "1"}), 0);
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "520", "380"}), 0);
    EXPECT_TRUE(showsEventually(window, want, "demo-after-link"));

    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    EXPECT_EQ(readText(dir / "swfplay.out"), "url https://example.org/ target _blank\n");
    expectCompleteTrace(1);
}

// A 200 x 100 movie stopped on frame 0 with a red button at (40, 20)-(120, 80); releasing it
// asks for a URL and goes to frame 1, which adds a green square in the top-left corner.
Bytes buttonMovie() {
    Writer button;
    button.u16(3);                                          // button id
    button.u8(0x01 | 0x08).u16(1).u16(1).matrixIdentity();  // up and hit area: the red shape
    button.u8(0x02 | 0x04).u16(1).u16(1).matrixIdentity();  // over and down: the same
    button.u8(0);                                           // end of records
    button.bytes(actionGetURL("http://example.invalid/clicked", "_blank"));
    button.bytes(actionGotoFrame(1));
    button.u8(0);  // end of actions
    MovieHeader header;
    header.xmax = 200 * 20;
    header.ymax = 100 * 20;
    header.frames = 2;
    return movie(
        header,
        {setBackgroundColor(255, 255, 255), defineRectShape(1, 800, 400, 2400, 1600, 255, 0, 0),
         defineRectShape(2, 0, 0, 600, 600, 0, 255, 0), tag(TagDefineButton, button),
         placeObject2(1, 3), doAction(actionSimple(0x07)), showFrame(), placeObject2(2, 2),
         doAction(actionSimple(0x07)), showFrame(), end()});
}

TEST_F(SwfplayOnX, ClickOnAButtonReachesTheMovie) {
    std::string movie = write("button.swf", buttonMovie());
    std::string frame0 = (dir / "frame0.png").string(), frame1 = (dir / "frame1.png").string();
    ASSERT_EQ(runTool({kToolsDir + "/swfrender", movie, "--frame", "0", "-o", frame0}), 0);
    ASSERT_EQ(runTool({kToolsDir + "/swfrender", movie, "--frame", "1", "-o", frame1, "--events",
                       write("click.txt",
                             Bytes{'1',  ' ', 'd', 'o', 'w', 'n', ' ', '8', '0', ' ', '5', '0',
                                   '\n', '1', ' ', 'u', 'p', ' ', '8', '0', ' ', '5', '0', '\n'})}),
              0);
    RgbImage before, after;
    ASSERT_TRUE(readPng(frame0, before));
    ASSERT_TRUE(readPng(frame1, after));
    ASSERT_NE(before, after);

    auto player = startSwfplay({movie});
    std::string window = findWindow("swfplay: button.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    ASSERT_TRUE(showsEventually(window, before, "before-click"));
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "80", "50"}), 0);
    // Pressed and released a tenth of a second apart, as a hand clicks: the plug-in hands one
    // request at a time to the movie's thread and drops one that comes while it is busy.
    ASSERT_EQ(runTool({"xdotool", "mousedown", "1"}), 0);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(runTool({"xdotool", "mouseup", "1"}), 0);
    EXPECT_TRUE(showsEventually(window, after, "after-click"));

    // "q" quits: the movie's thread ends and swfplay closes everything.
    ASSERT_EQ(runTool({"xdotool", "key", "q"}), 0);
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    EXPECT_EQ(readText(dir / "swfplay.out"), "url http://example.invalid/clicked target _blank\n");
    expectCompleteTrace(1);
}

// 240 frames at 24 per second of a square moving one pixel a frame.
Bytes movingMovie() {
    MovieHeader header;
    header.xmax = 300 * 20;
    header.ymax = 60 * 20;
    header.frames = 240;
    header.rate = 24 << 8;
    std::vector<Bytes> tags{setBackgroundColor(255, 255, 255),
                            defineRectShape(1, 0, 0, 400, 400, 0, 0, 200), placeObject2(1, 1),
                            showFrame()};
    for (int f = 1; f < 240; ++f) {
        tags.push_back(placeObject2(1, -1, f * 20, 200, true));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

TEST_F(SwfplayOnX, PauseKeyStopsThePicture) {
    std::string movie = write("moving.swf", movingMovie());
    auto player = startSwfplay({movie});
    std::string window = findWindow("swfplay: moving.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    RgbImage a, b;
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(screenshot(window, a));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(screenshot(window, b));
    ASSERT_NE(a, b) << "the movie does not play";

    // Keys go to the window under the pointer (there is no window manager to give focus).
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "150", "30"}), 0);
    ASSERT_EQ(runTool({"xdotool", "key", "p"}), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(screenshot(window, a));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(screenshot(window, b));
    EXPECT_EQ(a, b) << "the picture still moves after p";
    EXPECT_NE(trace().find(">PAUSE = 5\n"), std::string::npos) << trace();

    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    expectCompleteTrace(1);
}

TEST_F(SwfplayOnX, PageMoviesGetAnInstanceEach) {
    std::string a = write("a.swf", buttonMovie());
    std::string b = write("b.swf", movingMovie());
    std::string page = (dir / "page.html").string();
    std::ofstream(page) << "<html><body><embed src=\"a.swf\" width=200 height=100>"
                           "<object><param name=movie value=\"b.swf\"></object></body></html>";
    auto player = startSwfplay({page});
    std::string window = findWindow("swfplay: page.html");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    RgbImage shot;
    // Both movies side by side with margins: 8 + 200 + 8 + 300 + 8 by 8 + 100 + 8.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end && count(trace(), "streamDestroy") < 2) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(screenshot(window, shot));
    EXPECT_EQ(shot.width, 524);
    EXPECT_EQ(shot.height, 116);
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    expectCompleteTrace(2);
}

// 100 x 100 pixels, 10 frames a second, 20 frames, each asking for "frame:N"; frame 0 starts eight
// seconds of a constant level (44 kHz 16-bit mono), which goes on after the movie's end.
Bytes soundMovie() {
    MovieHeader header;
    header.xmax = header.ymax = 100 * 20;
    header.frames = 20;
    header.rate = 10 << 8;
    Writer sound;
    sound.u16(1).u8(0x0E).u32(8 * 44100);
    for (int i = 0; i < 8 * 44100; ++i) sound.u16(2000);
    Writer start;
    start.u16(1).u8(0);
    std::vector<Bytes> tags{setBackgroundColor(255, 255, 255), tag(TagDefineSound, sound, true),
                            tag(TagStartSound, start)};
    for (int f = 0; f < 20; ++f) {
        tags.push_back(doAction(actionGetURL("frame:" + std::to_string(f), "")));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

// The movie's sound reaches the process's audio device (SDL's disk driver, which writes what it
// plays to a file in real time), the movie plays to its end with no underrun reported, and "m"
// in its window mutes the sound and unmutes it again.
TEST_F(SwfplayOnX, SoundIsHeardAndTheMKeyMutesIt) {
    std::string movie = write("sound.swf", soundMovie());
    fs::path audio = dir / "audio.raw";
    extraEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string()};
    auto player = startSwfplay({movie});
    std::string window = findWindow("swfplay: sound.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    // 16-bit stereo frames the device has played, and the left channel of frame k.
    auto played = [&](std::vector<int16_t> &s) {
        std::string b = readText(audio);
        s.assign(b.size() / 2, 0);
        if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
        return s.size() / 2;
    };
    // Waits until the device has played `more` frames past `from`; the frames then.
    auto waitPlayed = [&](size_t from, size_t more, std::vector<int16_t> &s) {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (played(s) < from + more && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        return s.size() / 2 >= from + more;
    };
    // The level of frames [from, to): the one value they all have, or -1.
    auto level = [](const std::vector<int16_t> &s, size_t from, size_t to) {
        int v = s[from * 2];
        for (size_t k = from; k < to; ++k)
            if (s[k * 2] != v || s[k * 2 + 1] != v) return -1;
        return v;
    };
    std::vector<int16_t> s;
    auto heard = std::chrono::steady_clock::now() + 10s;
    size_t first = 0;
    while (std::chrono::steady_clock::now() < heard) {
        played(s);
        for (first = 0; first < s.size() / 2 && s[first * 2] != 2000; ++first) {
        }
        if (first < s.size() / 2) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_LT(first, s.size() / 2) << "the sound is not heard; " << readText(dir / "swfplay.err");

    // Muted: after what the device had taken already, a quarter of a second of silence.
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "50", "50"}), 0);
    ASSERT_EQ(runTool({"xdotool", "key", "m"}), 0);
    size_t pressed = played(s);
    ASSERT_TRUE(waitPlayed(pressed, 44100 / 2, s));
    EXPECT_EQ(level(s, pressed + 44100 / 4, pressed + 44100 / 2), 0);
    ASSERT_EQ(runTool({"xdotool", "key", "m"}), 0);
    pressed = played(s);
    ASSERT_TRUE(waitPlayed(pressed, 44100 / 2, s));
    EXPECT_EQ(level(s, pressed + 44100 / 4, pressed + 44100 / 2), 2000);

    // To the movie's end, then closed: no underrun reported.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (readText(dir / "swfplay.out").find("url frame:19 ") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(readText(dir / "swfplay.out").find("url frame:19 "), std::string::npos);
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    EXPECT_EQ(readText(dir / "swfplay.err").find("underrun"), std::string::npos)
        << readText(dir / "swfplay.err");
    expectCompleteTrace(1);
}

// With --mute nothing is heard, and a machine without an audio device plays silently with one
// line saying so.
TEST_F(SwfplayOnX, MuteAndNoAudioDevice) {
    std::string movie = write("quiet.swf", soundMovie());
    fs::path audio = dir / "audio.raw";
    extraEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string()};
    std::vector<std::string> args{kSwfplay, "--trace-dir", traceDir.string(), "--mute", movie};
    auto player = std::make_unique<Process>(args, env(), dir / "swfplay.out", dir / "swfplay.err");
    std::string window = findWindow("swfplay: quiet.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    auto end = std::chrono::steady_clock::now() + 10s;
    while (readText(dir / "swfplay.out").find("url frame:19 ") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    std::string b = readText(audio);
    EXPECT_GT(b.size(), 44100u * 4 / 2);  // the device played, two seconds of it
    EXPECT_EQ(b.find_first_not_of('\0'), std::string::npos) << "sound heard despite --mute";

    extraEnv = {"SDL_AUDIODRIVER=no-such-driver"};
    player = startSwfplay({movie});
    window = findWindow("swfplay: quiet.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    end = std::chrono::steady_clock::now() + 10s;
    while (readText(dir / "swfplay.out").find("url frame:5 ") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(readText(dir / "swfplay.out").find("url frame:5 "), std::string::npos);
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    std::string err = readText(dir / "swfplay.err");
    EXPECT_EQ(count(err, "no audio device"), 1u) << err;
    EXPECT_EQ(count(err, "\n"), 1u) << err;
}

// Four frames at 20 a second asking for "frame:N", 100 x 60 pixels, a red square at the top left
// and, with `background`, a blue stage.
Bytes fourFrames(bool background) {
    MovieHeader header;
    header.xmax = 100 * 20;
    header.ymax = 60 * 20;
    header.frames = 4;
    header.rate = 20 << 8;
    std::vector<Bytes> tags;
    if (background) tags.push_back(setBackgroundColor(0, 0, 255));
    tags.push_back(defineRectShape(1, 0, 0, 400, 400, 255, 0, 0));
    tags.push_back(placeObject2(1, 1));
    for (int f = 0; f < 4; ++f) {
        tags.push_back(doAction(actionGetURL("frame:" + std::to_string(f), "")));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

// What a desktop player's user expects of a movie given directly: it loops (not with
// --no-loop), shows on white where it sets no colour of its own, and the title tells the frame
// and whether the movie is paused.
TEST_F(SwfplayOnX, MoviesLoopOnWhiteAndTheTitleTellsTheFrame) {
    std::string plain = write("plain.swf", fourFrames(false));
    auto player = startSwfplay({plain});
    std::string window = findWindow("swfplay: plain.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    auto end = std::chrono::steady_clock::now() + 10s;
    while (count(readText(dir / "swfplay.out"), "url frame:0 ") < 2 &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(count(readText(dir / "swfplay.out"), "url frame:0 "), 2u) << "does not loop";
    RgbImage shot;
    ASSERT_TRUE(screenshot(window, shot));
    const uint8_t *corner = &shot.rgb[(size_t{50} * shot.width + 90) * 3];
    EXPECT_EQ(std::vector<int>(corner, corner + 3), (std::vector<int>{255, 255, 255}));
    // Paused with space: the title says so.
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "50", "30"}), 0);
    ASSERT_EQ(runTool({"xdotool", "key", "space"}), 0);
    EXPECT_FALSE(findWindow("swfplay: plain.swf .frame [1-4] of 4, paused.").empty());
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");

    std::string coloured = write("coloured.swf", fourFrames(true));
    player = std::make_unique<Process>(
        std::vector<std::string>{kSwfplay, "--trace", "off", "--no-loop", coloured}, env(),
        dir / "swfplay.out", dir / "swfplay.err");
    window = findWindow("swfplay: coloured.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    EXPECT_FALSE(findWindow("swfplay: coloured.swf .frame 4 of 4, paused.").empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(readText(dir / "swfplay.out"), "url frame:0 "), 1u);
    ASSERT_TRUE(screenshot(window, shot));
    corner = &shot.rgb[(size_t{50} * shot.width + 90) * 3];
    EXPECT_EQ(std::vector<int>(corner, corner + 3), (std::vector<int>{0, 0, 255}));
    // Stepping back on the stopped movie shows frame 3.
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "50", "30"}), 0);
    ASSERT_EQ(runTool({"xdotool", "key", "comma"}), 0);
    EXPECT_FALSE(findWindow("swfplay: coloured.swf .frame 3 of 4, paused.").empty());
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
}

// A movie alone in its window follows the window's size: resized, it is drawn again at the new
// size (what swfrender draws at that size), not its old picture stretched.
TEST_F(SwfplayOnX, ResizedWindowDrawsTheMovieAtItsSize) {
    std::string movie = (dir / "demo.swf").string();
    ASSERT_EQ(runTool({kToolsDir + "/swfdemo", movie}), 0);
    std::string expected = (dir / "expected.png").string();
    ASSERT_EQ(runTool({kToolsDir + "/swfrender", movie, "--frame", "23", "--size", "660x480", "-o",
                       expected}),
              0);
    RgbImage want;
    ASSERT_TRUE(readPng(expected, want));
    auto player = startSwfplay({movie});
    std::string window = findWindow("swfplay: demo.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(runTool({"xdotool", "windowsize", window, "660", "480"}), 0);
    EXPECT_TRUE(showsEventually(window, want, "resized"));
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    expectCompleteTrace(1);
}

// F11 shows the movie over the whole screen (1024 x 768 here), drawn at that size; Escape brings
// the window back; a double click goes to full screen too.
TEST_F(SwfplayOnX, FullScreenWithF11AndDoubleClick) {
    std::string movie = (dir / "demo.swf").string();
    ASSERT_EQ(runTool({kToolsDir + "/swfdemo", movie}), 0);
    std::string expected = (dir / "expected.png").string();
    ASSERT_EQ(runTool({kToolsDir + "/swfrender", movie, "--frame", "23", "--size", "1024x768", "-o",
                       expected}),
              0);
    RgbImage want;
    ASSERT_TRUE(readPng(expected, want));
    auto player = startSwfplay({movie});
    std::string window = findWindow("swfplay: demo.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    auto geometry = [&]() {
        std::string g;
        runTool({"xdotool", "getwindowgeometry", "--shell", window}, &g);
        auto value = [&](const std::string &name) {
            size_t at = g.find(name + "=");
            return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + name.size() + 1);
        };
        return std::to_string(value("WIDTH")) + "x" + std::to_string(value("HEIGHT"));
    };
    auto becomes = [&](const std::string &size) {
        auto end = std::chrono::steady_clock::now() + 5s;
        while (geometry() != size && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        return geometry();
    };
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "520", "380"}), 0);
    ASSERT_EQ(runTool({"xdotool", "key", "F11"}), 0);
    EXPECT_EQ(becomes("1024x768"), "1024x768");
    EXPECT_TRUE(showsEventually(window, want, "fullscreen"));
    ASSERT_EQ(runTool({"xdotool", "key", "Escape"}), 0);
    EXPECT_EQ(becomes("550x400"), "550x400");
    ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", window, "520", "380", "click",
                       "--repeat", "2", "--delay", "80", "1"}),
              0);
    EXPECT_EQ(becomes("1024x768"), "1024x768");
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
    expectCompleteTrace(1);
}

// A window destroyed by another program ends swfplay as a close does: every instance destroyed,
// the plug-in shut down, status 0, no X error.
TEST_F(SwfplayOnX, WindowDestroyedFromOutsideEndsCleanly) {
    std::string movie = write("moving.swf", movingMovie());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(traceDir);
        auto player = startSwfplay({movie});
        std::string window = findWindow("swfplay: moving.swf");
        ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(runTool({"xdotool", "windowclose", window}), 0);
        EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
        EXPECT_EQ(readText(dir / "swfplay.err"), "");
        expectCompleteTrace(1);
    }
}

// A stage taller than the screen (1024 x 768 here) gets a window that fits on it.
TEST_F(SwfplayOnX, WindowNeverLargerThanTheScreen) {
    MovieHeader header;
    header.xmax = 219 * 20;
    header.ymax = 6040 * 20;
    std::string tall =
        write("tall.swf", movie(header, {setBackgroundColor(255, 255, 255), showFrame(), end()}));
    auto player = startSwfplay({tall});
    std::string window = findWindow("swfplay: tall.swf");
    ASSERT_FALSE(window.empty()) << readText(dir / "swfplay.err");
    std::string geometry;
    ASSERT_EQ(runTool({"xdotool", "getwindowgeometry", "--shell", window}, &geometry), 0);
    auto value = [&](const std::string &name) {
        size_t at = geometry.find(name + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    EXPECT_EQ(value("WIDTH"), 219) << geometry;
    EXPECT_LE(value("HEIGHT"), 768) << geometry;
    EXPECT_GE(value("Y"), 0) << geometry;
    EXPECT_LE(value("Y") + value("HEIGHT"), 768) << geometry;
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(player->wait(15s), std::optional<int>(0)) << readText(dir / "swfplay.err");
}

// What a user can get wrong, each answered by one line and an exit status; no X server needed.
TEST(SwfplayCommandLine, ProblemsAreOneLineEach) {
    const fs::path plugin = fs::path(kSwfplay).parent_path() / "libnpswf.so";
    if (!fs::exists(plugin)) GTEST_SKIP() << "the plug-in libnpswf.so is not built";
    char pattern[] = "/tmp/swfplay-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string movie = (dir / "m.swf").string();
    Bytes bytes = buttonMovie();
    std::ofstream(movie, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string text = (dir / "notes.swf").string();
    std::ofstream(text) << "these are notes, not a movie";
    const std::string page = (dir / "page.html").string();
    std::ofstream(page) << "<html><body><img src=\"a.png\"></body></html>";
    const std::vector<std::string> noDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string mentions;
    } cases[] = {
        {{movie}, 1, "no display"},
        {{"--plugin", "/nonexistent/libnpswf.so", movie}, 1, "no plug-in library at /nonexistent"},
        {{"--plugin", text, movie}, 1, "cannot load the plug-in library"},
        {{text}, 1, "not a movie"},
        {{page}, 1, "embeds no movie"},
        {{(dir / "missing.swf").string()}, 1, "cannot read"},
        {{"--size", "big", movie}, 2, "--size"},
        {{}, 1, "no display"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{kSwfplay, "--trace", "off"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.mentions);
        Process p(args, noDisplay, dir / "out", dir / "err");
        EXPECT_EQ(p.wait(15s), std::optional<int>(c.status));
        std::string err = readText(dir / "err");
        EXPECT_EQ(count(err, "\n"), 1u) << err;
        EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
        EXPECT_EQ(err.rfind("swfplay: ", 0), 0u) << err;
    }
    // A display that does not answer (no server on it): one line and status 1 at once, not a
    // player running unseen on some other video driver.
    Process dead({kSwfplay, "--trace", "off", movie},
                 {"DISPLAY=:9999", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy",
                  // The X libraries keep what the failed connection allocated, as in env().
                  "LSAN_OPTIONS=detect_leaks=0"},
                 dir / "out", dir / "err");
    EXPECT_EQ(dead.wait(15s), std::optional<int>(1));
    std::string deadErr = readText(dir / "err");
    EXPECT_EQ(count(deadErr, "\n"), 1u) << deadErr;
    EXPECT_NE(deadErr.find("cannot open the display :9999"), std::string::npos) << deadErr;
    Process version({kSwfplay, "--version"}, noDisplay, dir / "out", dir / "err");
    EXPECT_EQ(version.wait(15s), std::optional<int>(0));
    EXPECT_EQ(readText(dir / "out").rfind("swfplay ", 0), 0u);
    Process help({kSwfplay, "--help"}, noDisplay, dir / "out", dir / "err");
    EXPECT_EQ(help.wait(15s), std::optional<int>(0));
    EXPECT_EQ(readText(dir / "out").rfind("usage: swfplay", 0), 0u);
    fs::remove_all(dir);
}

}  // namespace
