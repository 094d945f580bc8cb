// The readers of DefineButton, DefineButton2, DefineButtonCxform, DefineButtonSound and
// DefineSprite.
#include "button.h"
#include "program.h"
#include "script.h"
#include "sound.h"
#include "sprite.h"

namespace {

// One record of a button's record list; null at its end byte.
std::unique_ptr<ButtonRecord> readButtonRecord(ScriptParser &parser, bool withCxform) {
    uint32_t states = parser.readU8();
    if (states == 0) return nullptr;
    auto record = std::make_unique<ButtonRecord>();
    record->states = static_cast<uint8_t>(states);
    record->character = parser.getCharacter(static_cast<int32_t>(parser.readU16()));
    record->layer = static_cast<int32_t>(parser.readU16());
    record->matrix = parser.readMatrix();
    if (withCxform) record->cxform = std::make_unique<Cxform>(parser.readCxform(true));
    return record;
}

// Records up to the end byte or the tag's end.
void readButtonRecords(ScriptParser &parser, Button *button, bool withCxform) {
    while (!parser.atTagEnd() && !parser.isOverrun()) {
        auto record = readButtonRecord(parser, withCxform);
        if (!record) break;
        button->addButtonRecord(std::move(record));
    }
}

// Actions up to the end byte or the tag's end, left unbound on the button.
void readButtonActions(ScriptParser &parser, Button *button) {
    const uint32_t start = parser.in.position;
    while (!parser.atTagEnd() && !parser.isOverrun()) {
        uint32_t before = parser.in.position;
        if (!parser.readActionRecord(button->unboundActions())) break;
        if (parser.in.position <= before) break;
    }
    parser.registerActions(button->unboundActions(), start, parser.in.position);
}

Button *findButton(ScriptParser &parser, uint32_t id) {
    Character *character = parser.getCharacter(static_cast<int32_t>(id));
    if (!character || character->getType() != CharButton) return nullptr;
    return static_cast<Button *>(character);
}

}  // namespace

void ScriptParser::readDefineButton() {
    // A tag lacking its end bytes ends its lists at the tag's end instead of reading the next
    // tags; running into that bound is no overrun of the file.
    TagReader bound(*this, tagEnd, TagReader::FileOverrunStops);
    auto owned = std::make_unique<Button>(static_cast<int32_t>(readU16()));
    Button *button = owned.get();
    // Added before its records are read, as the format has it: a record may name the button
    // itself, which its drawing refuses.
    addCharacter(std::move(owned));
    readButtonRecords(*this, button, false);
    readButtonActions(*this, button);
}

void ScriptParser::readDefineButton2() {
    TagReader bound(*this, tagEnd, TagReader::FileOverrunStops);
    auto owned = std::make_unique<Button>(static_cast<int32_t>(readU16()));
    Button *button = owned.get();
    addCharacter(std::move(owned));
    readU8();  // track as menu
    // The offsets only mark whether and where condition entries follow; each entry is read
    // right after the end byte of what precedes it.
    uint32_t actionOffset = readU16();
    readButtonRecords(*this, button, true);
    if (actionOffset == 0) return;
    constexpr uint32_t kConditionHeaderBytes = 4;
    while (bytesLeftInTag() >= kConditionHeaderBytes && !isOverrun()) {
        uint32_t next = readU16();
        uint32_t transitions = readU16();
        readButtonActions(*this, button);
        button->addCondition(transitions);
        if (next == 0) break;
    }
}

void ScriptParser::readDefineButtonCxform() {
    TagReader bound(*this, tagEnd, TagReader::FileOverrunStops);
    Button *button = findButton(*this, readU16());
    if (!button) return;
    button->setRecordsCxform(readCxform(false));
}

void ScriptParser::readDefineButtonSound() {
    TagReader bound(*this, tagEnd, TagReader::FileOverrunStops);
    Button *button = findButton(*this, readU16());
    if (!button) return;
    for (int32_t slot = 0; slot < kButtonSoundSlots; ++slot) {
        uint32_t soundId = readU16();
        if (soundId != 0) {
            // Only a sound may fill a slot: the slot's pointer is started as a Sound.
            Character *character = getCharacter(static_cast<int32_t>(soundId));
            SoundInfo info = readSoundInfo();
            if (character && character->getType() == CharSound) {
                Sound *sound = static_cast<Sound *>(character);
                button->setButtonSound(sound, slot, sound->keepInfo(info));
            }
        }
        // A tag may carry fewer than four slots.
        if (atTagEnd() || isOverrun()) break;
    }
}

void ScriptParser::readDefineSprite() {
    const uint32_t spriteEnd = tagEnd;
    const int32_t id = static_cast<int32_t>(readU16());
    const int32_t frames = static_cast<int32_t>(readU16());
    if (frames == 0 || !budget.enterSpriteDefinition()) return;
    // The declared count is kept even when the sprite's tags hold fewer ShowFrames (trailing
    // empty frames need none): the timeline is that long. Its frames take storage only where
    // they hold something, so a few bytes declaring many frames cost little.
    auto owned = std::make_unique<Sprite>(id, frames, budget);
    Sprite *sprite = owned.get();
    addCharacter(std::move(owned));

    Program *saved = program;
    program = sprite->getProgram();
    program->setMachine(getMachine());
    {
        // The sprite's tags end with the DefineSprite tag, End or not.
        TagReader bound(*this, tagEnd, TagReader::FileOverrunStops);
        parseTags();
        budget.leaveSpriteDefinition();
    }
    sprite->getProgram()->rewind();
    program = saved;
    tagEnd = spriteEnd;
}
