// MovieLimits: the limits one movie is read and played under, defaulted from movielimits.h.
// MovieBudget: those limits with the counters that are held to them. One budget belongs to one
// movie: the reader spends it while the movie loads (decoded bytes, sprite definitions inside
// sprites, glyph outline reads), the timeline and the drawing code while it plays (draws, work,
// frame controls, nesting, jumps, prepared fills).
#ifndef SWF_MOVIEBUDGET_H
#define SWF_MOVIEBUDGET_H

#include <cstdint>

#include "movielimits.h"

// Each field is explained with its default in movielimits.h. A budget keeps every field between
// 0 and its default (see MovieBudget::clamp): a host may lower a limit, not raise it.
struct MovieLimits {
    // Read when the movie loads.
    int64_t decodedBytes = limits::kMaxMovieDecodedBytes;
    int32_t spriteNesting = limits::kMaxSpriteNesting;
    int32_t glyphReadUnitsPerTagByte = static_cast<int32_t>(limits::kGlyphReadUnitsPerTagByte);
    // Read while it plays; these may change between ticks.
    int64_t preparedFillBytes = limits::kMaxPreparedFillBytes;
    int64_t drawsPerFrame = limits::kMaxDrawsPerFrame;
    int64_t drawWorkCanvasesPerFrame = limits::kMaxDrawWorkCanvasesPerFrame;
    int64_t minDrawWork = limits::kMinDrawWork;
    int64_t controlsPerFrame = limits::kMaxControlsPerFrame;
    int64_t textDrawRecords = limits::kMaxTextDrawRecords;
    int32_t renderNesting = limits::kMaxRenderNesting;
    int32_t jumpChain = limits::kMaxJumpChain;
    int64_t actionsPerTick = limits::kMaxActionsPerTick;
    int32_t scriptCallDepth = limits::kMaxScriptCallDepth;
    int64_t scriptStackValues = limits::kMaxScriptStackValues;
    int64_t scriptObjects = limits::kMaxScriptObjects;
    int64_t scriptStringBytes = limits::kMaxScriptStringBytes;
    int64_t clips = limits::kMaxClips;
    // Read when the movie loads, held while it plays.
    int64_t loadMemoryBytes = limits::kMaxLoadMemoryBytes;

    bool operator==(const MovieLimits &) const = default;
};

class MovieBudget {
  public:
    explicit MovieBudget(const MovieLimits &limits = MovieLimits{}) : limits(clamp(limits)) {}
    MovieBudget(const MovieBudget &) = delete;
    MovieBudget &operator=(const MovieBudget &) = delete;

    // Each field brought into 0..its default.
    static MovieLimits clamp(const MovieLimits &wanted);
    const MovieLimits &getLimits() const { return limits; }
    // Takes the play-time fields of wanted (clamped); the loading fields stay as the movie was
    // read with.
    void setPlayLimits(const MovieLimits &wanted);

    // --- Loading ---
    // Whether bytes more of decoded bitmap pixels and sound samples fit the movie's limit.
    bool decodeLeft(int64_t bytes = 0) const {
        if (bytes >= 0 && decodedBytes <= limits.decodedBytes - bytes) return true;
        say(ReachedDecodedBytes);
        return false;
    }
    void spendDecoded(int64_t bytes) {
        if (bytes > 0) decodedBytes += bytes;
    }
    int64_t getDecodedBytes() const { return decodedBytes; }
    // A sprite definition read inside the ones being read: false at the limit, and then nothing
    // was entered.
    bool enterSpriteDefinition();
    void leaveSpriteDefinition() { --spriteDefinitions; }
    bool inSpriteDefinition() const { return spriteDefinitions > 0; }
    // The read units all glyph outlines of a font tag of that many bytes may take together.
    int64_t glyphReadUnits(int64_t tagBytes) const {
        return int64_t{limits.glyphReadUnitsPerTagByte} * (tagBytes + 1);
    }

    // --- Memory of the movie's timeline records and characters ---
    // The bound is the load-memory limit, and no more than kLoadMemoryPerBodyByte bytes a byte of
    // the file plus the allowance (set once the file's length is known; without it, the limit).
    void setBodyBytes(int64_t bytes);
    int64_t memoryBound() const { return memoryCap; }
    // Records made count as they are made; a record is made whole, so the bound is passed by at
    // most one record. Whether memory is left once the bytes are charged.
    bool chargeMemory(int64_t bytes) {
        if (bytes > 0) memoryBytes += bytes;
        return memoryBytes <= memoryCap;
    }
    void releaseMemory(int64_t bytes) {
        if (bytes > 0) memoryBytes -= bytes > memoryBytes ? memoryBytes : bytes;
    }
    bool memoryLeft() const { return memoryBytes <= memoryCap; }
    // Bytes that may still be charged.
    int64_t memoryRoom() const { return memoryBytes < memoryCap ? memoryCap - memoryBytes : 0; }
    int64_t getMemoryBytes() const { return memoryBytes; }

