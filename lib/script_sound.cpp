// Placeholder: replaced by the sound definition readers.
#include "script.h"

void ScriptParser::readDefineSound() {}
void ScriptParser::readSoundStreamHead() {}
void ScriptParser::readSoundStreamHead2() {}
void ScriptParser::readSoundStreamBlock() {}
