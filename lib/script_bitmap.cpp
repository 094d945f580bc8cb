// Placeholder: replaced by the bitmap definition readers.
#include "script.h"

void ScriptParser::readDefineBits() {}
void ScriptParser::readJPEGTables() {}
void ScriptParser::readDefineBitsJPEG2() {}
void ScriptParser::readDefineBitsJPEG3() {}
void ScriptParser::readDefineBitsLossless() {}
void ScriptParser::readDefineBitsLossless2() {}
