// Clip masks: made by drawing into them, then intersected with the mask in force.
#include "clipmask.h"

#include <algorithm>

#include "composite.h"
#include "movielimits.h"

// Keeps a stack of byte masks: beginLayer pushes an empty one to draw into, endLayer puts it in
// force and popTo brings back the one below. Buffers survive a reset at the same size, since
// beginLayer zeroes what it reuses.
void ClipStack::reset(int32_t w, int32_t h) {
    if (w != width || h != height) layers.clear();
    width = std::max(w, 0);
    height = std::max(h, 0);
    count = activeCount = 0;
    buildingLayer = false;
}

void ClipStack::beginLayer(int32_t clipDepth) {
    if (count == layers.size()) layers.emplace_back();
    Layer &layer = layers[count++];
    layer.coverage.assign(static_cast<size_t>(width) * height, 0);
    layer.clipDepth = clipDepth;
    buildingLayer = true;
}

void ClipStack::endLayer() {
    if (!buildingLayer) return;
    buildingLayer = false;
    Layer &layer = layers[count - 1];
    if (activeCount) {
        const std::vector<uint8_t> &outer = layers[activeCount - 1].coverage;
        // The outer mask already includes the clips around it, so one multiplication is enough:
        // 128 through 128 leaves 64.
        for (size_t i = 0; i < layer.coverage.size(); i++)
            layer.coverage[i] =
                static_cast<uint8_t>(composite::mul255(layer.coverage[i], outer[i]));
    }
    activeCount = count;
}

void ClipStack::popTo(size_t level) {
    if (level >= count) return;
    count = level;
    activeCount = std::min(activeCount, count);
    buildingLayer = false;
}
