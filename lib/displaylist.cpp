// The stage of one timeline: entries kept in ascending depth, at most one per depth.
#include "displaylist.h"

#include <algorithm>
#include <cstdio>

#include "graphic.h"
#include "nesting.h"

void DisplayList::placeObject(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform) {
    DisplayItem item{character, depth, matrix, cxform};
    // First entry at or after depth: the one a placement replaces, or where it goes. Found by
    // binary search: a frame placing thousands of depths in ascending order would otherwise walk
    // the whole list for each of them.
    auto at = firstAtOrAfter(depth);
    bool replaces = at != items.end() && at->depth == depth;
    if (replaces && (!character || !matrix || !cxform)) {
        // A move keeps what the placement leaves out from the entry it replaces.
        if (!item.character) item.character = at->character;
        if (!item.matrix) item.matrix = at->matrix;
        if (!item.cxform) item.cxform = at->cxform;
    }
    if (!item.character) {
        std::printf("PlaceObject cannot find character at depth %d\n", depth);
        return;
    }
    if (replaces)
        *at = item;
    else
        items.insert(at, item);
}

Character *DisplayList::removeObject(Character *character, int32_t depth) {
    auto it = firstAtOrAfter(depth);
    if (it == items.end() || it->depth != depth) return nullptr;
    Character *result = character ? character : it->character;
    items.erase(it);
    return result;
}

std::vector<DisplayItem>::iterator DisplayList::firstAtOrAfter(int32_t depth) {
    return std::lower_bound(items.begin(), items.end(), depth,
                            [](const DisplayItem &item, int32_t d) { return item.depth < d; });
}

int32_t DisplayList::render(GraphicSurface *device, Matrix *parent) {
    if (!device) return 0;
    if (background) {
        device->setBackgroundColor(*background);
        background = nullptr;
    }
    int32_t result = 0;
    // A character's execute may not change this list (sprites draw their own lists), so an index
    // walk is enough; it also stays valid if the vector were to grow.
    for (size_t i = 0; i < items.size(); ++i) {
        DisplayItem item = items[i];
        if (!item.character) continue;
        if (!FrameBudget::take()) break;
        Matrix m = parent ? *parent : Matrix{};
        if (item.matrix) m = m * *item.matrix;
        if (item.character->isInteractive()) {
            int32_t slot = device->registerHitId(item.character->getId());
            if (slot > 0 && slot <= 255)
                item.character->drawHitArea(device, &m, static_cast<unsigned char>(slot));
        }
        if (item.character->execute(device, &m, item.cxform)) result = 1;
    }
    return result;
}

ActionRecord *DisplayList::deliverEvent(GraphicSurface *device, MovieEvent *event) {
    for (size_t i = 0; i < items.size(); ++i) {
        Character *c = items[i].character;
        if (!c || !c->isInteractive()) continue;
        if (!FrameBudget::take()) break;
        if (ActionRecord *actions = c->handleEvent(device, event)) return actions;
    }
    return nullptr;
}
