// Readers of the timeline tags: placements, removals, frame actions, sound starts and stops.
#include <cstring>

#include "program.h"
#include "script.h"
#include "sound.h"

namespace {

// Bits of the PlaceObject2 flags byte, which stays as read in Control::flags; readPlaceObject sets
// the same bits by hand. A byte of 0x26 is 0x02 + 0x04 + 0x20: a character, a matrix and a name
// follow the depth, in that order.
constexpr uint8_t kPlaceHasCharacter = 0x02;
constexpr uint8_t kPlaceHasMatrix = 0x04;
constexpr uint8_t kPlaceHasCxform = 0x08;
constexpr uint8_t kPlaceHasRatio = 0x10;
constexpr uint8_t kPlaceHasName = 0x20;
constexpr uint8_t kPlaceHasClipDepth = 0x40;
constexpr uint8_t kPlaceHasClipActions = 0x80;
// The key-press event of version 6 clip actions carries a key code before its actions.
constexpr uint32_t kClipEventKeyPress = 0x20000;

}  // namespace

// This older form has no flags byte, so the flags are made up here: character and matrix are part
// of every such tag, and the colour transform bit is added once one is found.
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

// The optional fields carry no lengths or markers, so each must be read in exactly this order and
// only when its bit is set; one read too many or too few would shift all that follow. Below
// version 5 the clip actions are left unread, which costs nothing as they come last, but their bit
// stays set while clipEvents stays empty.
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
    if ((control->flags & kPlaceHasClipActions) && version >= 5)
        readClipActions(control->clipEvents);
    program->appendControl(std::move(control));
}

void ScriptParser::readRemoveObject() {
    auto control = std::make_unique<Control>();
    control->kind = CtlRemove;
    control->character = getCharacter(static_cast<int32_t>(readU16()));
    control->depth = static_cast<int32_t>(readU16());
    program->appendControl(std::move(control));
}

// Only a depth is given, so character is left unset and the separate kind tells this removal from
// CtlRemove.
void ScriptParser::readRemoveObject2() {
    auto control = std::make_unique<Control>();
    control->kind = CtlRemoveAtDepth;
    control->depth = static_cast<int32_t>(readU16());
    program->appendControl(std::move(control));
}

// Gathers the whole tag into one control. The loop stops at the end code, at the tag's end or when
// the memory budget, charged by readActionRecord, is used up; the records read until then are
// kept.
void ScriptParser::readDoAction() {
    auto control = std::make_unique<Control>();
    control->kind = CtlActions;
    const uint32_t start = in.position;
    while (in.position < tagEnd && budget.memoryLeft())
        if (!readActionRecord(control->actions)) break;
    registerActions(control->actions, start, tagEnd);
    program->appendControl(std::move(control));
}

// Hands the machine the raw bytes a list was read from, together with the list's first record, so
// an empty list has nothing to register. The bytes are not copied here: they point into the
// movie's buffer.
void ScriptParser::registerActions(const ActionList &list, uint32_t start, uint32_t end) {
    if (!machine || list.empty()) return;
    // A tag may claim to end past the buffer: with start 90, end 120 and 100 bytes present, 10
    // bytes are passed. The clamp comes before the comparison below, which keeps the unsigned end
    // - start from wrapping.
    if (end > in.bufferLength) end = in.bufferLength;
    if (start >= end) return;
    machine->addList(list.head(), ActionBytes{in.buffer + start, end - start});
}

void ScriptParser::readDoInitAction() {
    const int32_t sprite = static_cast<int32_t>(readU16());
    auto control = std::make_unique<Control>();
    control->kind = CtlActions;
    control->flags = kActionsInitialise;
    // The depth field carries the sprite's id here; kActionsInitialise marks the control as one of
    // this sort.
    control->depth = sprite;
    const uint32_t start = in.position;
    while (in.position < tagEnd)
        if (!readActionRecord(control->actions)) break;
    uint32_t end = tagEnd > in.bufferLength ? in.bufferLength : tagEnd;
    // Keyed by sprite id rather than by a first record, so this does not go through
    // registerActions and does not depend on the list holding anything.
    if (machine && start < end)
        machine->addInitList(sprite, ActionBytes{in.buffer + start, end - start});
    program->appendControl(std::move(control));
}

void ScriptParser::readExportAssets() {
    uint32_t count = readU16();
    for (uint32_t i = 0; i < count && !atTagEnd() && !isOverrun(); ++i) {
        const int32_t id = static_cast<int32_t>(readU16());
        // Read even when there is no machine, since the next pair starts after this string.
        const char *name = readString();
        if (machine) machine->exportName(name, id);
    }
}

// Event masks are 32 bits wide from version 6 and 16 bits before. Each entry is a mask, a byte
// size and its actions, kept as a span of the movie's bytes rather than parsed; a zero mask ends
// the list.
void ScriptParser::readClipActions(std::vector<ClipEventList> &out) {
    const bool wide = version >= 6;
    readU16();  // reserved
    if (wide)
        readU32();  // every event the records answer
    else
        readU16();
    while (!atTagEnd() && !isOverrun()) {
        const uint32_t events = wide ? readU32() : readU16();
        if (events == 0) break;
        uint32_t size = readU32();
        const uint32_t left = bytesLeftInTag();
        if (size > left) size = left;
        uint32_t start = in.position;
        uint32_t length = size;
        // The key code is counted in size but is no action: a size of 10 gives 9 action bytes
        // starting one further on, while the cursor below still moves by all 10.
        if (wide && (events & kClipEventKeyPress) && length > 0) {
            ++start;
            --length;
        }
        if (length > 0)
            out.push_back(ClipEventList{events, ActionBytes{in.buffer + start, length}});
        in.position += size;
        if (out.size() >= 64) break;
    }
}

void ScriptParser::readStartSound() {
    auto control = std::make_unique<Control>();
    control->character = getCharacter(static_cast<int32_t>(readU16()));
    control->kind = CtlSoundStart;
    SoundInfo info = readSoundInfo();
    // The info is read above whatever the id names, but only a character of type CharSound may be
    // cast and asked to keep it.
    if (control->character && control->character->getType() == CharSound)
        control->soundInfo = static_cast<Sound *>(control->character)->keepInfo(info);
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
    // The end byte is counted too, so "abc" costs 4 bytes; a null text costs nothing.
    return text ? static_cast<int64_t>(std::strlen(text)) + 1 : 0;
}

}  // namespace

// Appends one record to the list and returns it, or returns null at the end code without adding
// anything. Callers loop on that result.
ActionRecord *ScriptParser::readActionRecord(ActionList &list) {
    uint32_t code = readU8();
    if (code == 0) return nullptr;
    ActionRecord *record = list.append(actionArena, static_cast<uint8_t>(code));
    budget.chargeMemory(ActionRecord::takesOperands(static_cast<uint8_t>(code))
                            ? static_cast<int64_t>(sizeof(ActionWithOperands))
                            : static_cast<int64_t>(sizeof(ActionRecord)));
    // Codes below 0x80 are a single byte with no length field; reading one would swallow the start
    // of the next action.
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
