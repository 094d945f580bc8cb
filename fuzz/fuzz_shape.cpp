// Shape records: the input is the body of a DefineShape3 tag, placed at depth 1 (its first two
// bytes are the character id) and drawn on two ticks, the second time mirrored and scaled.
#include "fuzzharness.h"
#include "swfwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace swftest;
    if (size < 2) return 0;
    int32_t id = data[0] | (data[1] << 8);
    Writer move;
    move.u8(0x05).u16(1).matrix(-1.5, 0, 0, 0.75, 5500, 4000);  // move | has-matrix, depth 1
    Bytes movieBytes =
        movie(MovieHeader{.frames = 2},
              {tag(TagDefineShape3, Bytes(data, data + size), true), placeObject2(1, id),
               showFrame(), tag(TagPlaceObject2, move), showFrame(), end()});
    fuzzharness::PlayConfig config;
    config.ticks = 2;
    config.width = 96;
    config.height = 72;
    config.events = {{0, 40, 30}, {1, 40, 30}};
    fuzzharness::playMovie(movieBytes.data(), movieBytes.size(), config);
    return 0;
}
