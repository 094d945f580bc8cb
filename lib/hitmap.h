// HitMap: one byte per canvas pixel naming the slot whose hit area covers it, the character id
// each slot stands for, and per slot the rectangle its bytes may lie in, so that giving a slot
// back clears that rectangle instead of the whole map.
#ifndef SWF_HITMAP_H
#define SWF_HITMAP_H

#include <cstddef>
#include <cstdint>
#include <memory>

class HitMap {
  public:
    HitMap() = default;
    HitMap(const HitMap &) = delete;
    HitMap &operator=(const HitMap &) = delete;

    // A zeroed map of width x height bytes, every slot free. spareBytes more follow the map,
    // which nothing here reads or writes: room for guard bytes in checks that writes stay inside.
    void allocate(int32_t width, int32_t height, size_t spareBytes = 0);
    // Back to no map.
    void release();
    bool hasMap() const { return bytes != nullptr; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    // Row-major, row length width; null without a map.
    uint8_t *data() const { return bytes.get(); }

    // The lowest free slot of 1..255 for id, or 0 when id already holds one or none is free.
    int32_t registerHitId(int32_t id);
    // Frees id's slot and clears its bytes inside the area its spans covered, so the work
    // follows that area rather than the whole map.
    void unregisterHitId(int32_t id);
    // 1 when the byte at (x, y) is a slot held by id; 0 outside the map.
    int32_t hitTest(int32_t id, int32_t x, int32_t y) const;
    // The id slot 1..255 holds, 0 when it is free.
    int32_t slotId(int32_t slot) const { return slot > 0 && slot < 256 ? slots[slot] : 0; }
    // Widens the slot's covered area by the pixel rectangle [x0, x1) x [y0, y1): markSpan does
    // this itself; code that writes slot bytes into data() directly must say so here.
    void noteHitArea(uint8_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Sets columns [c1, c2) of row y, which lie inside the map, to slot.
    void markSpan(uint8_t slot, int32_t y, int32_t c1, int32_t c2);
    // Every slot freed, every byte 0.
    void reset();

  private:
    // Per slot, the pixel rectangle [x0, x1) x [y0, y1) its bytes may lie in; empty when
    // x1 <= x0.
    struct Area {
        int32_t x0, y0, x1, y1;
    };

    int32_t slots[256] = {};  // slot -> character id; slot 0 is never used, 0 = free
    Area areas[256] = {};
    std::unique_ptr<uint8_t[]> bytes;
    int32_t width = 0;
    int32_t height = 0;
};

#endif
