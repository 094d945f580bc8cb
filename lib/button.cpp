/*
 * Tracks a button's state, draws the records that state shows and answers pointer and key events
 * with a list of actions. The building methods fill in records, conditions and sounds; handleEvent
 * then moves state and drawnState, and execute picks records by drawnState. The list handed back
 * is chained from members: a sound record if the slot has one, the redraw record, then the
 * matching condition's actions. execute and drawHitArea share the drawing flag, so neither can
 * re-enter the button through a child.
 */
#include "button.h"

#include "graphic.h"
#include "moviebudget.h"

namespace {

// Condition mask per transition; index = 1 (new down) + 2 (new over) + 4 (old down) + 8 (old
// over). Moves between the out-down and over-up states have no condition of their own.
constexpr uint32_t kTransitionMasks[16] = {
    0,                      // idle -> idle
    0,                      // idle -> out-down
    CondIdleToOverUp,       // idle -> over-up
    CondIdleToOverDown,     // idle -> over-down
    CondOutDownToIdle,      // out-down -> idle
    0,                      // out-down -> out-down
    0,                      // out-down -> over-up
    CondOutDownToOverDown,  // out-down -> over-down
    CondOverUpToIdle,       // over-up -> idle
    0,                      // over-up -> out-down
    0,                      // over-up -> over-up
    CondOverUpToOverDown,   // over-up -> over-down
    CondOverDownToIdle,     // over-down -> idle
    CondOverDownToOutDown,  // over-down -> out-down
    CondOverDownToOverUp,   // over-down -> over-up
    0,                      // over-down -> over-down
};

}  // namespace

Button::Button(int32_t id) : Character(CharButton, id) {
    redrawRecord.code = ActionRedraw;
    soundAction.record.next = &redrawRecord;
    reset();
}

Button::~Button() = default;

// The records are linked by raw pointers beside the vector that owns them. The links survive the
// vector's growth, because growing moves the unique_ptrs and not the records they point to.
void Button::addButtonRecord(std::unique_ptr<ButtonRecord> record) {
    // A transform set for the records before this one is not this record's.
    applyRecordsCxform();
    record->next = nullptr;
    if (!records.empty()) records.back()->next = record.get();
    records.push_back(std::move(record));
}

void Button::addActionRecord(ActionArena &arena, const ActionRecord &action) {
    actionRecords.append(arena, action);
}

void Button::addCondition(uint32_t transitions) {
    auto condition = std::make_unique<ButtonCondition>();
    condition->transitions = transitions;
    condition->actions = std::move(actionRecords);
    // A fresh list after the move, so that actions added from here on belong to the next condition
    // alone.
    actionRecords = ActionList();
    // Linking at the head makes the newest condition the first one the lookups meet; the vector
    // only holds ownership.
    condition->next = conditionHead;
    conditionHead = condition.get();
    conditions.push_back(std::move(condition));
}

void Button::setRecordsCxform(const Cxform &cxform) {
    recordsCxform = cxform;
}

// Runs from a const getter, which is why the pending transform is mutable. Clearing it at the end
// means each one is copied once, so a record added later keeps its own transform.
void Button::applyRecordsCxform() const {
    if (!recordsCxform) return;
    for (const std::unique_ptr<ButtonRecord> &r : records)
        r->cxform = std::make_unique<Cxform>(*recordsCxform);
    recordsCxform.reset();
}

ButtonRecord *Button::getButtonRecords() const {
    applyRecordsCxform();
    return records.empty() ? nullptr : records[0].get();
}

void Button::setButtonSound(Sound *sound, int32_t index, const SoundInfo *info) {
    if (index < 0 || index >= kButtonSoundSlots) return;
    sounds[index] = sound;
    // Emptying a slot drops its info as well, so that no info stays behind without a sound.
    soundInfos[index] = sound ? info : nullptr;
}

Sound *Button::getButtonSound(int32_t index) const {
    return index >= 0 && index < kButtonSoundSlots ? sounds[index] : nullptr;
}

uint32_t Button::transitionMask(int32_t index) {
    return index >= 0 && index < 16 ? kTransitionMasks[index] : 0;
}

// Builds the table index from both states. For a press dropped by leaving, state is 1 (up) and
// oldState 6 (over, down): 4 + 8 = 12, whose mask is CondOverDownToIdle. Only the first match in
// the list answers; a mask of 0 matches no condition.
ActionRecord *Button::actionsForTransition(uint8_t oldState) const {
    if (state == oldState) return nullptr;
    int32_t index = 0;
    if (state & StateDown) index += 1;
    if (state & StateOver) index += 2;
    if (oldState & StateDown) index += 4;
    if (oldState & StateOver) index += 8;
    uint32_t mask = kTransitionMasks[index];
    for (ButtonCondition *c = conditionHead; c; c = c->next)
        if (c->transitions & mask) return c->actions.head();
    return nullptr;
}

// The key is the seven bits above the nine transition bits: transitions of 0x1A00 shifted right by
// 9 give 13. Key 0 is refused first, since a condition without a key holds 0 there and would
// match.
ActionRecord *Button::actionsForKey(int32_t key) const {
    if (key <= 0) return nullptr;
    for (ButtonCondition *c = conditionHead; c; c = c->next)
        if (static_cast<int32_t>(c->transitions >> 9 & 0x7F) == key) return c->actions.head();
    return nullptr;
}

