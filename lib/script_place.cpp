// Placeholder: replaced by the placement and action tag readers.
#include "program.h"
#include "script.h"

void ScriptParser::readPlaceObject() {}
void ScriptParser::readPlaceObject2() {}
void ScriptParser::readRemoveObject() {}
void ScriptParser::readRemoveObject2() {}
void ScriptParser::readDoAction() {}
void ScriptParser::readStartSound() {}
void ScriptParser::readStopSounds() {}
std::unique_ptr<ActionRecord> ScriptParser::readActionRecord() { return nullptr; }
