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

// Owns the records of one action list and keeps them linked in the order appended. Records live
// in blocks that double in size, so a list of n records takes about log2(n) allocations and is
// freed as many; a record never moves once made.
class ActionList {
  public:
    ActionList() = default;
    ~ActionList();
    // A moved-from list is empty.
    ActionList(ActionList &&other) noexcept { *this = std::move(other); }
    ActionList &operator=(ActionList &&other) noexcept;
    ActionList(const ActionList &) = delete;
    ActionList &operator=(const ActionList &) = delete;

    // A new, empty record at the end of the list.
    ActionRecord *append();
    // The record's contents, moved to a new record at the end of the list.
    ActionRecord *append(std::unique_ptr<ActionRecord> record);
    ActionRecord *head() const { return first; }
    bool empty() const { return count == 0; }
    size_t size() const { return count; }

  private:
    void clear();

    // Raw storage; records are made in it one by one as they are appended, so the unused end of
    // the last block costs nothing but its bytes.
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t used = 0;  // records made in it
    };
    std::vector<Block> blocks;
    size_t blockSize = 0;  // records the last block holds
    size_t count = 0;
    ActionRecord *first = nullptr;
    ActionRecord *last = nullptr;
};

#endif
