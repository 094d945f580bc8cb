// swfplay's URL filter: the line printed for a movie's request and whether the desktop's opener
// may be given it. The input is the URL, then (after the first NUL) the target.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "urlopener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view all(reinterpret_cast<const char *>(data), size);
    size_t nul = all.find('\0');
    std::string_view url = all.substr(0, nul);
    std::string_view target =
        nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    std::string line = UrlOpener::describe(url, target);
    // Nothing a movie writes may reach the terminal as a control character.
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7F) __builtin_trap();
    if (UrlOpener::mayOpen(url)) {
        // Schemes are matched without regard to case.
        std::string scheme(url.substr(0, 8));
        for (char &c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme.rfind("http://", 0) != 0 && scheme.rfind("https://", 0) != 0) __builtin_trap();
        for (unsigned char c : url)
            if (c <= 0x20 || c == 0x7F) __builtin_trap();
    }
    // Printing only: the opener stays off, so nothing is started.
    static FILE *sink = std::fopen("/dev/null", "w");
    if (!sink) return 0;
    UrlOpener printer(false, sink);
    if (printer.handle(url, target)) __builtin_trap();
    return 0;
}
