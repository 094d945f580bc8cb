// The engine's messages: formatting, the current sink of each thread, and the default printing.
#include "message.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace message {

namespace {

// Each thread runs the calls of its own movies, so each has its own current sink. They are kept
// in a registry rather than in a thread-local variable: the engine also lives in the plug-in, a
// library loaded at run time, whose thread-local storage the leak checker cannot walk. A thread
// has an entry only while it is inside a call with a scope.
std::mutex registryLock;
std::vector<std::pair<std::thread::id, const Sink *>> &registry() {
    static std::vector<std::pair<std::thread::id, const Sink *>> entries;
    return entries;
}

auto entryOf(std::thread::id thread) {
    auto &entries = registry();
    return std::find_if(entries.begin(), entries.end(),
                        [thread](const auto &e) { return e.first == thread; });
}

void deliver(Level level, const char *text) {
    Sink sink;
    {
        std::lock_guard guard(registryLock);
        auto e = entryOf(std::this_thread::get_id());
        if (e != registry().end() && e->second) sink = *e->second;
    }
    // The host's handler runs outside the lock: it may take its time.
    if (sink.handler)
        sink.handler(level, text, sink.userData);
    else
        print(level, text);
}

}  // namespace

void print(int32_t level, const char *text) {
    FILE *out = level == Info ? stdout : stderr;
    std::fputs(text, out);
    std::fputc('\n', out);
}

void sendText(Level level, const char *text) {
    deliver(level, text ? text : "");
}

void send(Level level, const char *format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        deliver(level, small);
        return;
    }
    // Longer than the usual message: formatted again at its full length.
    auto text = std::make_unique<char[]>(static_cast<size_t>(n) + 1);
    va_start(args, format);
    std::vsnprintf(text.get(), static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    deliver(level, text.get());
}

Scope::Scope(const Sink *sink) {
    std::lock_guard guard(registryLock);
    auto e = entryOf(std::this_thread::get_id());
    if (e == registry().end()) {
        registry().emplace_back(std::this_thread::get_id(), sink);
        outermost = true;
        return;
    }
    previous = e->second;
    e->second = sink;
}

Scope::~Scope() {
    std::lock_guard guard(registryLock);
    auto e = entryOf(std::this_thread::get_id());
    if (e == registry().end()) return;
    if (outermost)
        registry().erase(e);
    else
        e->second = previous;
}

}  // namespace message