    // --- Saying so ---
    // Each limit says once per movie that it was reached: true the first time only.
    enum Reached : uint32_t {
        ReachedDecodedBytes = 1u << 0,
        ReachedSpriteNesting = 1u << 1,
        ReachedGlyphReads = 1u << 2,
        ReachedPreparedFills = 1u << 3,
        ReachedDraws = 1u << 4,
        ReachedDrawWork = 1u << 5,
        ReachedControls = 1u << 6,
        ReachedTextRecords = 1u << 7,
        ReachedRenderNesting = 1u << 8,
        ReachedJumpChain = 1u << 9,
        ReachedLoadMemory = 1u << 10,
    };
    bool firstReached(Reached which) const {
        if (reached & which) return false;
        reached |= which;
        return true;
    }
    // The first time only: a warning through the movie's messages naming the limit and its value.
    void say(Reached which) const;

    // --- Prepared fills ---
    // Gradient ramps and scaled bitmap images held prepared, against the limit.
    bool prepareFits(int64_t bytes) const {
        if (preparedBytes + bytes <= limits.preparedFillBytes) return true;
        say(ReachedPreparedFills);
        return false;
    }
    bool prepareLeft() const {
        if (preparedBytes < limits.preparedFillBytes) return true;
        say(ReachedPreparedFills);
        return false;
    }
    void holdPrepared(int64_t bytes) { preparedBytes += bytes; }
    void releasePrepared(int64_t bytes) { preparedBytes -= bytes; }
    int64_t getPreparedBytes() const { return preparedBytes; }

    // --- One tick or one event ---
    // The counts below run while a Frame of this budget lives; the outermost one starts them
    // afresh. Outside of one (a test drawing a shape directly) every draw, work and control is
    // allowed.
    class Frame {
      public:
        explicit Frame(MovieBudget &budget);
        ~Frame() { --budget.frames; }
        Frame(const Frame &) = delete;
        Frame &operator=(const Frame &) = delete;

      private:
        MovieBudget &budget;
    };

    // One character reached: false when the tick or event has used up its draws, and the caller
    // then skips that character.
    bool takeDraw() {
        if (frames == 0) return true;
        if (draws >= limits.drawsPerFrame) {
            say(ReachedDraws);
            return false;
        }
        ++draws;
        return true;
    }
    // Whether drawing work is left on a canvas of that many pixels; the draw that crosses the
    // bound still finishes, so the bound is passed by at most one draw's work.
    bool workLeft(int64_t canvasPixels) const {
        if (frames == 0 ||
            work < limits.drawWorkCanvasesPerFrame * canvasPixels + limits.minDrawWork)
            return true;
        say(ReachedDrawWork);
        return false;
    }
    // Work a draw did: pixels it covered or made and rows its edges crossed.
    void spendWork(int64_t units) {
        if (frames > 0 && units > 0) work += units;
    }
    // Whether a sprite may still advance and apply its next frame. Controls and actions that are
    // applied all the same (the main timeline's, and those of a frame already begun) count too.
    bool controlsLeft() const {
        if (frames == 0 || controls < limits.controlsPerFrame) return true;
        say(ReachedControls);
        return false;
    }
    void spendControls(int64_t n) {
        if (frames > 0 && n > 0) controls += n;
    }
    // Outline records one text may draw in one draw or hit-area pass.
    int64_t textDrawRecords() const { return limits.textDrawRecords; }

    // Characters drawn or asked for events inside other characters: held while a Nesting of this
    // budget lives, whether or not a Frame does. ok() is false at the limit, and the caller then
    // does nothing.
    class Nesting {
      public:
        explicit Nesting(MovieBudget &budget)
            : budget(budget), entered(budget.renderDepth < budget.limits.renderNesting) {
            if (entered)
                ++budget.renderDepth;
            else
                budget.say(ReachedRenderNesting);
        }
        ~Nesting() {
            if (entered) --budget.renderDepth;
        }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        bool ok() const { return entered; }

      private:
        MovieBudget &budget;
        bool entered;
    };

    // One action a script runs: false once the tick or event has run its limit. Counted outside
    // a Frame too, so that a script run outside a tick still ends; the count starts afresh with
    // the next outermost Frame.
    bool takeAction() {
        if (actions >= limits.actionsPerTick) return false;
        ++actions;
        return true;
    }

    // A movie clip made: false at the limit of clips alive, and then none may be made.
    bool takeClip() {
        if (liveClips >= limits.clips) return false;
        ++liveClips;
        return true;
    }
    void releaseClip() { --liveClips; }
    int64_t getLiveClips() const { return liveClips; }

    // A jump taken while paused that runs its target's actions at once: false at the limit.
    bool enterJump();
    void leaveJump() { --jumps; }

  private:
    MovieLimits limits;
    int64_t decodedBytes = 0;
    int32_t spriteDefinitions = 0;
    int64_t preparedBytes = 0;
    int32_t frames = 0;  // Frames alive
    int64_t draws = 0;
    int64_t work = 0;
    int64_t controls = 0;
    int32_t renderDepth = 0;
    int32_t jumps = 0;
    int64_t memoryBytes = 0;
    int64_t memoryCap = limits.loadMemoryBytes;
    // Said once: a const question may be the one that finds a limit reached.
    mutable uint32_t reached = 0;
    int64_t actions = 0;
    int64_t liveClips = 0;
};

#endif
