// Kernel services of bsedos.h on POSIX threads and the C++ standard library. Shared by every back
// end; the millisecond clock is the virtual screen's, so that a manual clock drives timed waits
// too.
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "bsedos.h"
#include "virtualscreen.h"

namespace {

// An event stays posted until it is reset, so a post releases all its waiters. The mutex guards
// the other fields; waiters lets DosCloseEventSem refuse to close an event in use.
struct Event {
    std::mutex mutex;
    std::condition_variable posted;
    bool isPosted = false;
    ULONG postCount = 0;
    int waiters = 0;
};

// The handle table and the wait hook, both guarded by this mutex. Where the table's and an event's
// mutex are held together, the table's is taken first.
struct Events {
    std::mutex mutex;
    HEV next = 1;
    std::map<HEV, std::shared_ptr<Event>> open;
    DosWaitHook hook = nullptr;
    void *hookData = nullptr;
};

Events &events() {
    static Events e;
    return e;
}

// The shared pointer keeps the event alive for the caller after the table's mutex is released,
// even if the handle is closed meanwhile.
std::shared_ptr<Event> findEvent(HEV handle) {
    Events &e = events();
    std::lock_guard lock(e.mutex);
    auto it = e.open.find(handle);
    return it == e.open.end() ? nullptr : it->second;
}

// When the clock is manual: moves it on to start + timeout and returns true. The start is read
// here, after the hook had its say.
bool manualTimeOut(ULONG timeout) {
    vscreen::State &s = vscreen::state();
    std::lock_guard lock(s.mutex);
    if (!s.manualClock) return false;
    // Nobody sleeps on a manual clock: the wait counts as timed out at once, and time jumps by its
    // whole length.
    s.manualTime += timeout;
    return true;
}

struct Threads {
    std::mutex mutex;
    std::condition_variable ended;
    // Starts at 1 because a pthread key's destructor runs only for a non-null value, and 0 marks a
    // thread that was not begun here.
    TID next = 1;
    std::set<TID> running;  // erased when the thread has ended
    pthread_key_t key;
    Threads();
};

void threadEnded(void *value);

Threads::Threads() {
    pthread_key_create(&key, threadEnded);
}

Threads &threads() {
    static Threads t;
    return t;
}

// Runs when a thread of ours ends, by returning or through _endthread.
void threadEnded(void *value) {
    TID id = static_cast<TID>(reinterpret_cast<uintptr_t>(value));
    Threads &t = threads();
    std::lock_guard lock(t.mutex);
    t.running.erase(id);
    t.ended.notify_all();
}

thread_local TID currentThread = 0;

struct ThreadStart {
    void (*start)(void *);
    void *arg;
    TID id;
};

void *threadMain(void *p) {
    std::unique_ptr<ThreadStart> s(static_cast<ThreadStart *>(p));
    currentThread = s->id;
    // The id is stored as the key's value so that threadEnded receives it when the thread ends,
    // whichever way it ends.
    pthread_setspecific(threads().key, reinterpret_cast<void *>(static_cast<uintptr_t>(s->id)));
    void (*start)(void *) = s->start;
    void *arg = s->arg;
    // Freed before start runs, because start may leave through _endthread and not come back here.
    s.reset();
    start(arg);
    return nullptr;
}

}  // namespace

