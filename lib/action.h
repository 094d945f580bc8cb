// ActionRecord: one action of a frame's or a button's action list, as the reader made it and the
// timeline runs it; ActionList owns the records of one list; ActionCode names the actions.
#ifndef SWF_ACTION_H
#define SWF_ACTION_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Sound;

// Action codes the engine executes, and the two it makes itself for buttons.
enum ActionCode : uint8_t {
    ActionRedraw = 0x00,
    ActionStartSound = 0x01,
    ActionNextFrame = 0x04,
    ActionPreviousFrame = 0x05,
    ActionPlay = 0x06,
    ActionStop = 0x07,
    ActionToggleQuality = 0x08,
    ActionStopSounds = 0x09,
    ActionGotoFrame = 0x81,
    ActionGetURL = 0x83,
    ActionWaitForFrame = 0x8A,
    ActionSetTarget = 0x8B,
    ActionGoToLabel = 0x8C,
};

struct ActionRecord {
    uint8_t code = 0;
    int32_t frame = 0;
    const char *url = nullptr;     // ActionGetURL: points at urlCopy
    const char *target = nullptr;  // ActionGetURL: targetCopy; ActionSetTarget: the movie buffer
    const char *label = nullptr;   // ActionGoToLabel: the movie buffer
    uint8_t skipCount = 0;
    Sound *sound = nullptr;  // ActionStartSound
    ActionRecord *next = nullptr;
    std::string urlCopy;
    std::string targetCopy;
};

// Owns the records of one action list and keeps them linked in the order appended.
class ActionList {
  public:
    ActionRecord *append(std::unique_ptr<ActionRecord> record) {
        if (!record) return nullptr;
        record->next = nullptr;
        ActionRecord *r = record.get();
        if (!records.empty()) records.back()->next = r;
        records.push_back(std::move(record));
        return r;
    }
    ActionRecord *head() const { return records.empty() ? nullptr : records.front().get(); }
    bool empty() const { return records.empty(); }
    size_t size() const { return records.size(); }

  private:
    std::vector<std::unique_ptr<ActionRecord>> records;
};

#endif
