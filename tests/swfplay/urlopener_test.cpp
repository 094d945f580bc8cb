// URL requests are printed with their target; only http and https are opened, with the URL as
// the opener's one argument and no shell in between.
#include "urlopener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path &p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Captures what the opener prints.
struct Printed {
    char *data = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&data, &size);
    ~Printed() {
        if (file) std::fclose(file);
        std::free(data);
    }
    std::string text() {
        std::fflush(file);
        return std::string(data, size);
    }
};

// A stand-in xdg-open first on PATH that records each argument on a line of its own.
class FakeOpener : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/swfplay-opener-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::ofstream script(dir / "xdg-open");
        // One file per call, so that openers running at once do not mix their lines.
        script << "#!/bin/sh\nf=$(mktemp '" << dir.string() << "/call.XXXXXX')\n"
               << "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$f\"\n";
        script.close();
        fs::permissions(dir / "xdg-open", fs::perms::owner_all);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
    }
    // What each call received, one entry per call.
    std::set<std::string> calls() const {
        std::set<std::string> out;
        for (const auto &e : fs::directory_iterator(dir)) {
            if (e.path().filename().string().rfind("call.", 0) == 0) out.insert(readAll(e.path()));
        }
        return out;
    }
    fs::path dir;
    std::string oldPath;
};

TEST_F(FakeOpener, OnlyWebUrlsAreOpenedAsOneArgument) {
    const std::string tricky = "http://example.com/a'b\"c;$(touch%20pwned)&d=`id`|e>f";
    struct Case {
        std::string url;
        bool opens;
    } cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/x?y=1", true},
        {tricky, true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"mailto:someone@example.com", false},
        {"ftp://example.com/", false},
        {"-http://example.com/", false},
        {"http://", false},
        {"http://example.com/a b", false},
        {"http://example.com/\nx", false},
        {"", false},
    };
    {
        Printed printed;
        UrlOpener opener(true, printed.file);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.url);
            EXPECT_EQ(opener.handle(c.url, "_blank"), c.opens);
        }
        // The destructor waits for the openers.
    }
    EXPECT_EQ(calls(),
              (std::set<std::string>{"[http://example.com/]\n", "[HTTPS://example.com/x?y=1]\n",
                                     "[" + tricky + "]\n"}));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// A movie asking on every frame cannot start openers without bound.
TEST_F(FakeOpener, OnlyAFewOpenersRunAtOnce) {
    // An opener that stays until its flag file appears.
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nf=$(mktemp '" << dir.string() << "/call.XXXXXX')\n"
           << "while [ ! -e '" << (dir / "go").string() << "' ]; do sleep 0.02; done\n";
    script.close();
    Printed printed;
    size_t started = 0;
    {
        UrlOpener opener(true, printed.file);
        for (size_t i = 0; i < kMaxRunningOpeners + 3; ++i) {
            started += opener.handle("http://example.com/" + std::to_string(i), "_blank");
        }
        std::ofstream(dir / "go") << "";  // the openers may end; the destructor waits for them
    }
    EXPECT_EQ(started, kMaxRunningOpeners);
    std::string lines = printed.text();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'),
              static_cast<long>(kMaxRunningOpeners + 3));
}

TEST_F(FakeOpener, WithoutOpeningEveryRequestIsOnlyPrinted) {
    Printed printed;
    {
        UrlOpener opener(false, printed.file);
        EXPECT_FALSE(opener.handle("http://example.com/", "_self"));
        EXPECT_FALSE(opener.handle("javascript:x()", ""));
    }
    EXPECT_EQ(printed.text(), "url http://example.com/ target _self\nurl javascript:x() target \n");
    EXPECT_TRUE(calls().empty());
}

TEST(UrlOpener, ControlCharactersArePrintedEscaped) {
    EXPECT_EQ(UrlOpener::describe("http://x/\x1b[2J\\", "a\nb"),
              "url http://x/\\x1b[2J\\x5c target a\\x0ab");
}

}  // namespace
