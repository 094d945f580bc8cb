// The stage of one timeline: entries kept in ascending depth, at most one per depth.
#include "displaylist.h"

#include <cstdio>

#include "graphic.h"
#include "message.h"
#include "morph.h"
#include "moviebudget.h"

void DisplayList::placeObject(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform,
                              int32_t ratio) {
    DisplayItem item{character, depth, matrix, cxform, 0, ratio < 0 ? 0 : ratio};
    auto at = items.find(depth);
    bool replaces = at != items.end();
    if (replaces && ratio < 0) item.ratio = at->second.ratio;
    if (replaces && (!character || !matrix || !cxform)) {
        // A move keeps what the placement leaves out from the entry it replaces.
        if (!item.character) item.character = at->second.character;
        if (!item.matrix) item.matrix = at->second.matrix;
        if (!item.cxform) item.cxform = at->second.cxform;
    }
    if (!item.character && !replaces && !character) {
        // A move of a clip layer.
        auto clip = clipLayers.find(depth);
        if (clip != clipLayers.end()) {
            if (matrix) clip->second.matrix = matrix;
            if (cxform) clip->second.cxform = cxform;
            return;
        }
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

void DisplayList::placeClip(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform,
                            int32_t clipDepth) {
    DisplayItem item{character, depth, matrix, cxform, clipDepth};
    auto at = clipLayers.find(depth);
    if (at != clipLayers.end()) {
        if (!item.character) item.character = at->second.character;
        if (!item.matrix) item.matrix = at->second.matrix;
        if (!item.cxform) item.cxform = at->second.cxform;
    } else if (!item.character) {
        // A clip depth given to what is already placed there makes it a clip layer.
        auto placed = items.find(depth);
        if (placed == items.end()) return;
        item.character = placed->second.character;
        if (!item.matrix) item.matrix = placed->second.matrix;
        if (!item.cxform) item.cxform = placed->second.cxform;
    }
    if (!item.character) return;
    clipLayers[depth] = item;
}

Character *DisplayList::removeObject(Character *character, int32_t depth) {
    clipLayers.erase(depth);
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
    if (device->isHighQuality() && !clipLayers.empty()) return renderWithClips(device, parent);
    MovieBudget &budget = device->getBudget();
    int32_t result = 0;
    // A character's execute may not change this list (sprites draw their own lists), so the walk
    // stays valid.
    for (const auto &entry : items) {
        const DisplayItem item = entry.second;
        if (!item.character) continue;
        if (!budget.takeDraw()) break;
        if (renderItem(device, item, parent)) result = 1;
    }
    return result;
}

int32_t DisplayList::renderItem(GraphicSurface *device, const DisplayItem &item, Matrix *parent) {
    Matrix m = parent ? *parent : Matrix{};
    if (item.matrix) m = m * *item.matrix;
    if (item.character->isInteractive() && !device->getHighQuality().clips().building()) {
        int32_t slot = device->registerHitId(item.character->getId());
        if (slot > 0 && slot <= 255)
            item.character->drawHitArea(device, &m, static_cast<unsigned char>(slot));
    }
    if (item.character->getType() == CharMorph)
        static_cast<MorphShape *>(item.character)->setRatio(item.ratio);
    return item.character->execute(device, &m, item.cxform);
}

int32_t DisplayList::renderWithClips(GraphicSurface *device, Matrix *parent) {
    MovieBudget &budget = device->getBudget();
    HighQualityCanvas &hq = device->getHighQuality();
    ClipStack &clips = hq.clips();
    const size_t base = clips.level();
    int32_t result = 0;
    auto item = items.begin();
    auto clip = clipLayers.begin();
    while (item != items.end() || clip != clipLayers.end()) {
        // In depth order; a clip layer goes before an entry of the same depth, which it hides.
        const bool takeClip =
            clip != clipLayers.end() && (item == items.end() || clip->first <= item->first);
        const DisplayItem entry = takeClip ? clip->second : item->second;
        if (takeClip) {
            if (item != items.end() && item->first == clip->first) ++item;
            ++clip;
        } else {
            ++item;
        }
        if (!entry.character) continue;
        if (!budget.takeDraw()) break;
        // The clip layers whose range ends below this depth are done.
        while (clips.level() > base && clips.topClipDepth() < entry.depth)
            clips.popTo(clips.level() - 1);
        if (!takeClip) {
            if (renderItem(device, entry, parent)) result = 1;
            continue;
        }
        // A clip layer inside the one being made adds nothing to it.
        if (clips.building()) continue;
        hq.beginClip(device->getCanvas(), entry.clipDepth);
        if (renderItem(device, entry, parent)) result = 1;
        clips.endLayer();
    }
    clips.popTo(base);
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
