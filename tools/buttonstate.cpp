#include "buttonstate.h"

#include "button.h"
#include "character.h"

const char *buttonStateName(Character *character) {
    if (!character || character->getType() != CharButton) return "unknown";
    // Only the reader makes CharButton characters, and it makes them as Button.
    switch (static_cast<Button *>(character)->getState()) {
        case StateUp:
            return "up";
        case StateOver:
            return "over";
        case StateDown:
            return "down";
        default:
            return "unknown";
    }
}