extern "C" {

APIRET DosCreateEventSem(const char *, PHEV event, ULONG, BOOL initialState) {
    if (!event) return ERROR_INVALID_PARAMETER;
    auto ev = std::make_shared<Event>();
    ev->isPosted = initialState != 0;
    Events &e = events();
    std::lock_guard lock(e.mutex);
    *event = e.next++;
    e.open.emplace(*event, std::move(ev));
    return NO_ERROR;
}

APIRET DosCloseEventSem(HEV event) {
    Events &e = events();
    std::lock_guard lock(e.mutex);
    auto it = e.open.find(event);
    if (it == e.open.end()) return ERROR_INVALID_HANDLE;
    {
        // A waiter counts itself under this mutex, so the check and the refusal see a settled
        // number.
        std::lock_guard evLock(it->second->mutex);
        if (it->second->waiters > 0) return ERROR_SEM_BUSY;
    }
    e.open.erase(it);
    return NO_ERROR;
}

APIRET DosPostEventSem(HEV event) {
    std::shared_ptr<Event> ev = findEvent(event);
    if (!ev) return ERROR_INVALID_HANDLE;
    std::lock_guard lock(ev->mutex);
    // Posts are counted even when the event is already posted: after two posts, the second
    // answered with ERROR_ALREADY_POSTED, DosResetEventSem reports 2.
    ++ev->postCount;
    if (ev->isPosted) return ERROR_ALREADY_POSTED;
    ev->isPosted = true;
    ev->posted.notify_all();
    return NO_ERROR;
}

APIRET DosResetEventSem(HEV event, PULONG postCount) {
    std::shared_ptr<Event> ev = findEvent(event);
    if (!ev) return ERROR_INVALID_HANDLE;
    std::lock_guard lock(ev->mutex);
    if (postCount) *postCount = ev->postCount;
    if (!ev->isPosted) return ERROR_ALREADY_RESET;
    ev->isPosted = false;
    ev->postCount = 0;
    return NO_ERROR;
}

APIRET DosWaitEventSem(HEV event, ULONG timeout) {
    Events &e = events();
    DosWaitHook hook;
    void *hookData;
    {
        std::lock_guard lock(e.mutex);
        hook = e.hook;
        hookData = e.hookData;
    }
    // Called with no mutex held, so the hook may itself post, reset or close events. The event is
    // looked up only afterwards, and a post made by the hook satisfies this wait at once.
    if (hook) hook(event, timeout, hookData);

    std::shared_ptr<Event> ev = findEvent(event);
    if (!ev) return ERROR_INVALID_HANDLE;
    std::unique_lock lock(ev->mutex);
    if (ev->isPosted) return NO_ERROR;
    if (timeout == SEM_IMMEDIATE_RETURN) return ERROR_TIMEOUT;
    if (timeout != SEM_INDEFINITE_WAIT) {
        // The event's mutex is let go while manualTimeOut takes the screen model's, so the two are
        // not held together. A post that slips in meanwhile is caught by the predicate of the wait
        // below.
        lock.unlock();
        if (manualTimeOut(timeout)) return ERROR_TIMEOUT;
        lock.lock();
    }
    ++ev->waiters;
    bool posted = true;
    if (timeout == SEM_INDEFINITE_WAIT)
        ev->posted.wait(lock, [&] { return ev->isPosted; });
    else
        posted = ev->posted.wait_for(lock, std::chrono::milliseconds(timeout),
                                     [&] { return ev->isPosted; });
    --ev->waiters;
    return posted ? NO_ERROR : ERROR_TIMEOUT;
}

void DosSetWaitHook(DosWaitHook hook, void *data) {
    Events &e = events();
    std::lock_guard lock(e.mutex);
    e.hook = hook;
    e.hookData = data;
}

int _beginthread(void (*start)(void *), void *stack, unsigned stackSize, void *arg) {
    // A stack supplied by the caller is refused; the thread library allocates it.
    if (!start || stack) return -1;
    Threads &t = threads();
    TID id;
    {
        std::lock_guard lock(t.mutex);
        // The id is returned as an int with -1 for failure, so ids stop at INT_MAX.
        if (t.next > static_cast<TID>(INT_MAX)) return -1;
        id = t.next++;
        // Entered before the thread exists: a quick thread could otherwise end before its id was
        // in the set, and the id would then stay there for good.
        t.running.insert(id);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
    size_t page = 4096;
    // Rounded up to whole pages: 70000 becomes 18 * 4096 = 73728.
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
    auto *s = new ThreadStart{start, arg, id};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, threadMain, s);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete s;
        std::lock_guard lock(t.mutex);
        t.running.erase(id);
        return -1;
    }
    return static_cast<int>(id);
}

