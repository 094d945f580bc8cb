// Placeholder: replaced by the movie reader and tag loop.
#include "script.h"

#include "program.h"

Dictionary::~Dictionary() = default;
Character *Dictionary::addCharacter(std::unique_ptr<Character> character) {
    characters.push_back(std::move(character));
    return characters.back().get();
}
Character *Dictionary::getCharacter(int32_t id) const {
    for (auto it = characters.rbegin(); it != characters.rend(); ++it)
        if ((*it)->getId() == id) return it->get();
    return nullptr;
}
ScriptParser::ScriptParser() = default;
ScriptParser::~ScriptParser() = default;
int32_t ScriptParser::parseMovie(unsigned char *, uint32_t) { return 0; }
void ScriptParser::parseTags() {}
uint32_t ScriptParser::readU8() { return 0; }
uint32_t ScriptParser::readU16() { return 0; }
uint32_t ScriptParser::readU32() { return 0; }
const char *ScriptParser::readString() { return ""; }
uint32_t ScriptParser::readBits(int32_t) { return 0; }
int32_t ScriptParser::readSignedBits(int32_t) { return 0; }
Rect ScriptParser::readRect() { return {}; }
Matrix ScriptParser::readMatrix() { return {}; }
Cxform ScriptParser::readCxform(bool) { return {}; }
int32_t ScriptParser::readTagHeader() { return 0; }
void ScriptParser::readShowFrame(int32_t &) {}
void ScriptParser::readSetBackgroundColor() {}
void ScriptParser::readFrameLabel() {}
void ScriptParser::readFreeCharacter() {}
void ScriptParser::readNameCharacter() {}
