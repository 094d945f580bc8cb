// ActionRecord: one action of a frame's or a button's action list, as the reader made it and the
// timeline runs it; ActionArena holds the records and texts of one movie; ActionList links the
// records of one list; ActionCode names the actions.
#ifndef SWF_ACTION_H
#define SWF_ACTION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class Sound;
struct SoundInfo;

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

// The operands of the few actions that name a text or a sound. They sit in the arena right
// behind their record (ActionWithOperands), so that the many records without them stay small.
struct ActionOperands {
    union {
        const char *url = nullptr;  // ActionGetURL: the arena's copy
        const char *label;          // ActionGoToLabel: the movie buffer
        Sound *sound;               // ActionStartSound
    };
    union {
        const char *target =
            nullptr;                 // ActionGetURL: the arena's copy; ActionSetTarget: the buffer
        const SoundInfo *soundInfo;  // ActionStartSound: what the start asks, or null
    };
};

// Trivially destructible: ActionGetURL's texts are private copies kept by the movie's arena,
// the other texts point into the movie buffer, so the arena frees its records without visiting
// them. 16 bytes a record; a record with operands carries them behind it.
struct ActionRecord {
    uint8_t code = 0;
    uint8_t skipCount = 0;
    // Set by ActionWithOperands alone: the record is its first member, with operands behind it.
    // No copy takes it along.
    bool withOperands = false;
    int32_t frame = 0;
    ActionRecord *next = nullptr;

    ActionRecord() = default;
    // A copy is a record without operands whatever the original had: the operands stay behind
    // the original. Assigning keeps what the assigned record has.
    ActionRecord(const ActionRecord &other)
        : code(other.code), skipCount(other.skipCount), frame(other.frame), next(other.next) {}
    ActionRecord &operator=(const ActionRecord &other) {
        code = other.code;
        skipCount = other.skipCount;
        frame = other.frame;
        next = other.next;
        return *this;
    }

    // Whether records of code are made with operands.
    static bool takesOperands(uint8_t code) {
        return code == ActionGetURL || code == ActionGoToLabel || code == ActionSetTarget ||
               code == ActionStartSound;
    }
    // The operands behind the record; null for a record made without them.
    const ActionOperands *operands() const;
    ActionOperands *operands();
    // The operands read as their action reads them; null when the record has none.
    const char *url() const { return operands() ? operands()->url : nullptr; }
    const char *label() const { return operands() ? operands()->label : nullptr; }
    const char *target() const { return operands() ? operands()->target : nullptr; }
    Sound *sound() const { return operands() ? operands()->sound : nullptr; }
    const SoundInfo *soundInfo() const { return operands() ? operands()->soundInfo : nullptr; }
};

static_assert(std::is_trivially_destructible_v<ActionRecord> && sizeof(ActionRecord) <= 16);

// A record and its operands, as the arena makes a record of an action that takes operands (and
// as a caller makes one of its own).
struct ActionWithOperands {
    explicit ActionWithOperands(uint8_t code = 0) {
        record.code = code;
        record.withOperands = true;
    }
    ActionWithOperands(const ActionWithOperands &other)
        : record(other.record), operands(other.operands) {
        record.withOperands = true;
    }
    ActionWithOperands &operator=(const ActionWithOperands &other) {
        record = other.record;
        operands = other.operands;
        return *this;
    }
    ActionRecord record;
    ActionOperands operands;
};

static_assert(std::is_standard_layout_v<ActionWithOperands> &&
              std::is_trivially_destructible_v<ActionWithOperands>);

inline const ActionOperands *ActionRecord::operands() const {
    // The record is the first member of a standard-layout ActionWithOperands, so the two share
    // their address.
    return withOperands ? &reinterpret_cast<const ActionWithOperands *>(this)->operands : nullptr;
}

inline ActionOperands *ActionRecord::operands() {
    return withOperands ? &reinterpret_cast<ActionWithOperands *>(this)->operands : nullptr;
}

// The storage of every action record and copied text of one movie: all its lists take their
// records from here, so a movie of many small lists costs a few growing blocks instead of
// allocations per list, and everything goes at once with the arena. A record or a text never
// moves once made.
class ActionArena {
  public:
    ActionArena() = default;
    ActionArena(const ActionArena &) = delete;
    ActionArena &operator=(const ActionArena &) = delete;

    // A new record of code with every other field at its default, made with operands when the
    // code takes them.
    ActionRecord *makeRecord(uint8_t code) {
        const bool withOperands = ActionRecord::takesOperands(code);
        const size_t bytes = withOperands ? sizeof(ActionWithOperands) : sizeof(ActionRecord);
        if (static_cast<size_t>(limit - cursor) < bytes) grow();
        unsigned char *at = cursor;
        cursor += bytes;
        records++;
        if (withOperands) return &(new (at) ActionWithOperands(code))->record;
        ActionRecord *r = new (at) ActionRecord;
        r->code = code;
        return r;
    }
    // A private zero-terminated copy of text.
    const char *copyText(const char *text);
    size_t recordCount() const { return records; }

  private:
    // A new block for records, the next one larger up to a cap.
    void grow();

    // Raw storage; records are made in it one by one, so the unused end of the last block costs
    // nothing but its bytes.
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size = 0;  // bytes it holds
    };
    std::vector<Block> blocks;
    unsigned char *cursor = nullptr;  // the first byte of the last block not yet taken
    unsigned char *limit = nullptr;   // the end of the last block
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

    // A new record of code from arena at the end of the list, the other fields at their
    // defaults (with operands when the code takes them).
    ActionRecord *append(ActionArena &arena, uint8_t code) {
        ActionRecord *r = arena.makeRecord(code);
        if (last)
            last->next = r;
        else
            first = r;
        last = r;
        count++;
        return r;
    }
    // The record's contents, copied to a new record at the end of the list; an ActionGetURL's
    // texts become the arena's own copies. Operands the record has are copied only when its code
    // takes them; a record of such a code without operands gets empty ones.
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
