// Placeholder: replaced by the button, sound and sprite definition readers.
#include "script.h"

void ScriptParser::readDefineButton() {}
void ScriptParser::readDefineButton2() {}
void ScriptParser::readDefineButtonCxform() {}
void ScriptParser::readDefineButtonSound() {}
void ScriptParser::readDefineSound() {}
void ScriptParser::readDefineSprite() {}
void ScriptParser::readSoundStreamHead() {}
void ScriptParser::readSoundStreamHead2() {}
void ScriptParser::readSoundStreamBlock() {}
