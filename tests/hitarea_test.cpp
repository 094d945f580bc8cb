// Unregistering a hit id clears only inside the area its spans covered; the result must be the
// same as clearing every byte of its slot across the whole map, with overlapping slots, spans
// clipped at the canvas's borders and slots given back and taken again.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "surface_fixture.h"

using namespace swftest;

TEST(HitArea, UnregisterClearsWhatAWholeMapPassWould) {
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int round = 0; round < 200; round++) {
        const int32_t w = any(1, 64), h = any(1, 48);
        auto s = makeSurface(w, h, 4);
        std::vector<int32_t> ids;
        for (int32_t id = 1; id <= any(1, 8); id++) {
            ASSERT_NE(s->registerHitId(id), 0);
            ids.push_back(id);
        }
        const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
        for (int step = 0; step < 40; step++) {
            const int32_t id =
                ids[static_cast<size_t>(any(0, static_cast<int32_t>(ids.size()) - 1))];
            if (any(0, 5) == 0) {
                // Give the id back and take it again: the new slot starts with no area.
                std::vector<uint8_t> expected(s->getHitMap().data(), s->getHitMap().data() + bytes);
                int32_t slot = 0;
                for (int k = 1; k < 256; k++)
                    if (s->getHitMap().slotId(k) == id) slot = k;
                std::replace(expected.begin(), expected.end(), static_cast<uint8_t>(slot),
                             uint8_t{0});
                s->unregisterHitId(id);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), s->getHitMap().data()))
                    << "round " << round << ", step " << step << ", seed " << seed;
                ASSERT_NE(s->registerHitId(id), 0);
                continue;
            }
            int32_t slot = 0;
            for (int k = 1; k < 256; k++)
                if (s->getHitMap().slotId(k) == id) slot = k;
            const int32_t y = any(-2, h + 1);
            const int32_t x1 = any(-400, 20 * w + 400), x2 = any(-400, 20 * w + 400);
            s->fillHitSpan(static_cast<uint8_t>(slot), y, x1, x2);
        }
    }
}
