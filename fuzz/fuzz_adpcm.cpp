// The ADPCM decoder on its own: the first byte picks mono or stereo and how many sample frames
// to ask for in each of up to four calls; the rest is the sound data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adpcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    int32_t stereo = data[0] & 1;
    int calls = 1 + ((data[0] >> 1) & 3);
    int32_t frames = 1 + (int32_t{data[1]} | int32_t{data[2]} << 8);
    const uint8_t *begin = data + 3;
    // A copy of exactly the data, so that a read past its end is caught.
    std::vector<uint8_t> sound(begin, data + size);
    Adpcm decoder(sound.data(), sound.data() + sound.size(), stereo);
    std::vector<uint8_t> out(static_cast<size_t>(frames) * (stereo ? 4 : 2));
    for (int i = 0; i < calls; ++i) decoder.decompress(out.data(), frames);
    return 0;
}
