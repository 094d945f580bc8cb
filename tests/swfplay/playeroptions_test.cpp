// swfplay's command line: what each option sets, and one line for each mistake.
#include "playeroptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the command line parser on a list of arguments, putting the program name in front as main
// would receive it. The list is taken by value, so the insertion leaves the caller's table alone,
// and it has no closing null pointer, so the count marks its end. The tests read the options after
// status 0 and the error text after status 2.
int parse(std::vector<const char *> args, PlayerOptions &o, std::string &error) {
    args.insert(args.begin(), "swfplay");
    return parsePlayerOptions(static_cast<int>(args.size()), args.data(), o, error);
}

// Values are accepted both as the next argument and after "=". Past "--" everything is a file,
// which is how "-b.html" gets through despite its dash.
TEST(PlayerOptions, OptionsSetWhatTheySay) {
    PlayerOptions o;
    std::string error;
    ASSERT_EQ(parse({"--plugin", "/x/libnpswf.so", "--size", "640x480", "--trace=off",
                     "--trace-dir", "/tmp/t", "--open-urls", "--mute", "a.swf", "--", "-b.html"},
                    o, error),
              0)
        << error;
    EXPECT_EQ(o.plugin, "/x/libnpswf.so");
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_FALSE(o.trace);
    EXPECT_EQ(o.traceDir, "/tmp/t");
    EXPECT_TRUE(o.openUrls);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.swf", "-b.html"}));
}

// A width of 0 stands for no size asked for.
TEST(PlayerOptions, DefaultsPlayWithTraceAndWithoutOpening) {
    PlayerOptions o;
    std::string error;
    ASSERT_EQ(parse({"page.html"}, o, error), 0);
    EXPECT_TRUE(o.trace);
    EXPECT_FALSE(o.openUrls);
    EXPECT_FALSE(o.mute);
    EXPECT_TRUE(o.plugin.empty());
    EXPECT_EQ(o.width, 0);
}

TEST(PlayerOptions, NoFileIsAnEmptyWindow) {
    PlayerOptions o;
    std::string error;
    EXPECT_EQ(parse({}, o, error), 0);
    EXPECT_TRUE(o.files.empty());
    // The options of the first call are used again, so only loop is expected to differ here.
    EXPECT_EQ(parse({"--no-loop"}, o, error), 0);
    EXPECT_FALSE(o.loop);
}

// The unknown option after --help is no error, because help already settles the result.
TEST(PlayerOptions, HelpWinsOverEverythingAfterIt) {
    PlayerOptions o;
    std::string error;
    EXPECT_EQ(parse({"--help", "--bogus"}, o, error), 0);
    EXPECT_TRUE(o.help);
}

// "99999x10" has the right form but is refused as too large. An empty value counts as a mistake,
// and options that are plain switches take no value at all.
TEST(PlayerOptions, MistakesAreNamed) {
    struct Case {
        std::vector<const char *> args;
        const char *mentions;
    } cases[] = {
        {{"--bogus", "a.swf"}, "--bogus"},
        {{"a.swf", "--size"}, "--size needs a value"},
        {{"--size", "640", "a.swf"}, "\"640\""},
        {{"--size", "0x10", "a.swf"}, "\"0x10\""},
        {{"--size", "99999x10", "a.swf"}, "WxH"},
        {{"--size", "10x10x", "a.swf"}, "WxH"},
        {{"--trace", "maybe", "a.swf"}, "on or off"},
        {{"--trace-dir=", "a.swf"}, "--trace-dir"},
        {{"--plugin", "", "a.swf"}, "--plugin"},
        {{"--open-urls=yes", "a.swf"}, "--open-urls"},
        {{"--mute=1", "a.swf"}, "--mute"},
    };
    for (const Case &c : cases) {
        // New options and a new error for each row, so a message left from the row before cannot
        // satisfy the check.
        PlayerOptions o;
        std::string error;
        SCOPED_TRACE(c.mentions);
        EXPECT_EQ(parse(c.args, o, error), 2);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

}  // namespace
