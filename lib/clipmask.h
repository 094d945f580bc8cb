// ClipStack: the clip layers of the high-quality path. A clip layer's fill area becomes a
// coverage mask (one byte per canvas pixel) that the layers above it, up to its clip depth, are
// drawn through; a clip inside another is intersected with it (the masks multiply).
#ifndef SWF_CLIPMASK_H
#define SWF_CLIPMASK_H

#include <cstddef>
#include <cstdint>
#include <vector>

class ClipStack {
  public:
    // Sizes the masks for a canvas; forgets every layer.
    void reset(int32_t width, int32_t height);

    // Starts a mask that will hold for depths up to clipDepth; what is drawn until endLayer goes
    // into it (the coverage it adds), not onto the canvas.
    void beginLayer(int32_t clipDepth);
    // Finishes the mask begun last, intersected with the one in force, and puts it in force.
    void endLayer();
    bool building() const { return buildingLayer; }
    // The mask being made (row after row, width bytes each); only while building.
    uint8_t *buildBuffer() { return layers[count - 1].coverage.data(); }

    // The mask in force, or null when no clip layer is.
    const uint8_t *active() const {
        return activeCount ? layers[activeCount - 1].coverage.data() : nullptr;
    }
    size_t level() const { return count; }
    int32_t topClipDepth() const { return count ? layers[count - 1].clipDepth : 0; }
    // Drops layers until level is left.
    void popTo(size_t level);
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }

  private:
    struct Layer {
        std::vector<uint8_t> coverage;
        int32_t clipDepth = 0;
    };
    // Layers stay allocated for reuse; count of them are in use, activeCount finished.
    std::vector<Layer> layers;
    size_t count = 0;
    size_t activeCount = 0;
    bool buildingLayer = false;
    int32_t width = 0;
    int32_t height = 0;
};

#endif
