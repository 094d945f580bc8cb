#include "buttonstate.h"

#include "button.h"
#include "character.h"

const char *buttonStateName(Character *character) {
    if (!character || character->getType() != CharButton) return "unknown";
    // Only the reader makes CharButton characters, and it makes them as Button. The state is a
    // set of bits: up alone is idle, over with up or down is the pointer over it unpressed or
    // pressed, down without over is a press dragged outside.
    switch (static_cast<Button *>(character)->getState() & (StateUp | StateOver | StateDown)) {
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
