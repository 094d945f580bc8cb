// Event semaphores, threads and module resources of the platform's kernel services.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bsedos.h"
#include "memscreen.h"
#include "pmwin.h"

namespace {

// Ties one event semaphore to a scope, so a test that leaves early on a failed assertion still
// closes its handle.
struct Sem {
    HEV h = 0;
    explicit Sem(bool posted = false) { DosCreateEventSem(nullptr, &h, 0, posted); }
    ~Sem() { DosCloseEventSem(h); }
};

}  // namespace

TEST(EventSem, PostedStaysPostedUntilReset) {
    Sem s;
    // Starts at a value no check expects, so the 0 below proves that the refused reset still wrote
    // the count.
    ULONG count = 99;
    EXPECT_EQ(DosResetEventSem(s.h, &count), ERROR_ALREADY_RESET);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosWaitEventSem(s.h, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosPostEventSem(s.h), NO_ERROR);
    // A second post is refused as already posted but still counted, which is why the reset below
    // reports 2.
    EXPECT_EQ(DosPostEventSem(s.h), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosWaitEventSem(s.h, SEM_IMMEDIATE_RETURN), NO_ERROR);
    // A wait does not use up the post: this second wait returns too, and would hang the test if
    // the first had cleared the event.
    EXPECT_EQ(DosWaitEventSem(s.h, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosResetEventSem(s.h, &count), NO_ERROR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(DosWaitEventSem(s.h, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);

    Sem initially(true);
    EXPECT_EQ(DosWaitEventSem(initially.h, SEM_IMMEDIATE_RETURN), NO_ERROR);
}

TEST(EventSem, UnknownAndClosedHandlesAreRefused) {
    HEV h = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &h, 0, FALSE), NO_ERROR);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
    // The variable keeps its old value after the close, so the calls from here on present a stale
    // handle.
    EXPECT_EQ(DosCloseEventSem(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosPostEventSem(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosResetEventSem(h, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosWaitEventSem(h, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosWaitEventSem(0, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCreateEventSem(nullptr, nullptr, 0, FALSE), ERROR_INVALID_PARAMETER);
}

// On the manual clock a timed wait does not sleep: it moves the clock to its deadline.
TEST(EventSem, ManualClockWaitMovesTheClockToItsDeadline) {
    MemScreenSetClock(5000);
    Sem s;
    EXPECT_EQ(DosWaitEventSem(s.h, 53), ERROR_TIMEOUT);
    EXPECT_EQ(WinGetCurrentTime(nullptr), 5053u);
    // With a time-out of 0 the deadline is the present moment, so the clock stays at 5053.
    EXPECT_EQ(DosWaitEventSem(s.h, 0), ERROR_TIMEOUT);
    EXPECT_EQ(WinGetCurrentTime(nullptr), 5053u);
    DosPostEventSem(s.h);
    // An event already posted ends the wait before its deadline matters: the clock does not go on
    // to 6053.
    EXPECT_EQ(DosWaitEventSem(s.h, 1000), NO_ERROR);
    EXPECT_EQ(WinGetCurrentTime(nullptr), 5053u);
    // The clock outlives this test, and the next one measures real time.
    MemScreenRealClock();
}

// A wait blocks until another thread posts; on the real clock a time-out takes its time.
TEST(EventSem, WaitWakesOnAPostFromAnotherThread) {
    Sem s;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_EQ(DosWaitEventSem(s.h, SEM_INDEFINITE_WAIT), NO_ERROR);
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Catches a wait that returns without a post. A waiter that has not started yet passes this
    // check as well, so the pause gives it time to block.
    EXPECT_FALSE(woke);
    DosPostEventSem(s.h);
    waiter.join();
    EXPECT_TRUE(woke);

    Sem idle;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(DosWaitEventSem(idle.h, 30), ERROR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
}

// The wait hook runs first, on the waiting thread, and the wait sees what it did.
TEST(EventSem, WaitHookActsBeforeTheWait) {
    Sem s;
    struct Seen {
        HEV event = 0;
        ULONG timeout = 0;
    } seen;
    // The lambda captures nothing so that it can serve as a plain function pointer; its state
    // arrives through the data pointer. Its post is what ends the indefinite wait below.
    DosSetWaitHook(
        [](HEV event, ULONG timeout, void *data) {
            auto *p = static_cast<Seen *>(data);
            p->event = event;
            p->timeout = timeout;
            DosPostEventSem(event);
        },
        &seen);
    EXPECT_EQ(DosWaitEventSem(s.h, SEM_INDEFINITE_WAIT), NO_ERROR);
    // The hook holds the address of a local, so it must be gone before the test returns.
    DosSetWaitHook(nullptr, nullptr);
    EXPECT_EQ(seen.event, s.h);
    EXPECT_EQ(seen.timeout, SEM_INDEFINITE_WAIT);
}

namespace {
// How far the thread function got: 0 not started, 1 entered, 2 ran past the early exit.
std::atomic<int> reached{0};
void endsEarly(void *arg) {
    reached = 1;
    if (arg) _endthread();
    reached = 2;
}
// Reports on the calling thread, so it has to run on the thread being measured.
size_t stackOfThisThread() {
    pthread_attr_t attr;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}
}  // namespace

// A thread ends by returning or through _endthread; waiting for it works once it ran and any number
// of times after.
TEST(Threads, EndAndWait) {
    for (bool viaEndThread : {false, true}) {
        reached = 0;
        // The argument only acts as a flag: non-null sends the thread out through _endthread,
        // leaving reached at 1, and null lets it return normally at 2.
        int id = _beginthread(endsEarly, nullptr, 65536, viaEndThread ? &reached : nullptr);
        ASSERT_GT(id, 0);
        TID tid = static_cast<TID>(id);
        EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
        EXPECT_EQ(reached, viaEndThread ? 1 : 2);
        EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
        EXPECT_EQ(DosWaitThread(&tid, DCWW_NOWAIT), NO_ERROR);
    }
    TID never = 0x7FFFFFFF;
    EXPECT_EQ(DosWaitThread(&never, DCWW_WAIT), ERROR_INVALID_THREADID);
    TID any = 0;
    EXPECT_EQ(DosWaitThread(&any, DCWW_WAIT), ERROR_INVALID_THREADID);
    EXPECT_EQ(_beginthread(nullptr, nullptr, 65536, nullptr), -1);
}

TEST(Threads, RunningThreadIsNotTerminatedAndGetsItsStack) {
    // Static storage lets the thread's lambda use these three without capturing them, which it
    // must not do to convert to a function pointer.
    static Sem go;
    static std::atomic<size_t> stack{0};
    static std::atomic<TID> self{0};
    int id = _beginthread(
        [](void *) {
            stack = stackOfThisThread();
            self = DosQueryCurrentThread();
            DosWaitEventSem(go.h, SEM_INDEFINITE_WAIT);
        },
        nullptr, 300000, nullptr);
    ASSERT_GT(id, 0);
    TID tid = static_cast<TID>(id);
    // The thread cannot have ended here, however the two are scheduled, because it needs the post
    // below to get past its wait.
    EXPECT_EQ(DosWaitThread(&tid, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    DosPostEventSem(go.h);
    EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    // At least, not exactly: 300000 is no whole number of 4096-byte pages, so the size may be
    // rounded up. The finished wait guarantees that both values were stored.
    EXPECT_GE(stack.load(), 300000u);
    EXPECT_EQ(self.load(), tid);
    // The test's own thread was not started by _beginthread and reports 0.
    EXPECT_EQ(DosQueryCurrentThread(), 0u);
}
