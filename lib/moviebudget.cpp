/*
 * Keeps the limits of one movie between 0 and their defaults and refuses nesting that would go
 * past them. Limits pass through clamp on construction and again when play limits change, while
 * those the movie was loaded under stay fixed. A refusal by the enter methods here goes through
 * say, which warns once per limit, so callers may ask repeatedly. Each successful enter must be
 * paired with its leave, and nested Frames share the counts that the outermost one cleared.
 */
#include "moviebudget.h"

#include <algorithm>

#include "message.h"

namespace {

// For a default of 32, a wish of 10 stays 10, 100 becomes 32 and -1 becomes 0. Zero is thus the
// tightest limit and does not mean unlimited.
template <typename T>
T within(T wanted, T most) {
    // Naming T lets the literal 0 convert for 64-bit fields too. std::clamp returns a reference,
    // possibly to that temporary, so the result must be returned by value.
    return std::clamp<T>(wanted, 0, most);
}

}  // namespace

MovieLimits MovieBudget::clamp(const MovieLimits &w) {
    // A default-built MovieLimits supplies the ceilings. c starts from the defaults as well, so a
    // new field without a line below would ignore the host's wish.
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
    c.loadMemoryBytes = within(w.loadMemoryBytes, d.loadMemoryBytes);
    return c;
}

void MovieBudget::setPlayLimits(const MovieLimits &wanted) {
    MovieLimits next = clamp(wanted);
    // The loading fields are carried over from the current limits before these are replaced. The
    // counters are not touched, so a limit lowered below its present count refuses from the next
    // request on.
    next.decodedBytes = limits.decodedBytes;
    next.spriteNesting = limits.spriteNesting;
    next.glyphReadUnitsPerTagByte = limits.glyphReadUnitsPerTagByte;
    next.loadMemoryBytes = limits.loadMemoryBytes;
    limits = next;
}

void MovieBudget::setBodyBytes(int64_t bytes) {
    // Capping the length first keeps the product from overflowing and costs nothing: at the cap,
    // the product plus the allowance already exceeds the largest load limit. A body of 1000 bytes
    // gives 3000 + 1048576 = 1051576; zero or a negative length leaves the allowance alone.
    const int64_t most = limits::kMaxLoadMemoryBytes / limits::kLoadMemoryPerBodyByte;
    const int64_t ofFile = std::clamp<int64_t>(bytes, 0, most) * limits::kLoadMemoryPerBodyByte +
                           limits::kLoadMemoryAllowance;
    memoryCap = std::min(limits.loadMemoryBytes, ofFile);
}

void MovieBudget::say(Reached which) const {
    // The test also sets the limit's bit, so it must run exactly once per call.
    if (!firstReached(which)) return;
    const char *name = "";
    int64_t value = 0;
    // A new Reached value needs its case here. The name is worded to follow the number, as in
    // "limit of 32 sprite definitions inside one another".
    switch (which) {
        case ReachedDecodedBytes:
            name = "decoded bitmap and sound bytes", value = limits.decodedBytes;
            break;
        case ReachedSpriteNesting:
            name = "sprite definitions inside one another", value = limits.spriteNesting;
            break;
        case ReachedGlyphReads:
            name = "glyph outline reads a tag byte", value = limits.glyphReadUnitsPerTagByte;
            break;
        case ReachedPreparedFills:
            name = "prepared fill bytes", value = limits.preparedFillBytes;
            break;
        case ReachedDraws:
            name = "draws a frame", value = limits.drawsPerFrame;
            break;
        case ReachedDrawWork:
            name = "drawing work a frame, in canvases", value = limits.drawWorkCanvasesPerFrame;
            break;
        case ReachedControls:
            name = "frame controls and actions a frame", value = limits.controlsPerFrame;
            break;
        case ReachedTextRecords:
            name = "outline records one text draws", value = limits.textDrawRecords;
            break;
        case ReachedRenderNesting:
            name = "sprites and buttons drawn inside one another", value = limits.renderNesting;
            break;
        case ReachedJumpChain:
            name = "jumps at once while paused", value = limits.jumpChain;
            break;
        case ReachedLoadMemory:
            // Reports the bound really enforced, which setBodyBytes may have set below
            // limits.loadMemoryBytes.
            name = "bytes of the movie's records", value = memoryCap;
            break;
    }
    message::send(message::Warning,
                  "The movie reached its limit of %lld %s: what lies beyond it is left out",
                  static_cast<long long>(value), name);
}

// At a limit of 32, the 33rd nested definition is refused with the count unchanged, so
// leaveSpriteDefinition belongs only after a true result.
bool MovieBudget::enterSpriteDefinition() {
    if (spriteDefinitions >= limits.spriteNesting) {
        say(ReachedSpriteNesting);
        return false;
    }
    ++spriteDefinitions;
    return true;
}

// Counts jumps still running, not jumps made: leaveJump gives the place back, and must not be
// called after a refusal.
bool MovieBudget::enterJump() {
    if (jumps >= limits.jumpChain) {
        say(ReachedJumpChain);
        return false;
    }
    ++jumps;
    return true;
}

MovieBudget::Frame::Frame(MovieBudget &b) : budget(b) {
    // The outermost Frame sees 0 and clears the counts; one made inside it sees 1 or more and goes
    // on spending the same allowance. Nesting depth and jumps are left alone, because their own
    // holders undo them, and so are the warnings already given.
    if (budget.frames++ == 0) {
        budget.draws = 0;
        budget.work = 0;
        budget.controls = 0;
        budget.actions = 0;
    }
}
