// RenderNesting: counts characters drawn or asked for events inside other characters (sprites in
// sprites, buttons whose records show buttons or sprites), so that a movie whose characters show
// one another in a long chain cannot exhaust the stack. FrameBudget: bounds how many characters
// one tick or one event may reach, so that characters that each show the one before many times
// (ten sprites of ten copies are ten billion draws) cannot hang the player, and how much drawing
// work they may ask for, so that fewer draws that each cover the whole canvas cannot either, and
// how many frame controls and actions they may apply, so that a sprite shown many times cannot
// apply its frames without end.
#ifndef SWF_NESTING_H
#define SWF_NESTING_H

#include "movielimits.h"

class RenderNesting {
  public:
    RenderNesting() : entered(depth < limits::kMaxRenderNesting) {
        if (entered) ++depth;
    }
    ~RenderNesting() {
        if (entered) --depth;
    }
    RenderNesting(const RenderNesting &) = delete;
    RenderNesting &operator=(const RenderNesting &) = delete;

    // False when the chain is already at the limit: the caller then does nothing.
    bool ok() const { return entered; }

  private:
    // Per thread: a movie is drawn by one thread at a time, and each thread's chain is its own
    // call stack.
    static inline thread_local int depth = 0;
    bool entered;
};

// Active while a FrameBudget object lives (the outermost one starts the count); outside of one,
// for example when a test draws a shape directly, take() always succeeds.
class FrameBudget {
  public:
    FrameBudget() {
        if (active++ == 0) {
            left = limits::kMaxDrawsPerFrame;
            work = 0;
            controls = 0;
        }
    }
    ~FrameBudget() { --active; }
    FrameBudget(const FrameBudget &) = delete;
    FrameBudget &operator=(const FrameBudget &) = delete;

    // One character reached: false when the tick or event has used up its budget, and the
    // caller then skips that character.
    static bool take() {
        if (active == 0) return true;
        if (left <= 0) return false;
        --left;
        return true;
    }

    // Whether drawing work is left on a canvas of that many pixels; the draw that crosses the
    // bound still finishes, so the bound is passed by at most one draw's work.
    static bool workLeft(int64_t canvasPixels) {
        if (active == 0) return true;
        return work < limits::kMaxDrawWorkCanvasesPerFrame * canvasPixels + limits::kMinDrawWork;
    }
    // Work a draw did: pixels it covered or made and rows its edges crossed.
    static void spend(int64_t units) {
        if (active > 0 && units > 0) work += units;
    }

    // Whether a sprite may still advance and apply its next frame. Controls and actions that are
    // applied all the same (the main timeline's, and those of a frame already begun) count too.
    static bool controlsLeft() { return active == 0 || controls < limits::kMaxControlsPerFrame; }
    static void spendControls(int64_t n) {
        if (active > 0 && n > 0) controls += n;
    }

  private:
    // Per thread, like the nesting depth: each thread drives its own movie.
    static inline thread_local int active = 0;
    static inline thread_local int64_t left = 0;
    static inline thread_local int64_t work = 0;
    static inline thread_local int64_t controls = 0;
};

#endif
