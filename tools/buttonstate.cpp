#include "buttonstate.h"

#include "character.h"

const char *buttonStateName(Character *character) {
    if (!character || character->getType() != CharButton) return "unknown";
    return "unknown";
}
