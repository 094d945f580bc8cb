// Placeholder: replaced by the font and text definition readers.
#include "script.h"

void ScriptParser::readDefineFont() {}
void ScriptParser::readDefineFontInfo() {}
void ScriptParser::readDefineFont2() {}
void ScriptParser::readDefineText(int32_t) {}
