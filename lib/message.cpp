// The engine's messages: formatting, the current sink of each thread, and the default printing.
#include "message.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace message {

namespace {

// Each thread runs the calls of its own movies, so each has its own current sink.
thread_local const Sink *current = nullptr;

void deliver(Level level, const char *text) {
    const Sink *sink = current;
    if (sink && sink->handler)
        sink->handler(level, text, sink->userData);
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

Scope::Scope(const Sink *sink) : previous(current) {
    current = sink;
}

Scope::~Scope() {
    current = previous;
}

}  // namespace message
