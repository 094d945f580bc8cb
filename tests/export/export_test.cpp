// Runs swfrender's video, GIF and thumbnail exports on movies written by the SWF writer and reads
// the files back with FFmpeg's and giflib's own decoders.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "mediareader.h"
#include "pngio.h"
#include "swfwriter.h"

using namespace swftest;
namespace fs = std::filesystem;

namespace {

// What one run of the tool gave back. The status stays -1 unless the process exited by itself, so
// it cannot be mistaken for an exit status of the tool.
struct ToolResult {
    int status = -1;
    std::string err;
};

// Reads the bytes as they are, without line-end conversion. A file that cannot be opened gives an
// empty string.
std::string readText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string workDir() {
    fs::path dir = fs::path(testOutputDir()) / "export";
    fs::create_directories(dir);
    return dir.string();
}

// Names the test that is running, so it may be called only from inside a test. Parameterised tests
// have slashes in their names (Formats/VideoExport...), which would turn into subfolders; they
// become underscores.
std::string testName() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (c == '/') c = '_';
    return name;
}

// A folder of the test's own, emptied.
std::string freshDir() {
    fs::path dir = fs::path(workDir()) / testName();
    // Emptying the folder matters for the checks that a file exists or does not: leftovers of an
    // earlier run would decide them.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// Runs the tool through the shell, drops its standard output and sends its error output to a file
// named after the test. Each call in a test overwrites that file, so the text is read back before
// returning.
ToolResult swfrender(const std::vector<std::string> &args) {
    std::string errPath = workDir() + "/" + testName() + ".err";
    std::string cmd = "'" + std::string(SWF_TOOLS_DIR) + "/swfrender'";
    for (const std::string &a : args) cmd += " '" + a + "'";
    cmd += " > /dev/null 2> '" + errPath + "'";
    int raw = std::system(cmd.c_str());
    ToolResult r;
    // std::system returns a wait status and not the exit code. A run ended by a signal has no exit
    // code and reports -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readText(errPath);
    return r;
}

// The stream is a temporary: it is flushed and closed at the end of its statement, so the movie is
// complete on disk before the tool is given the path.
std::string writeMovie(const std::string &dir, const std::string &name, const Bytes &bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// 41 x 31 pixels (odd on purpose: H.264 pads to even), 12 frames a second (83 ms a frame):
// a blue stage, a red square stepping right two pixels a frame, and (with sound) one second of a
// square wave started on the fifth frame. With loops, the last frame goes back to the first.
constexpr int kSoundFrame = 4;
Bytes movingSquare(int frames, bool sound, bool loops = false) {
    MovieHeader h;
    // Sizes are in twips, 20 to the pixel: 820 / 20 = 41 and 620 / 20 = 31.
    h.xmax = 820;
    h.ymax = 620;
    h.frames = static_cast<uint16_t>(frames);
    std::vector<Bytes> tags{setBackgroundColor(0, 64, 128),
                            defineRectShape(1, 0, 0, 200, 200, 220, 30, 30)};
    // The sign flips every 50 samples, a square wave of 441 Hz at 8000 of 32767, about 0.24 of
    // full scale. It starts at full strength, with no fade-in, so the onset in the decoded file is
    // sharp enough to time.
    if (sound) {
        Writer data;
        for (int i = 0; i < 44100; ++i)
            data.u16(static_cast<uint16_t>((i / 50) % 2 ? 8000 : -8000));
        tags.push_back(defineSound(2, 0x0E, 44100, data.data()));  // 16-bit mono 44100 Hz
    }
    for (int f = 0; f < frames; ++f) {
        // The start tag goes in before the frame's showFrame, so the sound belongs to frame index
        // 4, the fifth picture.
        if (sound && f == kSoundFrame) tags.push_back(startSound(2));
        // The first frame places character 1 at depth 1. Later frames leave the character out (-1)
        // and set the move flag, so the same square shifts by 40 twips, two pixels, a frame.
        tags.push_back(placeObject2(1, f == 0 ? 1 : -1, 40 + f * 40, 200, f != 0));
        // Going to a frame leaves the movie stopped there, so a play action follows in the same
        // action block; without it the movie would stand still on its first frame instead of
        // looping.
        if (loops && f == frames - 1) {
            Bytes actions = actionGotoFrame(0);
            Bytes play = actionSimple(0x06);
            actions.insert(actions.end(), play.begin(), play.end());
            tags.push_back(doAction(actions));
        }
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(h, tags);
}

// A blank stage for the first frames, then the square.
Bytes lateSquare(int blankFrames) {
    MovieHeader h;
    h.xmax = 820;
    h.ymax = 620;
    // One frame more than the blank ones: with blankFrames = 5, frames 0 to 4 show the bare stage
    // and the square appears on frame 5, counted from zero.
    h.frames = static_cast<uint16_t>(blankFrames + 1);
    std::vector<Bytes> tags{setBackgroundColor(255, 255, 255),
                            defineRectShape(1, 0, 0, 300, 300, 10, 120, 10)};
    for (int f = 0; f < blankFrames; ++f) tags.push_back(showFrame());
    tags.push_back(placeObject2(1, 1, 200, 100));
    tags.push_back(showFrame());
    tags.push_back(end());
    return movie(h, tags);
}

// 320 squares of two pixels, each its own colour: more than a GIF palette holds.
Bytes manyColours() {
    MovieHeader h;
    h.xmax = 800;
    h.ymax = 640;
    std::vector<Bytes> tags{setBackgroundColor(0, 0, 0)};
    for (int i = 0; i < 320; ++i) {
        // Twenty columns and sixteen rows of 40 twips fill the 800 x 640 stage exactly, 40 x 32
        // pixels.
        int x = (i % 20) * 40, y = (i / 20) * 40;
        // Red and green wrap at 256 and repeat after 256 squares, but blue has dropped by 128 by
        // then, which keeps the colours distinct: squares 0 and 256 both have red 0 and green 0,
        // with blue 255 and 127.
        tags.push_back(defineRectShape(static_cast<uint16_t>(i + 1), x, y, x + 40, y + 40,
                                       static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13),
                                       static_cast<uint8_t>(255 - i / 2)));
        // Every square gets a depth of its own, since a depth holds one character at a time.
        tags.push_back(placeObject2(static_cast<uint16_t>(i + 1), i + 1));
    }
    tags.push_back(showFrame());
    tags.push_back(end());
    return movie(h, tags);
}

// Renders one frame, counted from zero, with the same tool, as the reference for the exports. A
// failed run is recorded and the test goes on with whatever image was read; meanDifference turns a
// width of zero into a huge difference.
RgbImage renderPng(const std::string &movieFile, int frame, const std::string &out,
                   const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args{movieFile, "--frame", std::to_string(frame), "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    RgbImage image;
    EXPECT_EQ(swfrender(args).status, 0);
    readPng(out, image);
    return image;
}

// The mean absolute difference per channel over the PNG's area.
double meanDifference(const std::vector<uint8_t> &rgba, int stride, const RgbImage &png) {
    // The stride is in pixels and may be larger than the PNG's width: an MP4 picture is 42 wide
    // against 41, and the padding column and row are left out of the sum. Missing or short data
    // gives 1e9, which fails any upper limit set on the difference.
    if (png.width == 0 || rgba.size() < static_cast<size_t>(stride) * png.height * 4) return 1e9;
    double sum = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The decoded picture has four bytes a pixel and the PNG three; alpha is not
                // compared.
                sum += std::abs(int(rgba[(size_t(y) * stride + x) * 4 + c]) -
                                int(png.rgb[(size_t(y) * png.width + x) * 3 + c]));
            }
        }
    }
    return sum / (double(png.width) * png.height * 3);
}

