// ActionArena: the action records and texts of a movie in growing blocks; ActionList: the links
// of one list through them.
#include "action.h"

#include <algorithm>
#include <cstring>
#include <new>

void ActionArena::grow() {
    // Small first, since most movies hold few actions; capped, so that the unused end of the
    // last block stays small beside the records of a movie made mostly of actions.
    constexpr size_t kFirstBlock = 8 * sizeof(ActionRecord),
                     kLargestBlock = 512 * sizeof(ActionRecord);
    static_assert(kFirstBlock >= sizeof(ActionWithOperands));
    static_assert(sizeof(ActionRecord) % alignof(ActionWithOperands) == 0 &&
                  sizeof(ActionWithOperands) % alignof(ActionWithOperands) == 0);
    Block block;
    block.size = blocks.empty() ? kFirstBlock : std::min(2 * blocks.back().size, kLargestBlock);
    // operator new[] storage is aligned for any ordinary type.
    block.bytes.reset(new unsigned char[block.size]);
    cursor = block.bytes.get();
    limit = cursor + block.size;
    blocks.push_back(std::move(block));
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
