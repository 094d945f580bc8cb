// Readers of the timeline tags: placements, removals, frame actions, sound starts and stops.
#include <cstring>

#include "program.h"
#include "script.h"

namespace {

constexpr uint8_t kPlaceHasCharacter = 0x02;
constexpr uint8_t kPlaceHasMatrix = 0x04;
constexpr uint8_t kPlaceHasCxform = 0x08;
constexpr uint8_t kPlaceHasRatio = 0x10;
constexpr uint8_t kPlaceHasName = 0x20;
constexpr uint8_t kPlaceHasClipDepth = 0x40;

}  // namespace

void ScriptParser::readPlaceObject() {
    auto control = std::make_unique<Control>();
    control->kind = CtlPlace;
    control->flags = kPlaceHasCharacter | kPlaceHasMatrix;
    control->character = getCharacter(static_cast<int32_t>(readU16()));
    control->depth = static_cast<int32_t>(readU16());
    control->matrix = readMatrix();
    // The colour transform is optional and only told apart by the bytes left in the tag.
    if (in.position < tagEnd) {
        control->flags |= kPlaceHasCxform;
        control->cxform = readCxform(false);
    }
    program->appendControl(std::move(control));
}

void ScriptParser::readPlaceObject2() {
    auto control = std::make_unique<Control>();
    control->kind = CtlPlace2;
    control->flags = static_cast<uint8_t>(readU8());
    control->depth = static_cast<int32_t>(readU16());
    if (control->flags & kPlaceHasCharacter)
        control->character = getCharacter(static_cast<int32_t>(readU16()));
    if (control->flags & kPlaceHasMatrix) control->matrix = readMatrix();
    if (control->flags & kPlaceHasCxform) control->cxform = readCxform(true);
    if (control->flags & kPlaceHasRatio) control->ratio = static_cast<int32_t>(readU16());
    if (control->flags & kPlaceHasName) control->name = readString();
    if (control->flags & kPlaceHasClipDepth) control->clipDepth = static_cast<int32_t>(readU16());
    program->appendControl(std::move(control));
}

void ScriptParser::readRemoveObject() {
    auto control = std::make_unique<Control>();
    control->kind = CtlRemove;
    control->character = getCharacter(static_cast<int32_t>(readU16()));
    control->depth = static_cast<int32_t>(readU16());
    program->appendControl(std::move(control));
}

void ScriptParser::readRemoveObject2() {
    auto control = std::make_unique<Control>();
    control->kind = CtlRemoveAtDepth;
    control->depth = static_cast<int32_t>(readU16());
    program->appendControl(std::move(control));
}

void ScriptParser::readDoAction() {
    auto control = std::make_unique<Control>();
    control->kind = CtlActions;
    while (in.position < tagEnd && budget.memoryLeft())
        if (!readActionRecord(control->actions)) break;
    program->appendControl(std::move(control));
}

void ScriptParser::readStartSound() {
    auto control = std::make_unique<Control>();
    control->character = getCharacter(static_cast<int32_t>(readU16()));
    control->kind = CtlSoundStart;
    program->appendControl(std::move(control));
}

void ScriptParser::readStopSounds() {
    auto control = std::make_unique<Control>();
    control->kind = CtlSoundStopAll;
    program->appendControl(std::move(control));
}

namespace {

// A private copy of a text with its end byte.
int64_t textBytes(const char *text) {
    return text ? static_cast<int64_t>(std::strlen(text)) + 1 : 0;
}

}  // namespace

ActionRecord *ScriptParser::readActionRecord(ActionList &list) {
    uint32_t code = readU8();
    if (code == 0) return nullptr;
    ActionRecord *record = list.append(actionArena, static_cast<uint8_t>(code));
    budget.chargeMemory(ActionRecord::takesOperands(static_cast<uint8_t>(code))
                            ? static_cast<int64_t>(sizeof(ActionWithOperands))
                            : static_cast<int64_t>(sizeof(ActionRecord)));
    if (code < 0x80) return record;
    uint32_t length = readU16();
    switch (code) {
        case ActionGotoFrame:
            record->frame = static_cast<int32_t>(readU16());
            break;
        case ActionGetURL:
            // Private copies: the handler may keep them until the movie is destroyed.
            record->operands()->url = actionArena.copyText(readString());
            record->operands()->target = actionArena.copyText(readString());
            budget.chargeMemory(textBytes(record->operands()->url) +
                                textBytes(record->operands()->target));
            break;
        case ActionWaitForFrame:
            record->frame = static_cast<int32_t>(readU16());
            record->skipCount = static_cast<uint8_t>(readU8());
            break;
        case ActionSetTarget:
            record->operands()->target = readString();
            break;
        case ActionGoToLabel:
            record->operands()->label = readString();
            break;
        default:
            // Operands of actions the engine does not run are skipped by their length. Skipping
            // reads nothing, so a length running past the bytes present only ends this list (the
            // position stops at the end of the bytes); the tag loop goes on after the tag.
            in.position +=
                in.bufferLength - in.position < length ? in.bufferLength - in.position : length;
            break;
    }
    return record;
}
