// ActionList: the action records of one list in blocks that double in size.
#include "action.h"

#include <algorithm>
#include <new>

ActionList::~ActionList() {
    clear();
}

void ActionList::clear() {
    for (Block &block : blocks) {
        auto *records = reinterpret_cast<ActionRecord *>(block.bytes.get());
        for (size_t i = 0; i < block.used; i++) records[i].~ActionRecord();
    }
    blocks.clear();
    blockSize = 0;
    count = 0;
    first = last = nullptr;
}

ActionList &ActionList::operator=(ActionList &&other) noexcept {
    if (this == &other) return *this;
    clear();
    blocks = std::move(other.blocks);
    blockSize = other.blockSize;
    count = other.count;
    first = other.first;
    last = other.last;
    other.blocks.clear();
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
    // The texts that point into the record's own copies point into the new record's.
    const bool ownUrl = record->url && record->url == record->urlCopy.c_str();
    const bool ownTarget = record->target && record->target == record->targetCopy.c_str();
    ActionRecord *next = r->next;
    *r = std::move(*record);
    r->next = next;
    if (ownUrl) r->url = r->urlCopy.c_str();
    if (ownTarget) r->target = r->targetCopy.c_str();
    return r;
}
