// RenderNesting: counts characters drawn or asked for events inside other characters (sprites in
// sprites, buttons whose records show buttons or sprites), so that a movie whose characters show
// one another in a long chain cannot exhaust the stack.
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

#endif
