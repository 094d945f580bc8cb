// ActionArena: the action records and texts of a movie in growing blocks; ActionList: the links
// of one list through them.
#include "action.h"

#include <algorithm>
#include <cstring>
#include <new>

ActionRecord *ActionArena::makeRecord(uint8_t code) {
    const bool withOperands = ActionRecord::takesOperands(code);
    const size_t bytes = withOperands ? sizeof(ActionWithOperands) : sizeof(ActionRecord);
    if (blocks.empty() || blocks.back().size - blocks.back().used < bytes) {
        // Small first, since most movies hold few actions; capped, so that the unused end of
        // the last block stays small beside the records of a movie made mostly of actions.
        constexpr size_t kFirstBlock = 8 * sizeof(ActionRecord),
                         kLargestBlock = 512 * sizeof(ActionRecord);
        Block block;
        block.size = blocks.empty() ? kFirstBlock : std::min(2 * blocks.back().size, kLargestBlock);
        // operator new[] storage is aligned for any ordinary type.
        block.bytes.reset(new unsigned char[block.size]);
        blocks.push_back(std::move(block));
    }
    static_assert(sizeof(ActionRecord) % alignof(ActionWithOperands) == 0 &&
                  sizeof(ActionWithOperands) % alignof(ActionWithOperands) == 0);
    Block &block = blocks.back();
    unsigned char *at = block.bytes.get() + block.used;
    block.used += bytes;
    records++;
    if (withOperands) return &(new (at) ActionWithOperands(code))->record;
    ActionRecord *r = new (at) ActionRecord;
    r->code = code;
    return r;
}

const char *ActionArena::copyText(const char *text) {
    const size_t n = std::strlen(text) + 1;
    if (texts.empty() || texts.back().size - texts.back().used < n) {
        constexpr size_t kFirstChunk = 256, kLargestChunk = 4096;
        TextChunk chunk;
        const size_t grown =
            texts.empty() ? kFirstChunk : std::min(2 * texts.back().size, kLargestChunk);
        chunk.size = std::max(n, grown);
        chunk.bytes.reset(new char[chunk.size]);
        texts.push_back(std::move(chunk));
    }
    TextChunk &chunk = texts.back();
    char *copy = chunk.bytes.get() + chunk.used;
    std::memcpy(copy, text, n);
    chunk.used += n;
    return copy;
}

ActionList &ActionList::operator=(ActionList &&other) noexcept {
    if (this == &other) return *this;
    count = other.count;
    first = other.first;
    last = other.last;
    other.count = 0;
    other.first = other.last = nullptr;
    return *this;
}

ActionRecord *ActionList::append(ActionArena &arena, uint8_t code) {
    ActionRecord *r = arena.makeRecord(code);
    if (last) last->next = r;
    if (!first) first = r;
    last = r;
    count++;
    return r;
}

ActionRecord *ActionList::append(ActionArena &arena, const ActionRecord &record) {
    ActionRecord *r = append(arena, record.code);
    r->skipCount = record.skipCount;
    r->frame = record.frame;
    ActionOperands *to = r->operands();
    const ActionOperands *from = record.operands();
    if (to && from) {
        *to = *from;
        if (r->code == ActionGetURL) {
            if (to->url) to->url = arena.copyText(to->url);
            if (to->target) to->target = arena.copyText(to->target);
        }
    }
    return r;
}