// No file of the name and no hidden partial file beside it.
void expectNothingLeft(const std::string &dir, const std::string &name) {
    EXPECT_FALSE(fs::exists(fs::path(dir) / name)) << name;
    // The folder itself may be absent, and iterating over it would then throw.
    if (!fs::is_directory(dir)) return;
    for (const auto &entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos)
            << entry.path();
    }
}

// Counts line ends, so a message has to finish with a newline to count as a line.
size_t countLines(const std::string &s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

}  // namespace

struct VideoCase {
    const char *ending;
    const char *videoCodec;
    const char *audioCodec;
    int width, height;  // as encoded
};

class VideoExport : public ::testing::TestWithParam<VideoCase> {};

// One export is checked three ways: the stream's properties, the timing of pictures and sound, and
// the first and last pictures against PNGs of the same frames. The soundtrack and the movement
// come from the same movie, so a drift between them shows as a late or early onset.
TEST_P(VideoExport, HoldsEveryFrameAndTheSoundInStep) {
    const VideoCase &c = GetParam();
    std::string dir = freshDir();
    std::string file = writeMovie(dir, "square.swf", movingSquare(12, true));
    std::string out = dir + "/square" + c.ending;
    ToolResult r = swfrender({file, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;

    DecodedVideo v = decodeVideo(out);
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.videoCodec, c.videoCodec);
    EXPECT_EQ(v.audioCodec, c.audioCodec);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_EQ(v.frames, 12);
    // The frame time is a whole 83 ms, so the rate is 1000/83, about 12.05, and not 12. Exact
    // comparison works because any equal fraction divides to the same double.
    EXPECT_EQ(double(v.rateNum) / v.rateDen, 1000.0 / 83) << v.rateNum << "/" << v.rateDen;
    EXPECT_NEAR(v.lastPictureTime - v.firstPictureTime, 11 * 0.083, 0.0015);  // 83 ms apart
    // The encoders pad the sound to whole packets; what is decoded lasts the 12 frames, give or
    // take one packet (AAC: 1024 samples, Opus: 20 ms).
    EXPECT_NEAR(v.audioSeconds, 12 * 0.083, 0.03) << c.ending;
    EXPECT_GT(v.audioPeak, 0.1);  // the square wave at a quarter of full scale
    // In step: the sound starts with the fifth picture (within an encoder's packet of 23 ms).
    EXPECT_NEAR(v.audioOnset - v.firstPictureTime, kSoundFrame * 0.083, 0.025) << c.ending;
    std::printf("%s: sound starts %.1f ms after the first picture (frame %d at %d ms)\n", c.ending,
                (v.audioOnset - v.firstPictureTime) * 1000, kSoundFrame, kSoundFrame * 83);

    // Frames 0 and 11 are the first and last of the twelve, matching the pictures the decoder
    // kept.
    RgbImage first = renderPng(file, 0, dir + "/first.png");
    RgbImage last = renderPng(file, 11, dir + "/last.png");
    double dFirst = meanDifference(v.first, v.width, first);
    double dLast = meanDifference(v.last, v.width, last);
    // Flat colours at the encoders' default quality: a few levels of mean difference, most of
    // it 4:2:0 chroma at the square's edges.
    EXPECT_LT(dFirst, 6.0);
    EXPECT_LT(dLast, 6.0);
    RecordProperty("mean_difference_first", std::to_string(dFirst));
    RecordProperty("mean_difference_last", std::to_string(dLast));
    std::printf("%s: mean difference to the PNGs: first %.2f, last %.2f\n", c.ending, dFirst,
                dLast);
}

// The sizes differ because H.264 pads 41 x 31 to even numbers while VP9 keeps it. The name
// generator skips the ending's dot, which is not allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Formats, VideoExport,
                         ::testing::Values(VideoCase{".mp4", "h264", "aac", 42, 32},
                                           VideoCase{".webm", "vp9", "opus", 41, 31}),
                         [](const auto &info) { return std::string(info.param.ending + 1); });

