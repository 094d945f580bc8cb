#include "debuglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

bool tracingOn() {
    const char *v = std::getenv("SWF_PLAYER_TRACE");
    if (!v) return true;
    // The match is exact, so "OFF" or an empty value leaves tracing on.
    return std::strcmp(v, "0") != 0 && std::strcmp(v, "off") != 0 && std::strcmp(v, "no") != 0;
}

std::string logPath(const char *fileName) {
    const char *dir = std::getenv("SWF_PLAYER_TRACE_DIR");
    if (!dir || !*dir) return fileName;
    std::string path = dir;
    // back() needs a non-empty string, which the check above ensures.
    if (path.back() != '/') path += '/';
    return path + fileName;
}

// SWF_PLAYER_TRACE_MAX: the size in bytes past which the file is rolled over; 0 for none.
long traceLimit() {
    const char *v = std::getenv("SWF_PLAYER_TRACE_MAX");
    if (!v || !*v) return 0;
    char *end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    if (*end != '\0' || n <= 0) return 0;
    return n > (1ll << 40) ? (1l << 40) : static_cast<long>(n);
}

// A file grown past the limit becomes FILE.1 (replacing the one before), and the message starts
// a new FILE. The two threads of the shell may both get here: the lock makes one of them roll.
std::FILE *openForAppend(const std::string &path, size_t adding) {
    long limit = traceLimit();
    if (limit == 0) return std::fopen(path.c_str(), "a");
    static std::mutex rolling;
    std::lock_guard hold(rolling);
    std::FILE *f = std::fopen(path.c_str(), "a");
    if (!f) return nullptr;
    long size = std::ftell(f);
    if (size > 0 && size + static_cast<long>(adding) > limit) {
        std::fclose(f);
        std::rename(path.c_str(), (path + ".1").c_str());
        f = std::fopen(path.c_str(), "a");
    }
    return f;
}

}  // namespace

void debugLog(const char *fileName, const char *format, ...) {
    if (!fileName || !format || !tracingOn()) return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // The stream's buffer holds the whole message, so the flush writes it in one piece.
    std::vector<char> message(static_cast<size_t>(n) + 1);
    std::vsnprintf(message.data(), message.size(), format, again);
    va_end(again);

    std::FILE *f = openForAppend(logPath(fileName), static_cast<size_t>(n));
    if (!f) return;
    std::vector<char> streamBuffer(message.size() + 1);
    std::setvbuf(f, streamBuffer.data(), _IOFBF, streamBuffer.size());
    std::fwrite(message.data(), 1, static_cast<size_t>(n), f);
    std::fflush(f);
    std::fclose(f);
}