// The table goes before the character, so code 13 gives 13 whatever was typed. Code 37 gives 1,
// while code 65 with character 97 is not in the table and gives 97. Results stay below 128, which
// is what the seven key bits of a condition can hold.
int32_t Button::keyCondition(int32_t keyCode, int32_t character) {
    static const struct {
        int32_t code, key;
    } kKeys[] = {{37, 1},  {39, 2},  {36, 3},  {35, 4},  {45, 5},  {46, 6}, {8, 8},
                 {13, 13}, {38, 14}, {40, 15}, {33, 16}, {34, 17}, {9, 18}, {27, 19}};
    for (const auto &k : kKeys)
        if (k.code == keyCode) return k.key;
    return character >= 32 && character < 128 ? character : 0;
}

// With all three states equal, the next execute sees no change and does not restart the children.
void Button::reset() {
    state = StateUp;
    drawnState = StateUp;
    previousState = StateUp;
}

// slot indexes the arrays unchecked, so callers must pass one of the four slot constants. An empty
// slot skips the sound record and starts the list at the redraw record.
ActionRecord *Button::withSound(int32_t slot) {
    if (!sounds[slot]) return &redrawRecord;
    soundAction.operands.sound = sounds[slot];
    soundAction.operands.soundInfo = soundInfos[slot];
    return &soundAction.record;
}

int32_t Button::execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) {
    // Without a device nothing is drawn, and the nesting is held by the device's budget.
    if (drawing || !device) return 0;
    MovieBudget &budget = device->getBudget();
    MovieBudget::Nesting nesting(budget);
    if (!nesting.ok()) return 0;
    drawing = true;
    const Matrix base = matrix ? *matrix : Matrix();
    int32_t result = 0;
    // A record without a colour transform of its own takes the caller's, or keeps the one the
    // record before it used.
    Cxform *current = nullptr;
    for (ButtonRecord *r = getButtonRecords(); r; r = r->next) {
        // drawnState holds a single bit, while a record may name several: states 0x03 shows it
        // both up and over. Bits above the four button states have no effect here.
        if (!(r->states & drawnState) || !r->character) continue;
        // Leaves the loop instead of returning, so that drawing is cleared below; left set, it
        // would keep the button from being drawn again.
        if (!budget.takeDraw()) break;
        Matrix m = base * r->matrix;
        if (r->cxform)
            current = r->cxform.get();
        else if (cxform)
            current = cxform;
        if (r->character->execute(device, &m, current)) {
            // A state just changed: an animated child starts over in the new state.
            if (previousState != state) r->character->reset();
            result = 1;
        }
    }
    drawing = false;
    return result;
}

// Walks the records as execute does but picks them by the hit-test bit, whatever state the button
// is in. No colour transform is involved, and slot goes to each child unchanged.
void Button::drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot) {
    if (drawing || !device) return;
    MovieBudget &budget = device->getBudget();
    MovieBudget::Nesting nesting(budget);
    if (!nesting.ok()) return;
    drawing = true;
    const Matrix base = matrix ? *matrix : Matrix();
    for (ButtonRecord *r = getButtonRecords(); r; r = r->next) {
        if (!(r->states & StateHitTest) || !r->character) continue;
        if (!budget.takeDraw()) break;
        Matrix m = base * r->matrix;
        r->character->drawHitArea(device, &m, slot);
    }
    drawing = false;
}

ActionRecord *Button::handleEvent(GraphicSurface *device, MovieEvent *event) {
    if (!event) return nullptr;
    previousState = state;
    // Unhooks the actions of the last event, which would otherwise be returned again by an event
    // that has none of its own.
    redrawRecord.next = nullptr;
    soundAction.record.next = &redrawRecord;
    const bool hasConditions = conditionHead != nullptr;

    switch (event->kind) {
        case EventButtonUp:
            if (!(state & StateOver)) return nullptr;
            // A release over the button without a press on it yields no actions and no sound.
            if (!(state & StateDown)) {
                state = StateUp | StateOver;
                return nullptr;
            }
            state = StateUp | StateOver;
            drawnState = StateOver;
            // A button without conditions runs its unbound actions here, on release; its other
            // events give at most a redraw and a sound.
            redrawRecord.next =
                hasConditions ? actionsForTransition(previousState) : actionRecords.head();
            return withSound(SoundOverDownToOverUp);

        case EventButtonDown:
            if (!(state & StateOver)) return nullptr;
            // From over-up, 3 | 4 = 7 and clearing StateUp leaves 6, over and down.
            state = static_cast<uint8_t>((state | StateDown) & ~StateUp);
            drawnState = StateDown;
            if (hasConditions) redrawRecord.next = actionsForTransition(previousState);
            return withSound(SoundOverUpToOverDown);

        case EventMouseMove:
            // Without a device there is nothing to test against, and the pointer counts as
            // outside.
            if (device && device->hitTest(getId(), event->x, event->y)) {
                state |= StateOver;
                drawnState = StateOver;
            } else {
                // Leaving the hit area drops a press.
                state = StateUp;
                drawnState = StateUp;
            }
            if (hasConditions) redrawRecord.next = actionsForTransition(previousState);
            // Moves that stay inside or stay outside end here, so the cursor, sound and redraw
            // follow only a crossing of the edge.
            if (state == previousState) return nullptr;
            if (state & StateOver) {
                if (device) device->setButtonCursor(1);
                return withSound(SoundIdleToOverUp);
            }
            if (device) device->setButtonCursor(0);
            // Only the over-up state has a leaving sound; a press dropped by leaving has none.
            if (previousState == (StateUp | StateOver)) return withSound(SoundOverUpToIdle);
            return &redrawRecord;

        case EventKeyDown: {
            // For key events x carries the key as conditions name it. The button's state is
            // neither checked nor changed.
            ActionRecord *actions = actionsForKey(event->x);
            if (!actions) return nullptr;
            redrawRecord.next = actions;
            return &redrawRecord;
        }

        default:
            return nullptr;
    }
}
