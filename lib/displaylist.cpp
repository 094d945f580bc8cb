// The stage of one timeline: entries kept in ascending depth, at most one per depth.
#include "displaylist.h"

#include <cstdio>

#include "graphic.h"
#include "message.h"
#include "moviebudget.h"

void DisplayList::placeObject(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform) {
    DisplayItem item{character, depth, matrix, cxform};
    auto at = items.find(depth);
    bool replaces = at != items.end();
    if (replaces && (!character || !matrix || !cxform)) {
        // A move keeps what the placement leaves out from the entry it replaces.
        if (!item.character) item.character = at->second.character;
        if (!item.matrix) item.matrix = at->second.matrix;
        if (!item.cxform) item.cxform = at->second.cxform;
    }
    if (!item.character) {
        message::send(message::Info, "PlaceObject cannot find character at depth %d", depth);
        return;
    }
    if (replaces)
        at->second = item;
    else
        items.emplace(depth, item);
    snapshotStale = true;
}

Character *DisplayList::removeObject(Character *character, int32_t depth) {
    auto it = items.find(depth);
    if (it == items.end()) return nullptr;
    Character *result = character ? character : it->second.character;
    items.erase(it);
    snapshotStale = true;
    return result;
}

const std::vector<DisplayItem> &DisplayList::getItems() const {
    if (snapshotStale) {
        snapshot.clear();
        snapshot.reserve(items.size());
        for (const auto &entry : items) snapshot.push_back(entry.second);
        snapshotStale = false;
    }
    return snapshot;
}

int32_t DisplayList::render(GraphicSurface *device, Matrix *parent) {
    if (!device) return 0;
    if (background) {
        device->setBackgroundColor(*background);
        background = nullptr;
    }
    MovieBudget &budget = device->getBudget();
    int32_t result = 0;
    // A character's execute may not change this list (sprites draw their own lists), so the walk
    // stays valid.
    for (const auto &entry : items) {
        const DisplayItem item = entry.second;
        if (!item.character) continue;
        if (!budget.takeDraw()) break;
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

ActionRecord *DisplayList::deliverEvent(GraphicSurface *device, MovieEvent *event,
                                        MovieBudget &budget, std::vector<ActionRecord *> *more) {
    const bool toEvery = event && event->kind == EventMouseMove;
    ActionRecord *first = nullptr;
    for (const auto &entry : items) {
        Character *c = entry.second.character;
        if (!c || !c->isInteractive()) continue;
        if (!budget.takeDraw()) break;
        ActionRecord *actions = c->handleEvent(device, event);
        if (!actions) continue;
        if (!toEvery) return actions;
        if (!first)
            first = actions;
        else if (more)
            more->push_back(actions);
    }
    return first;
}
