// GifPalette: at most 255 colours for a GIF, from the colours of one or more pictures. When the
// pictures hold no more colours than that, the palette is exactly theirs; otherwise median cut
// over a 5-bit-per-channel histogram (Heckbert's algorithm), each colour the mean of its box.
#ifndef SWF_TOOLS_EXPORT_GIFPALETTE_H
#define SWF_TOOLS_EXPORT_GIFPALETTE_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class GifPalette {
  public:
    // The most colours a palette holds: one index of the 256 stays free for transparency.
    static constexpr int kMaxColours = 255;

    GifPalette();
    void reset();
    // Counts count pixels of 8-bit RGBA (alpha ignored), stepping stride bytes between them.
    void add(const uint8_t *rgba, size_t count, size_t stride = 4);
    // Makes the palette from what was counted; after it, indexOf answers.
    void build();

    // The colours as 0xRRGGBB.
    const std::vector<uint32_t> &getColours() const { return colours; }
    bool isExact() const { return exact; }
    uint8_t indexOf(uint8_t r, uint8_t g, uint8_t b) const {
        uint32_t rgb = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        if (exact) {
            if (rgb == lastColour) return lastIndex;
            auto it = exactIndex.find(rgb);
            uint8_t index = it == exactIndex.end() ? 0 : it->second;
            lastColour = rgb;
            lastIndex = index;
            return index;
        }
        return cellIndex[cellOf(r, g, b)];
    }

  private:
    static uint32_t cellOf(uint8_t r, uint8_t g, uint8_t b) {
        return uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3);
    }
    void medianCut();

    // Per 5-5-5 cell: how many pixels and the sums of their channels.
    std::vector<uint32_t> cellCount;
    std::vector<uint64_t> cellSum;  // three sums a cell
    // The distinct colours seen, while there are no more than kMaxColours.
    std::unordered_map<uint32_t, uint8_t> exactIndex;
    bool tooManyColours = false;
    bool exact = true;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> cellIndex;  // for median cut: the palette index of each cell
    mutable uint32_t lastColour = 0xffffffff;
    mutable uint8_t lastIndex = 0;
};

#endif