// The movie has one frame, so whatever goes beyond one picture comes from the length option. The
// range 2-4 asks for three frames past the movie's own end and still gets three pictures.
TEST(VideoExportLength, TicksAndDurationCountFramesOfAStillMovie) {
    std::string dir = freshDir();
    std::string file = writeMovie(dir, "still.swf", movingSquare(1, false));
    struct Case {
        std::vector<std::string> option;
        int frames;
    } cases[] = {
        {{"--ticks", "7"}, 7},
        {{"--duration", "2"}, 25},  // 2000 ms at 83 ms a frame: 24.1, so 25 frames
        {{}, 1},                    // the frame count
        {{"--frames", "2-4"}, 3},
    };
    // The cases write to the same file name, one over the other; the expected counts all differ,
    // so a file left from the case before would not pass.
    for (const Case &c : cases) {
        std::string out = dir + "/still.mp4";
        std::vector<std::string> args{file, "-o", out};
        args.insert(args.end(), c.option.begin(), c.option.end());
        ToolResult r = swfrender(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(decodeVideo(out).frames, c.frames) << (c.option.empty() ? "" : c.option[0]);
    }
}

// The same six frames at two levels: the lower number must give both the larger file and the
// smaller difference to the PNG of the last frame.
TEST(VideoExportCrf, LowerLevelIsCloserAndLarger) {
    std::string dir = freshDir();
    std::string file = writeMovie(dir, "square.swf", movingSquare(6, false));
    ASSERT_EQ(swfrender({file, "-o", dir + "/fine.mp4", "--crf", "5"}).status, 0);
    ASSERT_EQ(swfrender({file, "-o", dir + "/coarse.mp4", "--crf", "45"}).status, 0);
    EXPECT_GT(fs::file_size(dir + "/fine.mp4"), fs::file_size(dir + "/coarse.mp4"));
    RgbImage last = renderPng(file, 5, dir + "/last.png");
    DecodedVideo fine = decodeVideo(dir + "/fine.mp4");
    DecodedVideo coarse = decodeVideo(dir + "/coarse.mp4");
    EXPECT_LT(meanDifference(fine.last, fine.width, last),
              meanDifference(coarse.last, coarse.width, last));
}

// The palette choice as it is passed to --gif-palette; it also names the test.
struct GifCase {
    const char *palette;
};

class GifExport : public ::testing::TestWithParam<GifCase> {};

// GIF delays are whole hundredths of a second, so an 83 ms frame cannot be stored exactly. The
// rounding error has to be carried from frame to frame: twelve delays of 8 would add up to 96
// instead of 100.
TEST_P(GifExport, PicturesEqualTheFramesAndDelaysSumToTheLength) {
    std::string dir = freshDir();
    std::string file = writeMovie(dir, "square.swf", movingSquare(12, true));
    std::string out = dir + "/square.gif";
    ToolResult r = swfrender({file, "-o", out, "--gif-palette", GetParam().palette});
    ASSERT_EQ(r.status, 0) << r.err;
    DecodedGif g = decodeGif(out);
    ASSERT_EQ(g.error, "");
    EXPECT_EQ(g.width, 41);
    EXPECT_EQ(g.height, 31);
    EXPECT_FALSE(g.loops);  // the movie stops on its last frame
    // Stops the test here on a wrong count, because the loop below indexes screens up to 11.
    ASSERT_EQ(g.screens.size(), 12u);
    int total = 0;
    for (int d : g.delays) total += d;
    // 12 frames of 83 ms: 996 ms, 99.6 hundredths; each delay alone would round to 8.
    EXPECT_EQ(total, 100);
    for (int f : {0, 5, 11}) {
        RgbImage png = renderPng(file, f, dir + "/frame.png");
        // Two colours: the palette holds them exactly.
        EXPECT_TRUE(g.screens[f] == png.rgb) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, GifExport, ::testing::Values(GifCase{"movie"}, GifCase{"frame"}),
                         [](const auto &info) { return std::string(info.param.palette); });

// Two sides of the export's shape: equal pictures in a row become one with a summed delay (30 * 83
// = 2490 ms), and a movie whose last frame jumps back to the first yields a GIF marked to repeat.
// In the looping movie the square moves each frame, so its four pictures stay separate.
TEST(GifExportShape, StillFramesJoinAndALoopingMovieRepeats) {
    std::string dir = freshDir();
    std::string still = writeMovie(dir, "still.swf", movingSquare(1, false));
    ASSERT_EQ(swfrender({still, "-o", dir + "/still.gif", "--ticks", "30"}).status, 0);
    DecodedGif g = decodeGif(dir + "/still.gif");
    ASSERT_EQ(g.delays.size(), 1u);  // one picture shown for all 30 ticks
    EXPECT_EQ(g.delays[0], 249);     // 2490 ms

    std::string loops = writeMovie(dir, "loops.swf", movingSquare(4, false, true));
    ASSERT_EQ(swfrender({loops, "-o", dir + "/loops.gif"}).status, 0);
    DecodedGif l = decodeGif(dir + "/loops.gif");
    EXPECT_TRUE(l.loops);
    EXPECT_EQ(l.delays.size(), 4u);
}

// The movie has one frame, so both palette choices draw on the same picture and must meet the same
// limits.
TEST(GifExportShape, MoreColoursThanAPaletteStayClose) {
    std::string dir = freshDir();
    std::string file = writeMovie(dir, "colours.swf", manyColours());
    for (const char *palette : {"movie", "frame"}) {
        ASSERT_EQ(swfrender({file, "-o", dir + "/colours.gif", "--gif-palette", palette}).status,
                  0);
        DecodedGif g = decodeGif(dir + "/colours.gif");
        ASSERT_EQ(g.screens.size(), 1u);
        RgbImage png = renderPng(file, 0, dir + "/colours.png");
        std::vector<uint8_t> rgba;
        // The GIF screens hold three bytes a pixel, while meanDifference reads four; an opaque
        // alpha is added to fit.
        for (size_t i = 0; i < g.screens[0].size(); i += 3) {
            rgba.insert(rgba.end(),
                        {g.screens[0][i], g.screens[0][i + 1], g.screens[0][i + 2], 255});
        }
        double d = meanDifference(rgba, g.width, png);
        EXPECT_LT(d, 4.0) << palette;  // median cut over 321 colours into 255
        EXPECT_GT(d, 0.0) << palette;  // and not all of them kept
    }
}

// The five blank frames must be passed over, and the picture must be the one a direct render of
// frame 5 gives at the fitted size, pixel for pixel.
TEST(Thumbnail, SkipsBlankFramesAndFitsTheBox) {
    std::string dir = freshDir();
    std::string late = writeMovie(dir, "late.swf", lateSquare(5));
    ToolResult r = swfrender({late, "--thumbnail", "-o", dir + "/late.png", "--size", "80x80"});
    ASSERT_EQ(r.status, 0) << r.err;
    RgbImage thumb;
    ASSERT_TRUE(readPng(dir + "/late.png", thumb));
    EXPECT_EQ(thumb.width, 80);  // 41 x 31 fitted into 80 x 80
    // Width is the tighter side: 80 / 41 = 1.95, and 31 * 1.95 is about 60.5, which ends up as 60.
    EXPECT_EQ(thumb.height, 60);
    // The picture of frame 5, the first that is not the white stage alone.
    RgbImage frame5 = renderPng(late, 5, dir + "/frame5.png", {"--size", "80x60"});
    EXPECT_TRUE(thumb == frame5);
}

// The tool makes the output folder itself and names each picture after its movie. A file that
// cannot be read costs one error line and the exit status, but not the other thumbnails.
TEST(Thumbnail, SeveralFilesIntoAFolderAndABlankMovieGivesItsLastPicture) {
    std::string dir = freshDir();
    std::string a = writeMovie(dir, "a.swf", lateSquare(3));
    // 200 blank frames of 83 ms last 16.6 s, so the square comes too late to be found and the
    // picture is the white stage.
    std::string blank = writeMovie(dir, "blank.swf", lateSquare(200));  // after the 10 s
    std::string bad = writeMovie(dir, "bad.swf", Bytes{'F', 'W', 'S'});
    ToolResult r = swfrender({a, blank, bad, "--thumbnail", "-o", dir + "/thumbs"});
    EXPECT_EQ(r.status, 1);  // bad.swf is not a movie; the others are still written
    EXPECT_NE(r.err.find("bad.swf"), std::string::npos) << r.err;
    EXPECT_EQ(countLines(r.err), 1u) << r.err;
    RgbImage ta, tb;
    ASSERT_TRUE(readPng(dir + "/thumbs/a.png", ta));
    ASSERT_TRUE(readPng(dir + "/thumbs/blank.png", tb));
    // Height is the tighter side here: 240 / 31 = 7.74, and 41 * 7.74 is about 317.
    EXPECT_EQ(ta.width, 317);  // 41 x 31 in the default box, 320 x 240
    EXPECT_EQ(ta.height, 240);
    EXPECT_EQ(tb.rgb, std::vector<uint8_t>(tb.rgb.size(), 255));  // white alone
    EXPECT_FALSE(fs::exists(dir + "/thumbs/bad.png"));
}

// Status 2 is for a command line that makes no sense, status 1 for a file that cannot be read or
// written. Either way the user gets a single line that names the trouble, and neither the output
// nor a partial file stays behind.
TEST(ExportErrors, OneLineExitStatusAndNothingLeft) {
    std::string dir = freshDir();
    std::string file = writeMovie(dir, "square.swf", movingSquare(3, false));
    // The signature, a version byte and three of the four length bytes: it begins like a movie but
    // breaks off inside the header.
    std::string junk = writeMovie(dir, "junk.swf", Bytes{'F', 'W', 'S', 4, 1, 2, 3});
    // An ordinary file where the output path needs a folder. Creating anything beneath it fails
    // whatever the user's permissions are.
    writeMovie(dir, "plainfile", Bytes{1});
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
        const char *left;  // the name that must not exist afterwards, in dir
    } cases[] = {
        {{file, "-o", dir + "/out.avi"}, 2, "write .png, .mp4, .webm or .gif", "out.avi"},
        {{file, "-o", dir + "/out.mp4", "--transparent"}, 2, "PNG and WebM only", "out.mp4"},
        {{file, "-o", dir + "/out.gif", "--gif-palette", "some"}, 2, "frame or movie", "out.gif"},
        {{file, "-o", dir + "/out.mp4", "--crf", "99"}, 2, "--crf wants", "out.mp4"},
        {{file, "-o", dir + "/out.mp4", "--ticks", "3", "--all"}, 2, "choose one of", "out.mp4"},
        {{junk, "-o", dir + "/junk.mp4"}, 1, "junk.swf", "junk.mp4"},
        {{file, "-o", dir + "/plainfile/out.webm"}, 1, "out.webm", "plainfile/out.webm"},
        {{file, "-o", dir + "/plainfile/out.gif"}, 1, "out.gif", "plainfile/out.gif"},
        {{file, "-o", dir + "/missing/out.mp4"}, 1, "out.mp4", "missing"},
    };
    for (const Case &c : cases) {
        ToolResult r = swfrender(c.args);
        // In each case the third argument is the output path, which tells the cases apart in the
        // failure text.
        EXPECT_EQ(r.status, c.status) << c.args[2] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(countLines(r.err), 1u) << r.err;
        expectNothingLeft(dir, c.left);
    }
}

// Every line of the error output has to match, so nothing else may be mixed in with the progress.
// Frames count from 1, and the total is the 3 of the movie.
TEST(ExportProgress, JsonLinePerFrame) {
    std::string dir = freshDir();
    std::string file = writeMovie(dir, "square.swf", movingSquare(3, false));
    ToolResult r = swfrender({file, "-o", dir + "/out.mp4", "--progress", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::regex line(R"(\{"frame":(\d+),"frames":3,"elapsed":\d+\.\d+\})");
    std::istringstream lines(r.err);
    std::string text;
    int expected = 1;
    while (std::getline(lines, text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        EXPECT_EQ(std::stoi(m[1]), expected++);
    }
    // The counter moves on once per line, so 4 here means exactly three lines; an empty output
    // would leave it at 1.
    EXPECT_EQ(expected, 4);
}

TEST(ExportTransparent, BackgroundLeftTransparentInPngAndWebm) {
    std::string dir = freshDir();
    std::string file = writeMovie(dir, "square.swf", movingSquare(2, false));
    ASSERT_EQ(swfrender({file, "-o", dir + "/clear.png", "--transparent"}).status, 0);
    // The square covers pixels 2..11 (x) and 10..19 (y) on frame 0.
    std::FILE *f = std::fopen((dir + "/clear.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    DecodedVideo png = decodeVideo(dir + "/clear.png");  // FFmpeg reads PNG too, alpha kept
    ASSERT_EQ(png.error, "");
    // Reads the fourth byte of an RGBA pixel in the first picture.
    auto alphaAt = [](const DecodedVideo &v, int x, int y) {
        return v.first[(size_t(y) * v.width + x) * 4 + 3];
    };
    EXPECT_EQ(alphaAt(png, 0, 0), 0);
    EXPECT_EQ(alphaAt(png, 6, 14), 255);

    ASSERT_EQ(swfrender({file, "-o", dir + "/clear.webm", "--transparent"}).status, 0);
    DecodedVideo webm = decodeVideo(dir + "/clear.webm", true);
    ASSERT_EQ(webm.error, "");
    EXPECT_TRUE(webm.alphaTagged);
    // VP9 is lossy here, so alpha is held to a margin at either end, where the PNG must give
    // exactly 0 and 255.
    EXPECT_LT(alphaAt(webm, 0, 0), 16);
    EXPECT_GT(alphaAt(webm, 6, 14), 240);

    // A movie that sets no background: the colour shown in its place is what is keyed out.
    MovieHeader h;
    // 400 twips make a stage of 20 x 20 pixels. The square sits at the origin and covers 0 to 9,
    // so the pixel (15, 15) is background and (5, 5) is square.
    h.xmax = 400;
    h.ymax = 400;
    std::string plain = writeMovie(dir, "plain.swf",
                                   movie(h, {defineRectShape(1, 0, 0, 200, 200, 220, 30, 30),
                                             placeObject2(1, 1), showFrame(), end()}));
    // Run once with the default background and once with a chosen one: with either, the stage must
    // come out clear and the square opaque.
    for (std::vector<std::string> extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--background", "336699"}}) {
        SCOPED_TRACE(extra.empty() ? "default background" : "--background 336699");
        std::vector<std::string> args = {plain, "-o", dir + "/plain.png", "--transparent"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(swfrender(args).status, 0);
        DecodedVideo keyed = decodeVideo(dir + "/plain.png");
        ASSERT_EQ(keyed.error, "");
        EXPECT_EQ(alphaAt(keyed, 15, 15), 0);
        EXPECT_EQ(alphaAt(keyed, 5, 5), 255);
    }
}
