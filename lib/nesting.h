// RenderNesting: counts characters drawn or asked for events inside other characters (sprites in
// sprites, buttons whose records show buttons or sprites), so that a movie whose characters show
// one another in a long chain cannot exhaust the stack, and one whose characters show one another
// several times over at each level cannot make a single draw take exponential time.
#ifndef SWF_NESTING_H
#define SWF_NESTING_H

#include <cstdint>

#include "movielimits.h"

namespace limits {

// Work of the characters drawn inside one outermost character (or asked for an event inside it):
// each nested sprite or button counts one, plus the entries or records it goes on to walk. A chain
// of sprites each showing the one before it twice would otherwise double the work at every level.
constexpr int64_t kMaxNestedWork = 64 * 1024;

}  // namespace limits

class RenderNesting {
  public:
    // work: the entries or records the caller is about to walk. The outermost character of a
    // chain is never refused (its work is bounded by its own definition); the ones inside it share
    // one budget.
    explicit RenderNesting(int64_t work = 0) {
        if (depth == 0) {
            spent = 0;
            entered = true;
        } else {
            const int64_t cost = 1 + (work > 0 ? work : 0);
            entered = depth < limits::kMaxRenderNesting && cost <= limits::kMaxNestedWork - spent;
            if (entered) spent += cost;
        }
        if (entered) ++depth;
    }
    ~RenderNesting() {
        if (entered) --depth;
    }
    RenderNesting(const RenderNesting &) = delete;
    RenderNesting &operator=(const RenderNesting &) = delete;

    // False when the chain is already at its depth limit or has used up its budget: the caller
    // then does nothing.
    bool ok() const { return entered; }

  private:
    // Per thread: a movie is drawn by one thread at a time, and each thread's chain is its own
    // call stack.
    static inline thread_local int depth = 0;
    static inline thread_local int64_t spent = 0;
    bool entered;
};

#endif
