// The state of a button character on stage, as a word for the tools' reports.
#ifndef SWF_TOOLS_BUTTONSTATE_H
#define SWF_TOOLS_BUTTONSTATE_H

class Character;

// "idle", "overUp", "overDown" or "outDown", or "unknown" when the character is no button.
const char *buttonStateName(Character *character);

#endif
