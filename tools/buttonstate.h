// The state of a button character on stage, as a word for the tools' reports.
#ifndef SWF_TOOLS_BUTTONSTATE_H
#define SWF_TOOLS_BUTTONSTATE_H

class Character;

// "idle", "over", "down", ... or "unknown" when the character's state cannot be read.
const char *buttonStateName(Character *character);

#endif
