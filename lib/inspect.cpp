// Inspection of a loaded movie: read-only views of the main timeline, its display list and the
// device's background for the tools.
#include "inspect.h"

#include <algorithm>

#include "button.h"
#include "displaylist.h"
#include "flashmovie.h"
#include "program.h"

// The inspection kinds are the timeline's control kinds.
constexpr bool sameKind(int inspected, ControlKind kind) {
    return inspected == static_cast<int>(kind);
}
static_assert(sameKind(INSPECT_PLACE, CtlPlace) && sameKind(INSPECT_PLACE2, CtlPlace2) &&
              sameKind(INSPECT_REMOVE, CtlRemove) &&
              sameKind(INSPECT_REMOVE_AT_DEPTH, CtlRemoveAtDepth) &&
              sameKind(INSPECT_ACTIONS, CtlActions) &&
              sameKind(INSPECT_SOUND_START, CtlSoundStart) &&
              sameKind(INSPECT_SOUND_STOP_ALL, CtlSoundStopAll) &&
              sameKind(INSPECT_BACKGROUND, CtlBackground));

namespace {

Program *mainProgram(FlashHandle h) {
    return h && h->movie ? h->movie->getMainProgram() : nullptr;
}

const Frame *frameOf(FlashHandle h, int32_t frame) {
    Program *p = mainProgram(h);
    return p ? p->getFrame(frame) : nullptr;
}

// The state is a set of bits: up alone is idle, over with up or down is the pointer over the
// button unpressed or pressed, down without over is a press dragged outside.
const char *buttonStateName(const Button &button) {
    switch (button.getState() & (StateUp | StateOver | StateDown)) {
        case StateUp:
            return "idle";
        case StateUp | StateOver:
            return "overUp";
        case StateOver | StateDown:
            return "overDown";
        case StateDown:
            return "outDown";
        default:
            return "unknown";
    }
}

}  // namespace

extern "C" {

int32_t FlashInspectTimeline(FlashHandle handle, TimelineInfo *info) {
    Program *p = mainProgram(handle);
    if (!p || !info) return 0;
    info->frameCount = p->getFrameCount();
    info->extraFrames = p->getExtraFrames();
    info->currentFrame = p->getCurrentFrame();
    info->nextFrame = p->getNextFrame();
    info->playing = p->isPlaying() ? 1 : 0;
    info->framePeriod = handle->framePeriod;
    return 1;
}

int32_t FlashInspectFrame(FlashHandle handle, int32_t frame, FrameInfo *info) {
    const Frame *f = frameOf(handle, frame);
    if (!f || !info) return 0;
    info->label = f->label ? f->label : "";
    for (int32_t &count : info->controls) count = 0;
    for (const auto &control : f->controls) {
        if (control && control->kind < INSPECT_CONTROL_KINDS) ++info->controls[control->kind];
    }
    return 1;
}

int32_t FlashInspectFrameActions(FlashHandle handle, int32_t frame, uint8_t *codes, int32_t max) {
    const Frame *f = frameOf(handle, frame);
    if (!f) return 0;
    int32_t n = 0;
    for (const auto &control : f->controls) {
        if (!control || control->kind != CtlActions) continue;
        for (ActionRecord *a = control->actions.head(); a; a = a->next, ++n) {
            if (codes && n < max) codes[n] = a->code;
        }
    }
    return n;
}

int32_t FlashInspectDisplayList(FlashHandle handle, DisplayEntry *entries, int32_t max) {
    Program *p = mainProgram(handle);
    DisplayList *list = p ? p->getDisplayList() : nullptr;
    if (!list) return 0;
    int32_t n = 0;
    for (const DisplayItem &item : list->getItems()) {
        if (entries && n < max) {
            DisplayEntry &e = entries[n];
            Character *c = item.character;
            e.depth = item.depth;
            e.id = c ? c->getId() : -1;
            e.type = c ? c->getTypeName() : "none";
            // Only the reader makes CharButton characters, and it makes them as Button.
            e.buttonState = c && c->getType() == CharButton
                                ? buttonStateName(*static_cast<const Button *>(c))
                                : nullptr;
        }
        ++n;
    }
    return n;
}

int32_t FlashInspectBackground(FlashHandle handle, int32_t *red, int32_t *green, int32_t *blue) {
    if (!handle || !handle->device) return 0;
    // The display list hands its background to the device when it draws, so the colour the
    // frame was filled with is the device's.
    const Color c = handle->device->getBackgroundColor();
    if (red) *red = c.red;
    if (green) *green = c.green;
    if (blue) *blue = c.blue;
    return 1;
}

uint32_t FlashInspectFramesShown(FlashHandle handle) {
    return handle && handle->device ? handle->device->getFramesShown() : 0;
}

int32_t FlashInspectTagCounts(FlashHandle handle, uint32_t *counts, int32_t maxCodes) {
    if (!handle || !handle->movie || !counts || maxCodes < 1) return 0;
    const auto &tags = handle->movie->getTagCounts();
    const int32_t n = std::min(maxCodes, ScriptParser::kTagCodes);
    std::copy_n(tags.begin(), n, counts);
    return n;
}

}  // extern "C"
