// ActionRecord: one action of a frame's or a button's action list, as the reader made it and the
// timeline runs it; ActionList owns the records of one list; ActionCode names the actions.
#ifndef SWF_ACTION_H
#define SWF_ACTION_H

#include <cstdint>
#include <memory>
#include <type_traits>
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

// Trivially destructible: ActionGetURL's texts are private copies kept by the record's list,
// the other texts point into the movie buffer, so a list frees its records without visiting them.
// The operands no action has together share their storage: 32 bytes a record.
struct ActionRecord {
    uint8_t code = 0;
    uint8_t skipCount = 0;
    int32_t frame = 0;
    union {
        const char *url = nullptr;  // ActionGetURL: the list's copy
        const char *label;          // ActionGoToLabel: the movie buffer
        Sound *sound;               // ActionStartSound
    };
    const char *target = nullptr;  // ActionGetURL: the list's copy; ActionSetTarget: the buffer
    ActionRecord *next = nullptr;
};

static_assert(std::is_trivially_destructible_v<ActionRecord> && sizeof(ActionRecord) <= 32);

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
    // The record's contents, copied to a new record at the end of the list; an ActionGetURL's
    // texts become the list's own copies.
    ActionRecord *append(std::unique_ptr<ActionRecord> record);
    // A private zero-terminated copy of text that lives as long as the list (the list's text
    // storage grows in chunks that never move).
    const char *copyText(const char *text);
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
    struct TextChunk {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<TextChunk> texts;
    size_t count = 0;
    ActionRecord *first = nullptr;
    ActionRecord *last = nullptr;
};

#endif
