// swfplay's page reader: the page is parsed as a browser would and every embed is resolved to a
// local path. The first byte's bits pick what else is asked of the text: the URL resolver and
// the type test on the whole input, and the page-or-movie guess.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pagereader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    uint8_t pick = data[0];
    std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    static const PageReader reader(MovieType{"application/x-shockwave-flash", "swf"},
                                   "/nonexistent/pages");
    PageContents contents = reader.read(text);
    if (contents.movies.size() > kMaxPageMovies) __builtin_trap();
    for (const PageMovie &m : contents.movies)
        if (m.width < 0 || m.height < 0 || m.width > kMaxEmbedSide || m.height > kMaxEmbedSide)
            __builtin_trap();
    if (pick & 1) {
        std::filesystem::path out;
        reader.resolve(text, out);
    }
    if (pick & 2) {
        size_t half = text.size() / 2;
        reader.isOurs(text.substr(0, half), text.substr(half));
    }
    if (pick & 4) looksLikePage("page.html", text);
    return 0;
}
