// Processor time of a movie that sits paused on its player thread, beside the same movie polled in
// a loop that never waits (each pass a zero time-out and an advance call). Reported as processor
// time per wall-clock time of the run: 1.0 is one core kept busy.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "bsedos.h"
#include "memscreen.h"
#include "playerthread.h"
#include "swfwriter.h"

namespace {

using namespace swftest;

// Two benchmarks build the same paused movie and differ only in what drives it: playerStart in
// one, a spinning thread of their own in the other. Both let the movie settle for 500 ms, then
// take processor and wall time on either side of a sleep of this length. The driver is stopped
// before done() frees the instance, since it works on the movie until then.
constexpr auto kIdleSpan = std::chrono::seconds(2);

// The clock adds up the processor time of all threads in the process, so work on the player or
// poller thread counts although the main thread takes the readings. Two busy threads could push
// the ratio above 1.0.
double processSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Three frames at 12 a second: stopped at its last frame, idle, after a quarter of a second.
PlayerInstance *pausedMovie(HWND window) {
    Bytes file =
        movie(MovieHeader{},
              {setBackgroundColor(255, 255, 255), defineRectShape(1, 0, 0, 400, 400, 255, 0, 0),
               placeObject2(1, 1), showFrame(), showFrame(), showFrame(), end()});
    auto *inst = new PlayerInstance;
    // The movie outlives the local file bytes, which go when this function returns, so it gets a
    // heap copy.
    unsigned char *buffer = mallocCopy(file);
    inst->movie = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    inst->hwnd = window;
    FlashQueryInfo(inst->movie, &inst->info);
    FlashAttachWindow(inst->movie, window);
    FlashAttachSound(inst->movie, "sound.txt");
    FlashEnableBlit(inst->movie);
    return inst;
}

// Call only once no thread uses the instance. The event is closed only if one was created.
void done(PlayerInstance *inst) {
    FlashDestroy(inst->movie);
    if (inst->event) DosCloseEventSem(inst->event);
    delete inst;
}

void BM_PausedMovieOnThePlayerThread(benchmark::State &state) {
    setenv("SWF_PLAYER_TRACE", "off", 1);
    MemScreenRealClock();
    HWND window = MemScreenCreateWindow(550, 400);
    double ratio = 0;
    for (auto _ : state) {
        PlayerInstance *inst = pausedMovie(window);
        playerStart(inst);
        // Twice the 0.25 s that three frames take at 12 a second, so start-up and playback stay
        // out of the measurement.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double cpu0 = processSeconds();
        auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kIdleSpan);
        double cpu = processSeconds() - cpu0;
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        playerStop(inst);
        done(inst);
        ratio = cpu / wall;
    }
    state.counters["cpu_per_wall"] = ratio;
    MemScreenDestroyWindow(window);
}

void BM_PausedMoviePolledWithoutWaiting(benchmark::State &state) {
    MemScreenRealClock();
    HWND window = MemScreenCreateWindow(550, 400);
    double ratio = 0;
    for (auto _ : state) {
        PlayerInstance *inst = pausedMovie(window);
        DosCreateEventSem(nullptr, &inst->event, 0, FALSE);
        std::atomic<bool> stop{false};
        std::thread poller([&] {
            uint32_t wakeUp = 0;
            while (!stop) {
                // With a zero time-out an unposted event returns ERROR_TIMEOUT at once, so the
                // loop spins. The wakeUp result is ignored.
                if (DosWaitEventSem(inst->event, 0) == ERROR_TIMEOUT)
                    FlashRun(inst->movie, RUN_ADVANCE, nullptr, &wakeUp);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double cpu0 = processSeconds();
        auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kIdleSpan);
        double cpu = processSeconds() - cpu0;
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        stop = true;
        // The poller captures inst and stop by reference, so it must end before either goes away.
        poller.join();
        done(inst);
        ratio = cpu / wall;
    }
    state.counters["cpu_per_wall"] = ratio;
    MemScreenDestroyWindow(window);
}

}  // namespace

// One fixed pass, as each lasts at least 2.5 s and the library would otherwise choose the count
// itself.
BENCHMARK(BM_PausedMovieOnThePlayerThread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PausedMoviePolledWithoutWaiting)->Iterations(1)->Unit(benchmark::kMillisecond);
