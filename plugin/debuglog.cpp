/*
 * Measures each message, formats it into an exact-size buffer, then appends it to a log file,
 * taking switch and folder from the environment.
 */
#include "debuglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

void debugLog(const char *fileName, const char *format, ...) {
    if (!fileName || !format || !tracingOn()) return;
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the second pass needs its own copy.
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

    std::FILE *f = std::fopen(logPath(fileName).c_str(), "a");
    if (!f) return;
    // For "New\n", n is 4 and this holds 6 bytes, so fwrite cannot fill it; it must outlive
    // fclose.
    std::vector<char> streamBuffer(message.size() + 1);
    std::setvbuf(f, streamBuffer.data(), _IOFBF, streamBuffer.size());
    std::fwrite(message.data(), 1, static_cast<size_t>(n), f);
    std::fflush(f);
    std::fclose(f);
}