void _endthread(void) {
    // Does nothing on a thread that _beginthread did not start, such as the main one.
    if (currentThread != 0) pthread_exit(nullptr);
}

APIRET DosWaitThread(PTID thread, ULONG option) {
    if (!thread || *thread == 0) return ERROR_INVALID_THREADID;
    if (option != DCWW_WAIT && option != DCWW_NOWAIT) return ERROR_INVALID_PARAMETER;
    Threads &t = threads();
    std::unique_lock lock(t.mutex);
    TID id = *thread;
    // Ids are handed out in order, so one at or above next was never given. A lower one missing
    // from the running set has ended, which is how a finished thread can still be waited for.
    if (id >= t.next) return ERROR_INVALID_THREADID;
    // A thread waiting for its own end would never wake.
    if (id == currentThread && t.running.count(id)) return ERROR_INVALID_THREADID;
    if (option == DCWW_NOWAIT) return t.running.count(id) ? ERROR_THREAD_NOT_TERMINATED : NO_ERROR;
    t.ended.wait(lock, [&] { return !t.running.count(id); });
    return NO_ERROR;
}

TID DosQueryCurrentThread(void) {
    return currentThread;
}

APIRET DosLoadModule(char *failName, ULONG failLength, const char *name, PHMODULE module) {
    if (!name || !module) return ERROR_INVALID_PARAMETER;
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (failName && failLength > 0) {
            const char *why = dlerror();
            // The reason is cut to leave room for the terminator: a buffer of 8 gets at most 7
            // characters.
            size_t n = std::min<size_t>(std::strlen(why ? why : ""), failLength - 1);
            std::memcpy(failName, why ? why : "", n);
            failName[n] = '\0';
        }
        return ERROR_FILE_NOT_FOUND;
    }
    *module = reinterpret_cast<HMODULE>(handle);
    return NO_ERROR;
}

APIRET DosFreeModule(HMODULE module) {
    if (!module) return ERROR_INVALID_HANDLE;
    return dlclose(reinterpret_cast<void *>(module)) == 0 ? NO_ERROR : ERROR_INVALID_HANDLE;
}

APIRET DosQueryProcAddr(HMODULE module, ULONG, const char *name, void **address) {
    if (!module || !name || !address) return ERROR_INVALID_PARAMETER;
    void *p = dlsym(reinterpret_cast<void *>(module), name);
    if (!p) return ERROR_INVALID_NAME;
    *address = p;
    return NO_ERROR;
}

namespace {
APIRET findResource(HMODULE module, ULONG type, ULONG id, const DLLRESOURCE **found) {
    if (!module) return ERROR_INVALID_HANDLE;
    // The module exports its resources as an array under the name DLL_RESOURCE_TABLE. An entry of
    // size 0 ends it, so an empty resource cannot be listed.
    auto *table = static_cast<const DLLRESOURCE *>(
        dlsym(reinterpret_cast<void *>(module), DLL_RESOURCE_TABLE));
    if (!table) return ERROR_INVALID_MODULETYPE;
    for (; table->size != 0; ++table) {
        if (table->type == type && table->id == id) {
            *found = table;
            return NO_ERROR;
        }
    }
    return ERROR_INVALID_PARAMETER;
}
}  // namespace

APIRET DosGetResource(HMODULE module, ULONG type, ULONG id, void **data) {
    if (!data) return ERROR_INVALID_PARAMETER;
    const DLLRESOURCE *r = nullptr;
    APIRET rc = findResource(module, type, id, &r);
    // The caller gets the table's own pointer, not a copy, and on failure its variable is left as
    // it was.
    if (rc == NO_ERROR) *data = const_cast<void *>(r->data);
    return rc;
}

APIRET DosQueryResourceSize(HMODULE module, ULONG type, ULONG id, PULONG size) {
    if (!size) return ERROR_INVALID_PARAMETER;
    const DLLRESOURCE *r = nullptr;
    APIRET rc = findResource(module, type, id, &r);
    if (rc == NO_ERROR) *size = r->size;
    return rc;
}

}  // extern "C"
