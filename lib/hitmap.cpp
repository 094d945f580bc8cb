// HitMap: slots, hit tests and the covered-area bookkeeping behind unregistering.
#include "hitmap.h"

#include <algorithm>
#include <cstring>

// The size is stored before reset, which uses it to decide how many bytes to clear.
void HitMap::allocate(int32_t w, int32_t h, size_t spareBytes) {
    width = w;
    height = h;
    bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h + spareBytes);
    reset();
}

void HitMap::release() {
    bytes.reset();
    width = height = 0;
}

// The whole table is searched for id before a free slot is taken, since a lower slot may have been
// freed meanwhile: with slot 1 free and slot 2 holding 7, registering 7 gives 0, not 1. Id 0 gets
// 0 too, as it equals the free mark.
int32_t HitMap::registerHitId(int32_t id) {
    for (int slot = 1; slot < 256; ++slot)
        if (slots[slot] == id) return 0;
    for (int slot = 1; slot < 256; ++slot) {
        if (slots[slot] == 0) {
            slots[slot] = id;
            areas[slot] = Area{};
            return slot;
        }
    }
    return 0;
}

void HitMap::unregisterHitId(int32_t id) {
    if (id == 0) return;  // 0 marks a free slot
    for (int slot = 1; slot < 256; ++slot) {
        if (slots[slot] != id) continue;
        slots[slot] = 0;
        const Area area = areas[slot];
        areas[slot] = Area{};
        if (!bytes || area.x1 <= area.x0 || area.y1 <= area.y0) return;
        const int32_t x0 = std::max(area.x0, 0), x1 = std::min(area.x1, width);
        const int32_t y0 = std::max(area.y0, 0), y1 = std::min(area.y1, height);
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t *row = bytes.get() + static_cast<size_t>(y) * width;
            // Only bytes still equal to slot are cleared, because another slot's area may have
            // been written over part of this rectangle.
            std::replace(row + x0, row + x1, static_cast<uint8_t>(slot), uint8_t{0});
        }
        return;
    }
}

int32_t HitMap::hitTest(int32_t id, int32_t x, int32_t y) const {
    if (!bytes || id == 0) return 0;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    uint8_t slot = bytes[static_cast<size_t>(y) * width + x];
    return slot != 0 && slots[slot] == id ? 1 : 0;
}

void HitMap::noteHitArea(uint8_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x1 <= x0 || y1 <= y0) return;
    Area &a = areas[slot];
    // The first rectangle replaces the empty area instead of being merged with it; merging (50,
    // 50)-(60, 60) with all zeros would stretch the area to the origin.
    if (a.x1 <= a.x0) {
        a = Area{x0, y0, x1, y1};
        return;
    }
    a.x0 = std::min(a.x0, x0);
    a.y0 = std::min(a.y0, y0);
    a.x1 = std::max(a.x1, x1);
    a.y1 = std::max(a.y1, y1);
}

void HitMap::markSpan(uint8_t slot, int32_t y, int32_t c1, int32_t c2) {
    // Also keeps a negative length from becoming a huge size_t in the memset.
    if (c2 <= c1) return;
    std::memset(bytes.get() + static_cast<size_t>(y) * static_cast<size_t>(width) + c1, slot,
                static_cast<size_t>(c2 - c1));
    noteHitArea(slot, c1, y, c2, y + 1);
}

void HitMap::reset() {
    std::fill(std::begin(slots), std::end(slots), 0);
    std::fill(std::begin(areas), std::end(areas), Area{});
    if (bytes && width > 0 && height > 0)
        std::memset(bytes.get(), 0, static_cast<size_t>(width) * height);
}
