// Export benchmarks, each beside its baseline in the same run: MP4 export against rendering the
// same frames to memory, the resident memory of a long export against a short one, and the size
// of an exported GIF against gifsicle's optimisation of the same file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exporter.h"
#include "headlessplayer.h"
#include "swfwriter.h"

using namespace swftest;
namespace fs = std::filesystem;

extern char **environ;

namespace {

std::string scratch(const std::string &name) {
    fs::path dir = fs::temp_directory_path() / ("swf_export_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    return (dir / name).string();
}

std::string writeFile(const std::string &name, const Bytes &bytes) {
    std::string path = scratch(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// 550 x 400 pixels at 24 frames a second, frames frames long: five squares of their own colours
// crossing the stage at different speeds over a grey background, and a tone playing throughout;
// the last frame goes back to the first, so longer runs keep moving.
Bytes crossingSquares(int frames) {
    MovieHeader h;
    h.xmax = 11000;
    h.ymax = 8000;
    h.rate = 24 << 8;
    h.frames = static_cast<uint16_t>(frames);
    std::vector<Bytes> tags{setBackgroundColor(200, 200, 200)};
    for (int i = 0; i < 5; ++i) {
        tags.push_back(defineRectShape(
            static_cast<uint16_t>(i + 1), 0, 0, 1600, 1600, static_cast<uint8_t>(40 * i),
            static_cast<uint8_t>(200 - 30 * i), static_cast<uint8_t>(90 + 30 * i)));
    }
    Writer tone;
    for (int i = 0; i < 44100; ++i) tone.u16(static_cast<uint16_t>((i / 100) % 2 ? 4000 : -4000));
    tags.push_back(defineSound(10, 0x0E, 44100, tone.data()));
    for (int f = 0; f < frames; ++f) {
        if (f % 24 == 0) tags.push_back(startSound(10));
        for (int i = 0; i < 5; ++i) {
            int x = (f * (20 + 15 * i)) % 9400;
            tags.push_back(placeObject2(static_cast<uint16_t>(i + 1), f == 0 ? i + 1 : -1, x,
                                        600 + 1400 * i, f != 0));
        }
        if (f == frames - 1) {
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

std::unique_ptr<HeadlessPlayer> openPlayer(const std::string &file, int scale = 1) {
    auto player = std::make_unique<HeadlessPlayer>();
    std::string error;
    if (!player->load(file, &error) || !player->attach(550 * scale, 400 * scale, 32, &error)) {
        return nullptr;
    }
    return player;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs a program and answers its peak resident memory in MB (-1 when it failed).
double peakMegabytes(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

// 1,000 frames at 550 x 400: frames per second rendered into memory, then exported to MP4 with
// the sound; the encoder's share is the part of the export's time that rendering does not take.
static void BM_ExportMp4AgainstRenderToMemory(benchmark::State &state) {
    const int frames = 1000;
    std::string file = writeFile("crossing.swf", crossingSquares(frames));
    double renderFps = 0, exportFps = 0;
    for (auto _ : state) {
        auto player = openPlayer(file);
        if (!player) {
            state.SkipWithError("the movie does not load");
            return;
        }
        std::vector<uint8_t> rgb;
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            player->tick();
            player->readRgb(rgb);
            benchmark::DoNotOptimize(rgb.data());
        }
        renderFps = frames / seconds(start);

        ExportJob job;
        job.out = scratch("crossing.mp4");
        job.kind = OutputKind::Mp4;
        job.first = 0;
        job.last = frames - 1;
        job.progress = ProgressStyle::Quiet;
        EventScript none;
        std::string error;
        start = std::chrono::steady_clock::now();
        bool ok = exportMovie([&](std::string *) { return openPlayer(file); }, none, job, &error);
        exportFps = frames / seconds(start);
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["render_fps"] = renderFps;
    state.counters["export_fps"] = exportFps;
    state.counters["encoder_share"] = 1.0 - exportFps / renderFps;
}
BENCHMARK(BM_ExportMp4AgainstRenderToMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Peak resident memory of swfrender exporting 100 and 10,000 frames at 4x scale (2200 x 1600)
// to MP4: flat when each frame is handed to the encoder and dropped.
static void BM_ExportMemoryFlatInFrames(benchmark::State &state) {
    std::string file = writeFile("crossing-long.swf", crossingSquares(1000));
    std::string tool = std::string(SWF_TOOLS_DIR) + "/swfrender";
    double shortRun = 0, longRun = 0;
    for (auto _ : state) {
        shortRun = peakMegabytes(
            {tool, file, "--scale", "4", "--ticks", "100", "-o", scratch("short.mp4")});
        longRun = peakMegabytes({tool, file, "--scale", "4", "--ticks",
                                 std::to_string(state.range(0)), "-o", scratch("long.mp4")});
    }
    if (shortRun <= 0 || longRun <= 0) {
        state.SkipWithError("swfrender failed");
        return;
    }
    state.counters["rss_100_MB"] = shortRun;
    state.counters["rss_long_MB"] = longRun;
    state.counters["ratio"] = longRun / shortRun;
}
BENCHMARK(BM_ExportMemoryFlatInFrames)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);

// The demo-sized movie (24 frames would say little: 240 frames of the crossing squares at
// 550 x 400) as a GIF with the movie's palette, against gifsicle -O3 of that same file.
static void BM_GifSizeAgainstGifsicle(benchmark::State &state) {
    std::string file = writeFile("crossing-gif.swf", crossingSquares(240));
    std::string gif = scratch("crossing.gif"), optimised = scratch("crossing-O3.gif");
    for (auto _ : state) {
        ExportJob job;
        job.out = gif;
        job.kind = OutputKind::Gif;
        job.first = 0;
        job.last = 239;
        job.progress = ProgressStyle::Quiet;
        EventScript none;
        std::string error;
        if (!exportMovie([&](std::string *) { return openPlayer(file); }, none, job, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    std::string cmd = "gifsicle -O3 '" + gif + "' -o '" + optimised + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        state.SkipWithError("gifsicle is not installed (scripts/setup.sh installs it)");
        return;
    }
    double ours = fs::file_size(gif) / 1024.0, theirs = fs::file_size(optimised) / 1024.0;
    state.counters["ours_KB"] = ours;
    state.counters["gifsicle_O3_KB"] = theirs;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_GifSizeAgainstGifsicle)->Unit(benchmark::kMillisecond)->Iterations(1);
