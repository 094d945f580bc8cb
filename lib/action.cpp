// ActionArena: the action records and texts of a movie in growing blocks; ActionList: the links
// of one list through them.
#include "action.h"

#include <algorithm>
#include <cstring>
#include <new>

ActionRecord *ActionArena::makeRecord() {
    if (blocks.empty() || blocks.back().used == blocks.back().size) {
        // Small first, since most movies hold few actions; capped, so that the unused end of
        // the last block stays small beside the records of a movie made mostly of actions.
        constexpr size_t kFirstBlock = 8, kLargestBlock = 256;
        Block block;
        block.size = blocks.empty() ? kFirstBlock : std::min(2 * blocks.back().size, kLargestBlock);
        // operator new[] storage is aligned for any ordinary type.
        block.bytes.reset(new unsigned char[block.size * sizeof(ActionRecord)]);
        blocks.push_back(std::move(block));
    }
    Block &block = blocks.back();
    ActionRecord *r = new (block.bytes.get() + block.used * sizeof(ActionRecord)) ActionRecord;
    block.used++;
    records++;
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

ActionRecord *ActionList::append(ActionArena &arena) {
    ActionRecord *r = arena.makeRecord();
    if (last) last->next = r;
    if (!first) first = r;
    last = r;
    count++;
    return r;
}

ActionRecord *ActionList::append(ActionArena &arena, const ActionRecord &record) {
    ActionRecord *r = append(arena);
    *r = record;
    r->next = nullptr;
    if (r->code == ActionGetURL) {
        if (r->url) r->url = arena.copyText(r->url);
        if (r->target) r->target = arena.copyText(r->target);
    }
    return r;
}
