#include "moviebudget.h"

#include <algorithm>

namespace {

template <typename T>
T within(T wanted, T most) {
    return std::clamp<T>(wanted, 0, most);
}

}  // namespace

MovieLimits MovieBudget::clamp(const MovieLimits &w) {
    const MovieLimits d;
    MovieLimits c;
    c.decodedBytes = within(w.decodedBytes, d.decodedBytes);
    c.spriteNesting = within(w.spriteNesting, d.spriteNesting);
    c.glyphReadUnitsPerTagByte = within(w.glyphReadUnitsPerTagByte, d.glyphReadUnitsPerTagByte);
    c.preparedFillBytes = within(w.preparedFillBytes, d.preparedFillBytes);
    c.drawsPerFrame = within(w.drawsPerFrame, d.drawsPerFrame);
    c.drawWorkCanvasesPerFrame = within(w.drawWorkCanvasesPerFrame, d.drawWorkCanvasesPerFrame);
    c.minDrawWork = within(w.minDrawWork, d.minDrawWork);
    c.controlsPerFrame = within(w.controlsPerFrame, d.controlsPerFrame);
    c.textDrawRecords = within(w.textDrawRecords, d.textDrawRecords);
    c.renderNesting = within(w.renderNesting, d.renderNesting);
    c.jumpChain = within(w.jumpChain, d.jumpChain);
    c.actionsPerTick = within(w.actionsPerTick, d.actionsPerTick);
    c.scriptCallDepth = within(w.scriptCallDepth, d.scriptCallDepth);
    c.scriptStackValues = within(w.scriptStackValues, d.scriptStackValues);
    c.scriptObjects = within(w.scriptObjects, d.scriptObjects);
    c.scriptStringBytes = within(w.scriptStringBytes, d.scriptStringBytes);
    c.clips = within(w.clips, d.clips);
    return c;
}

void MovieBudget::setPlayLimits(const MovieLimits &wanted) {
    MovieLimits next = clamp(wanted);
    next.decodedBytes = limits.decodedBytes;
    next.spriteNesting = limits.spriteNesting;
    next.glyphReadUnitsPerTagByte = limits.glyphReadUnitsPerTagByte;
    limits = next;
}

bool MovieBudget::enterSpriteDefinition() {
    if (spriteDefinitions >= limits.spriteNesting) return false;
    ++spriteDefinitions;
    return true;
}

bool MovieBudget::enterJump() {
    if (jumps >= limits.jumpChain) return false;
    ++jumps;
    return true;
}

MovieBudget::Frame::Frame(MovieBudget &b) : budget(b) {
    if (budget.frames++ == 0) {
        budget.draws = 0;
        budget.work = 0;
        budget.controls = 0;
        budget.actions = 0;
    }
}
