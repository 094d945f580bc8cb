// Placeholder: replaced by the button, sound and sprite definition readers.
#include "script.h"

void ScriptParser::readDefineButton() {}
void ScriptParser::readDefineButton2() {}
void ScriptParser::readDefineButtonCxform() {}
void ScriptParser::readDefineButtonSound() {}
void ScriptParser::readDefineSprite() {}
