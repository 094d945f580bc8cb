// Action lists run on the script machine. The first byte of the input chooses the movie's
// version (4 to 7) and how many ticks it plays; the rest is one action list, run as the main
// timeline's frame actions, as a clip's frame actions and as its enterFrame clip action, beside a
// sprite named "ball" that the list can reach, duplicate and move, with key and pointer events
// between the ticks.
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "flash.h"
#include "fuzzharness.h"

using fuzzharness::putTag;
using fuzzharness::putU16;
using fuzzharness::putU32;

namespace {

void ignoreTrace(const char *, void *) {}
void ignoreMessage(int32_t, const char *, void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const uint8_t version = static_cast<uint8_t>(4 + (choice & 3));
    const int ticks = 1 + (choice >> 2 & 7);
    std::vector<uint8_t> actions(data + 1, data + size);
    actions.push_back(0);

    std::vector<uint8_t> tags;
    // The sprite: one frame with the list as its frame actions.
    std::vector<uint8_t> sprite;
    putU16(sprite, 2);
    putU16(sprite, 1);
    putTag(sprite, 12, actions.data(), actions.size());  // DoAction
    putTag(sprite, 1, nullptr, 0);                       // ShowFrame
    putTag(sprite, 0, nullptr, 0);                       // End
    putTag(tags, 39, sprite.data(), sprite.size());      // DefineSprite
    // PlaceObject2: character, name "ball", clip actions answering load and enterFrame.
    std::vector<uint8_t> place = {0x02 | 0x20 | 0x80};
    putU16(place, 1);
    putU16(place, 2);
    for (char c : std::string_view("ball")) place.push_back(static_cast<uint8_t>(c));
    place.push_back(0);
    const bool wide = version >= 6;
    putU16(place, 0);
    if (wide)
        putU32(place, 0x03);
    else
        putU16(place, 0x03);
    if (wide)
        putU32(place, 0x03);
    else
        putU16(place, 0x03);
    putU32(place, static_cast<uint32_t>(actions.size()));
    place.insert(place.end(), actions.begin(), actions.end());
    if (wide)
        putU32(place, 0);
    else
        putU16(place, 0);
    putTag(tags, 26, place.data(), place.size());
    putTag(tags, 12, actions.data(), actions.size());  // the main timeline's
    putTag(tags, 1, nullptr, 0);
    putTag(tags, 1, nullptr, 0);
    putTag(tags, 0, nullptr, 0);
    std::vector<uint8_t> file = fuzzharness::wrapMovie(tags, 2);
    file[3] = version;

    auto *buffer = static_cast<unsigned char *>(std::malloc(file.size()));
    if (!buffer) return 0;
    std::copy(file.begin(), file.end(), buffer);
    FlashCreateOptions options{nullptr, ignoreMessage, nullptr};
    FlashHandle h = FlashCreateEx(buffer, static_cast<uint32_t>(file.size()), &options, nullptr);
    if (!h) {
        std::free(buffer);
        return 0;
    }
    FlashSetTraceHandler(h, ignoreTrace, nullptr);
    FlashSetOptions(h, OPT_LOOP);
    for (int t = 0; t < ticks; ++t) {
        FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
        HostInput key{t & 1 ? HOST_KEYUP : HOST_KEYDOWN, 37 + (t & 3), 'a' + t};
        FlashRun(h, RUN_EVENT, &key, nullptr);
    }
    FlashDestroy(h);
    return 0;
}
