// ActionList: the action records of one list in blocks that double in size.
#include "action.h"

#include <algorithm>
#include <cstring>
#include <new>

ActionList::~ActionList() {
    clear();
}

void ActionList::clear() {
    blocks.clear();
    texts.clear();
    blockSize = 0;
    count = 0;
    first = last = nullptr;
}

ActionList &ActionList::operator=(ActionList &&other) noexcept {
    if (this == &other) return *this;
    clear();
    blocks = std::move(other.blocks);
    texts = std::move(other.texts);
    blockSize = other.blockSize;
    count = other.count;
    first = other.first;
    last = other.last;
    other.blocks.clear();
    other.texts.clear();
    other.blockSize = other.count = 0;
    other.first = other.last = nullptr;
    return *this;
}

ActionRecord *ActionList::append() {
    if (blocks.empty() || blocks.back().used == blockSize) {
        constexpr size_t kFirstBlock = 4, kLargestBlock = 1024;
        blockSize = blockSize == 0 ? kFirstBlock : std::min(2 * blockSize, kLargestBlock);
        Block block;
        // operator new[] storage is aligned for any ordinary type.
        block.bytes.reset(new unsigned char[blockSize * sizeof(ActionRecord)]);
        blocks.push_back(std::move(block));
    }
    Block &block = blocks.back();
    ActionRecord *r = new (block.bytes.get() + block.used * sizeof(ActionRecord)) ActionRecord;
    block.used++;
    if (last) last->next = r;
    if (!first) first = r;
    last = r;
    count++;
    return r;
}

ActionRecord *ActionList::append(std::unique_ptr<ActionRecord> record) {
    if (!record) return nullptr;
    ActionRecord *r = append();
    ActionRecord *next = r->next;
    *r = *record;
    r->next = next;
    if (r->code == ActionGetURL) {
        if (r->url) r->url = copyText(r->url);
        if (r->target) r->target = copyText(r->target);
    }
    return r;
}

const char *ActionList::copyText(const char *text) {
    const size_t n = std::strlen(text) + 1;
    if (texts.empty() || texts.back().size - texts.back().used < n) {
        constexpr size_t kChunk = 256;
        TextChunk chunk;
        chunk.size = std::max(n, kChunk);
        chunk.bytes.reset(new char[chunk.size]);
        texts.push_back(std::move(chunk));
    }
    TextChunk &chunk = texts.back();
    char *copy = chunk.bytes.get() + chunk.used;
    std::memcpy(copy, text, n);
    chunk.used += n;
    return copy;
}
