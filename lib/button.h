// Button: an interactive character of layered records shown per state (up, over, down) with a
// hit-test area, a state machine driven by pointer events, actions bound to state transitions
// and a sound per transition slot. ButtonRecord and ButtonCondition are the records it owns.
#ifndef SWF_BUTTON_H
#define SWF_BUTTON_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "character.h"
#include "matrix.h"
#include "program.h"

class Sound;

enum ButtonState : uint8_t {
    StateUp = 0x01,
    StateOver = 0x02,
    StateDown = 0x04,
    StateHitTest = 0x08,
};

// Condition bits of DefineButton2 (the key-press bits 9 to 15 never match a transition).
enum ButtonConditionBit : uint32_t {
    CondIdleToOverUp = 0x001,
    CondOverUpToIdle = 0x002,
    CondOverUpToOverDown = 0x004,
    CondOverDownToOverUp = 0x008,
    CondOverDownToOutDown = 0x010,
    CondOutDownToOverDown = 0x020,
    CondOutDownToIdle = 0x040,
    CondIdleToOverDown = 0x080,
    CondOverDownToIdle = 0x100,
};

// Sound slots of DefineButtonSound, in the file's order.
enum ButtonSoundSlot : int32_t {
    SoundOverUpToIdle = 0,
    SoundIdleToOverUp = 1,
    SoundOverUpToOverDown = 2,
    SoundOverDownToOverUp = 3,
    kButtonSoundSlots = 4,
};

struct ButtonRecord {
    uint8_t states = 0;              // as read, upper bits included
    Character *character = nullptr;  // borrowed from the dictionary; null when the id was unknown
    int32_t layer = 0;
    Matrix matrix;
    std::unique_ptr<Cxform> cxform;  // null when the record has none
    ButtonRecord *next = nullptr;
};

struct ButtonCondition {
    uint32_t transitions = 0;
    ActionList actions;
    ButtonCondition *next = nullptr;  // the condition added before this one
};

class Button : public Character {
  public:
    explicit Button(int32_t id);
    ~Button() override;

    // Building, by the reader.
    void addButtonRecord(std::unique_ptr<ButtonRecord> record);
    // A copy of action, made in arena (which must outlive the button), joins the pending actions.
    void addActionRecord(ActionArena &arena, const ActionRecord &action);
    // Binds the pending actions to the transitions and puts the condition first.
    void addCondition(uint32_t transitions);
    // The slot's sound and what its sound-info record asks (null: nothing).
    void setButtonSound(Sound *sound, int32_t index, const SoundInfo *info = nullptr);
    // Gives every record present its own copy of cxform, replacing any it had. The copies are
    // made when the records are next looked at, so that many such tags for one button of many
    // records cost one pass over the records instead of one per tag.
    void setRecordsCxform(const Cxform &cxform);
    ButtonRecord *getButtonRecords() const;

    // The actions of the newest condition matching the move from oldState to the current state.
    ActionRecord *actionsForTransition(uint8_t oldState) const;
    // The actions of the newest condition that answers the key (its code as conditions name
    // keys), or null.
    ActionRecord *actionsForKey(int32_t key) const;
    // A host's key (the Key object's code and the character typed) as button conditions name
    // it: 1 to 19 for the arrows and editing keys, else the character; 0 for none.
    static int32_t keyCondition(int32_t keyCode, int32_t character);
    // Condition mask for the transition table index (0..15), 0 outside it.
    static uint32_t transitionMask(int32_t index);

    int32_t execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) override;
    int32_t isInteractive() override { return 1; }
    // The returned list lives in this button and stays valid until its next handleEvent.
    ActionRecord *handleEvent(GraphicSurface *device, MovieEvent *event) override;
    void drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot) override;
    void reset() override;

    // Inspection, for tools and tests.
    uint8_t getState() const { return state; }
    uint8_t getDrawnState() const { return drawnState; }
    uint8_t getPreviousState() const { return previousState; }
    ButtonCondition *getConditions() const { return conditionHead; }
    ActionRecord *getActionRecords() const { return actionRecords.head(); }
    // The list addActionRecord appends to, for the reader to read actions into in place.
    ActionList &unboundActions() { return actionRecords; }
    Sound *getButtonSound(int32_t index) const;
    size_t recordCount() const { return records.size(); }
    size_t conditionCount() const { return conditions.size(); }

  private:
    ActionRecord *withSound(int32_t slot);
    // Hands the transform of the latest setRecordsCxform to the records.
    void applyRecordsCxform() const;

    std::vector<std::unique_ptr<ButtonRecord>> records;  // file order, linked through next
    mutable std::optional<Cxform> recordsCxform;         // set for the records, not yet copied
    ActionList actionRecords;                            // not yet bound to a condition
    std::vector<std::unique_ptr<ButtonCondition>> conditions;
    ButtonCondition *conditionHead = nullptr;  // newest first
    uint8_t state = StateUp;
    uint8_t drawnState = StateUp;
    uint8_t previousState = StateUp;
    Sound *sounds[kButtonSoundSlots] = {};                // borrowed from the dictionary
    const SoundInfo *soundInfos[kButtonSoundSlots] = {};  // kept by the sounds
    // The head records of the list handleEvent hands back. They belong to this button, so that
    // buttons of movies played on different threads never write the same records.
    ActionRecord redrawRecord;
    ActionWithOperands soundAction{ActionStartSound};
    // Set while execute or drawHitArea runs, so that a button shown inside itself is not
    // drawn again without end.
    bool drawing = false;
};

#endif
