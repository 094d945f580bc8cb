// ActionRecord: one action of a frame's or a button's action list, as the reader made it and the
// timeline runs it; ActionArena holds the records and texts of one movie; ActionList links the
// records of one list; ActionCode names the actions.
#ifndef SWF_ACTION_H
#define SWF_ACTION_H

#include <cstddef>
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

// Trivially destructible: ActionGetURL's texts are private copies kept by the movie's arena,
// the other texts point into the movie buffer, so the arena frees its records without visiting
// them. The operands no action has together share their storage: 32 bytes a record.
struct ActionRecord {
    uint8_t code = 0;
    uint8_t skipCount = 0;
    int32_t frame = 0;
    union {
        const char *url = nullptr;  // ActionGetURL: the arena's copy
        const char *label;          // ActionGoToLabel: the movie buffer
        Sound *sound;               // ActionStartSound
    };
    const char *target = nullptr;  // ActionGetURL: the arena's copy; ActionSetTarget: the buffer
    ActionRecord *next = nullptr;
};

static_assert(std::is_trivially_destructible_v<ActionRecord> && sizeof(ActionRecord) <= 32);

// The storage of every action record and copied text of one movie: all its lists take their
// records from here, so a movie of many small lists costs a few growing blocks instead of
// allocations per list, and everything goes at once with the arena. A record or a text never
// moves once made.
class ActionArena {
  public:
    ActionArena() = default;
    ActionArena(const ActionArena &) = delete;
    ActionArena &operator=(const ActionArena &) = delete;

    // A new record with every field at its default.
    ActionRecord *makeRecord();
    // A private zero-terminated copy of text.
    const char *copyText(const char *text);
    size_t recordCount() const { return records; }

  private:
    // Raw storage; records are made in it one by one, so the unused end of the last block costs
    // nothing but its bytes.
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size = 0;  // records it holds
        size_t used = 0;  // records made in it
    };
    std::vector<Block> blocks;
    struct TextChunk {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<TextChunk> texts;
    size_t records = 0;
};

// The records of one list, linked in the order appended. The records belong to the arena they
// were made in, which must outlive the list; a list only borrows them.
class ActionList {
  public:
    ActionList() = default;
    // A moved-from list is empty.
    ActionList(ActionList &&other) noexcept { *this = std::move(other); }
    ActionList &operator=(ActionList &&other) noexcept;
    ActionList(const ActionList &) = delete;
    ActionList &operator=(const ActionList &) = delete;

    // A new, empty record from arena at the end of the list.
    ActionRecord *append(ActionArena &arena);
    // The record's contents, copied to a new record at the end of the list; an ActionGetURL's
    // texts become the arena's own copies.
    ActionRecord *append(ActionArena &arena, const ActionRecord &record);
    ActionRecord *head() const { return first; }
    bool empty() const { return count == 0; }
    size_t size() const { return count; }

  private:
    size_t count = 0;
    ActionRecord *first = nullptr;
    ActionRecord *last = nullptr;
};

#endif
