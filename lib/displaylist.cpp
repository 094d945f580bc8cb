// The stage of one timeline: entries kept in ascending depth, at most one per depth.
#include "displaylist.h"

#include <cstdio>

#include "graphic.h"
#include "message.h"
#include "morph.h"
#include "moviebudget.h"
#include "program.h"

namespace {

// Holds what one timeline shows and plays, draws and sends events to it. Entries sit in items by
// depth; a sprite's entry also shares ownership of its running clip, and named finds clips by
// lower-cased name. Clip layers live in a map of their own and matter only to high-quality
// rendering. A stage is rebuilt by clearEntries, then placements, then endRebuild, with previous
// carrying the running clips across. The walks use copies of the getItems snapshot, so a change to
// the entries has to mark it stale. Clips that leave are handed to the owner's retire.
std::string folded(std::string_view s) {
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

}  // namespace

// The key comes from the clip's current name, with ASCII letters lowered, so "Ball" is filed under
// "ball". Unnamed clips are not indexed. The name must not change while the entry is indexed, or
// unindexClip will look under the wrong key.
void DisplayList::indexClip(const DisplayItem &item) {
    if (!item.clip || item.clip->clipState().name.empty()) return;
    named.emplace(folded(item.clip->clipState().name), item.depth);
}

// Several depths may share a name, so only the pair with this entry's depth is erased. It needs
// the entry's clip still in place to know the name.
void DisplayList::unindexClip(const DisplayItem &item) {
    if (!item.clip || item.clip->clipState().name.empty()) return;
    auto range = named.equal_range(folded(item.clip->clipState().name));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == item.depth) {
            named.erase(it);
            return;
        }
}

// Expects a name that is already lower-cased. When clips share it, the lowest depth wins: with
// "ball" at depths 9 and 4, the clip at 4 is returned.
Program *DisplayList::findClip(std::string_view foldedName) const {
    auto range = named.equal_range(std::string(foldedName));
    Program *best = nullptr;
    int32_t bestDepth = 0;
    for (auto it = range.first; it != range.second; ++it) {
        auto item = items.find(it->second);
        if (item == items.end() || !item->second.clip) continue;
        if (!best || it->second < bestDepth) {
            best = item->second.clip.get();
            bestDepth = it->second;
        }
    }
    return best;
}

// Updates the index alone; the clip's own name is left as it is. oldName must be the name the clip
// was filed under, or that pair stays behind. An empty name on either side means there is nothing
// to erase or to add.
void DisplayList::renameClip(int32_t depth, const std::string &oldName,
                             const std::string &newName) {
    auto at = items.find(depth);
    if (at == items.end() || !at->second.clip) return;
    if (!oldName.empty()) {
        auto range = named.equal_range(folded(oldName));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == depth) {
                named.erase(it);
                break;
            }
    }
    if (!newName.empty()) named.emplace(folded(newName), depth);
}

DisplayList::~DisplayList() {
    // Clips leave with the stage; none is retired, the whole tree goes.
    previous.clear();
    items.clear();
    snapshot.clear();
}

// Starts a clip for a sprite entry and hands it the entry's depth, name and events. The result is
// null without an owner or a character, or when the owner makes none. The caller still has to
// index the clip, once the entry is stored in items.
Program *DisplayList::makeClipFor(DisplayItem &item) {
    if (!owner || !item.character) return nullptr;
    std::shared_ptr<Program> made = owner->makeClip(item.character);
    if (!made) return nullptr;
    ClipState &c = made->clipState();
    c.depth = item.depth;
    if (item.name) c.name = item.name;
    c.events = item.events;
    item.clip = std::move(made);
    return item.clip.get();
}

// Returns the clip at a depth, making it on first demand. The pointer is borrowed: the entry keeps
// the ownership.
Program *DisplayList::ensureClip(int32_t depth) {
    auto at = items.find(depth);
    if (at == items.end()) return nullptr;
    if (at->second.clip) return at->second.clip.get();
    Program *made = makeClipFor(at->second);
    if (made) {
        indexClip(at->second);
        // The snapshot holds a copy of the entry from before it had a clip.
        snapshotStale = true;
    }
    return made;
}

// Places, replaces or moves the entry at a depth; a null argument means that part was not given.
// Returns only a clip made by this call, so null may also mean a move, a plain character or a clip
// taken up again.
Program *DisplayList::placeObject(Character *character, int32_t depth, Matrix *matrix,
                                  Cxform *cxform, const char *name,
                                  const std::vector<ClipEventList> *events, int32_t ratio) {
    DisplayItem item{
        character, depth, matrix, cxform, nullptr, name, events, 0, ratio < 0 ? 0 : ratio};
    auto at = items.find(depth);
    bool replaces = at != items.end();
    // A negative ratio means none was given: the old entry's is kept, and a new entry starts at 0.
    if (replaces && ratio < 0) item.ratio = at->second.ratio;
    if (!replaces && !character) {
        // A move of a clip layer.
        auto layer = clipLayers.find(depth);
        if (layer != clipLayers.end()) {
            if (matrix) layer->second.matrix = matrix;
            if (cxform) layer->second.cxform = cxform;
            return nullptr;
        }
    }
    if (replaces && (!character || !matrix || !cxform)) {
        // A move keeps what the placement leaves out from the entry it replaces.
        if (!item.character) item.character = at->second.character;
        if (!item.matrix) item.matrix = at->second.matrix;
        if (!item.cxform) item.cxform = at->second.cxform;
    }
    // Name and events carry over only in a pure move. A call that brings a character starts
    // without the old ones, though it still inherits a missing matrix or colour transform.
    if (replaces && !character) {
        if (!item.name) item.name = at->second.name;
        if (!item.events) item.events = at->second.events;
    }
    if (!item.character) {
        message::send(message::Info, "PlaceObject cannot find character at depth %d", depth);
        return nullptr;
    }
    Program *made = nullptr;
    if (owner && item.character->timeline()) {
        // The same sprite at the same depth is the same clip: a move, or the stage rebuilt.
        if (replaces && at->second.character == item.character && at->second.clip) {
            item.clip = at->second.clip;
        } else {
            // During a rebuild the clips from before wait in previous. Taking up the one of the
            // same sprite and depth lets it play on instead of starting afresh, and removes it
            // from what endRebuild retires.
            auto before = previous.find(depth);
            if (before != previous.end() && before->second.character == item.character &&
                before->second.clip) {
                item.clip = std::move(before->second.clip);
                previous.erase(before);
            } else {
                made = makeClipFor(item);
            }
        }
        // A move that names the clip renames it.
        if (item.clip && !made && name && item.clip->clipState().name != name) {
            // The old entry may share this clip, and unindexClip searches by the clip's current
            // name, so the pair has to go before the name changes.
            if (replaces) unindexClip(at->second);
            item.clip->clipState().name = name;
            if (replaces) indexClip(at->second);
        }
    }
    if (replaces) {
        // Unindexing comes first because the next line empties the entry's clip, which holds the
        // name to look up.
        unindexClip(at->second);
        std::shared_ptr<Program> old = std::move(at->second.clip);
        at->second = item;
        indexClip(at->second);
        // In a move the old and new clip are the same object and must stay alive; only a clip that
        // was really replaced is retired.
        if (old && old != at->second.clip) owner->retire(std::move(old));
    } else {
        indexClip(items.emplace(depth, item).first->second);
    }
    snapshotStale = true;
    return made;
}

// Records a character whose shape masks the depths above it, up to clipDepth. Parts left out come
// from the layer already at this depth or, failing that, from the ordinary entry there, which
// stays in items.
void DisplayList::placeClipLayer(Character *character, int32_t depth, Matrix *matrix,
                                 Cxform *cxform, int32_t clipDepth) {
    DisplayItem item{character, depth, matrix, cxform, nullptr, nullptr, nullptr, clipDepth, 0};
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
    // The snapshot covers items alone, so it does not become stale here.
    clipLayers[depth] = item;
}

// Empties the depth of both its clip layer and its entry. The character argument does not select
// what is removed; it is only returned in place of the entry's own. Null comes back when there was
// no entry, even if a layer went.
Character *DisplayList::removeObject(Character *character, int32_t depth) {
    clipLayers.erase(depth);
    auto it = items.find(depth);
    if (it == items.end()) return nullptr;
    Character *result = character ? character : it->second.character;
    unindexClip(it->second);
    // Taken out before the erase so that the clip outlives its entry and can still be handed to
    // the owner.
    std::shared_ptr<Program> clip = std::move(it->second.clip);
    items.erase(it);
    snapshotStale = true;
    if (clip && owner) owner->retire(std::move(clip));
    return result;
}

// Opens a rebuild: entries with a clip are set aside by depth for placeObject to take up, and the
// rest are dropped.
void DisplayList::clearEntries() {
    for (auto &entry : items)
        if (entry.second.clip) previous[entry.first] = std::move(entry.second);
    items.clear();
    clipLayers.clear();
    // The index names depths in items, which is now empty; placements fill it again.
    named.clear();
    snapshotStale = true;
}

// Closes a rebuild by retiring the clips that no placement took up.
void DisplayList::endRebuild() {
    if (previous.empty()) return;
    std::map<int32_t, DisplayItem> gone;
    // The list is emptied before the first retire, so the loop runs over a local map that changes
    // to this object cannot disturb.
    gone.swap(previous);
    for (auto &entry : gone)
        if (entry.second.clip && owner) owner->retire(std::move(entry.second.clip));
}

// The pointer leads into the map and is good only until that entry is removed or moved to another
// depth.
const DisplayItem *DisplayList::itemAt(int32_t depth) const {
    auto it = items.find(depth);
    return it == items.end() ? nullptr : &it->second;
}

bool DisplayList::holdsClip(const Program *clip) const {
    for (const auto &entry : items)
        if (entry.second.clip.get() == clip) return true;
    return false;
}

// Puts an existing clip on the stage. It is indexed under the name in its own state, so that has
// to be set beforehand.
void DisplayList::placeClip(Character *character, int32_t depth, std::shared_ptr<Program> clip) {
    // The depth must be free, because emplace leaves an existing entry alone and would drop the
    // new one.
    removeObjectAtDepth(depth);
    DisplayItem item{character, depth, nullptr, nullptr, std::move(clip), nullptr, nullptr};
    // An empty clip shows no character of the movie; it stands for itself.
    if (!item.character) item.character = nullptr;
    indexClip(items.emplace(depth, std::move(item)).first->second);
    snapshotStale = true;
}

// Exchanges two depths, either of which may be empty: swapping 3 and 7 with only 3 in use moves
// that entry to 7 and leaves 3 free. Clip layers keep their depths.
void DisplayList::swapDepths(int32_t a, int32_t b) {
    if (a == b) return;
    auto ia = items.find(a), ib = items.find(b);
    DisplayItem ta, tb;
    bool hasA = ia != items.end(), hasB = ib != items.end();
    // Index pairs carry the old depths, so they go first. Both entries are then lifted out before
    // either is put back, since emplace does not overwrite an occupied depth.
    if (hasA) unindexClip(ia->second);
    if (hasB) unindexClip(ib->second);
    if (hasA) ta = std::move(ia->second);
    if (hasB) tb = std::move(ib->second);
    if (hasA) items.erase(a);
    if (hasB) items.erase(b);
    if (hasA) {
        ta.depth = b;
        // The clip keeps its own copy of the depth, which has to follow the entry's key.
        if (ta.clip) ta.clip->clipState().depth = b;
        indexClip(items.emplace(b, std::move(ta)).first->second);
    }
    if (hasB) {
        tb.depth = a;
        if (tb.clip) tb.clip->clipState().depth = a;
        indexClip(items.emplace(a, std::move(tb)).first->second);
    }
    snapshotStale = true;
}

// Rebuilds the flat copy only after a change. The reference shows new contents after a later
// rebuild, so code that runs scripts while walking must copy the vector.
const std::vector<DisplayItem> &DisplayList::getItems() const {
    if (snapshotStale) {
        snapshot.clear();
        snapshot.reserve(items.size());
        for (const auto &entry : items) snapshot.push_back(entry.second);
        snapshotStale = false;
    }
    return snapshot;
}

// Advances the clips without drawing by ticking them with no device. Returns 1 when at least one
// tick gave a nonzero result.
int32_t DisplayList::playClips(MovieBudget &budget) {
    int32_t result = 0;
    const std::vector<DisplayItem> walk = getItems();
    for (const DisplayItem &entry : walk) {
        DisplayItem item = entry;
        if (!item.clip && owner && item.character && item.character->timeline()) {
            // The walk holds a copy, so the entry is read again to get the clip just made.
            if (ensureClip(item.depth)) item = *itemAt(item.depth);
        }
        if (!item.clip) continue;
        // A spent draw budget ends the whole walk, while nesting that is too deep skips just this
        // clip.
        if (!budget.takeDraw()) break;
        MovieBudget::Nesting nesting(budget);
        if (!nesting.ok()) continue;
        if (item.clip->tickNested(nullptr, nullptr, nullptr)) result = 1;
    }
    return result;
}

namespace {

// inner, then outer on top of it.
Cxform combine(const Cxform &outer, const Cxform &inner) {
    Cxform c;
    c.redMul = outer.redMul * inner.redMul;
    c.greenMul = outer.greenMul * inner.greenMul;
    c.blueMul = outer.blueMul * inner.blueMul;
    c.alphaMul = outer.alphaMul * inner.alphaMul;
    // The outer multiplier also scales what the inner transform added. With inner times 2 plus 20
    // and outer times 3 plus 10, the result is times 6 plus 70: 10 becomes 130 either way.
    c.redAdd = static_cast<int32_t>(outer.redMul * inner.redAdd) + outer.redAdd;
    c.greenAdd = static_cast<int32_t>(outer.greenMul * inner.greenAdd) + outer.greenAdd;
    c.blueAdd = static_cast<int32_t>(outer.blueMul * inner.blueAdd) + outer.blueAdd;
    c.alphaAdd = static_cast<int32_t>(outer.alphaMul * inner.alphaAdd) + outer.alphaAdd;
    return c;
}

}  // namespace

// Draws the entries from the lowest depth up and returns 1 when one of them asks for another
// refresh.
int32_t DisplayList::render(GraphicSurface *device, Matrix *parent, const Cxform *tint) {
    if (!device) return 0;
    if (background) {
        device->setBackgroundColor(*background);
        // Cleared after use, so the colour is sent once each time it is set.
        background = nullptr;
    }
    // At other qualities the clip layers are left out and the entries are drawn unmasked.
    if (device->isHighQuality() && !clipLayers.empty())
        return renderWithClips(device, parent, tint);
    int32_t result = 0;
    // A clip's scripts may change this list while it is walked, so the walk goes over a copy,
    // which also keeps the clips on it alive.
    const std::vector<DisplayItem> walk = getItems();
    bool stop = false;
    for (const DisplayItem &entry : walk) {
        if (renderEntry(device, entry, parent, tint, stop)) result = 1;
        if (stop) break;
    }
    return result;
}

// Draws one entry, ticking it if it is a clip. stop is set when the draw budget runs out, telling
// the caller to end its walk; other reasons for not drawing just return 0.
int32_t DisplayList::renderEntry(GraphicSurface *device, const DisplayItem &entry, Matrix *parent,
                                 const Cxform *tint, bool &stop) {
    MovieBudget &budget = device->getBudget();
    HighQualityCanvas &hq = device->getHighQuality();
    DisplayItem item = entry;
    if (!item.clip && owner && item.character && item.character->timeline()) {
        if (ensureClip(item.depth)) item = *itemAt(item.depth);
    }
    if (item.clip) {
        if (!budget.takeDraw()) {
            stop = true;
            return 0;
        }
        Program &clip = *item.clip;
        Matrix m = parent ? *parent : Matrix{};
        m = m * clip.placementMatrix();
        MovieBudget::Nesting nesting(budget);
        if (!nesting.ok()) return 0;
        // Only what a script set is handed down; the placement's own transform is not, as
        // before.
        Cxform combined;
        const Cxform *clipTint = tint;
        // A colour transform set by a script is laid under the parent's tint; without one the tint
        // passes through unchanged. combined is declared outside this block because clipTint
        // points to it during the tick.
        if (clip.clipState().hasCxform) {
            combined = tint ? combine(*tint, clip.clipState().cxform) : clip.clipState().cxform;
            clipTint = &combined;
        }
        // At high quality the placement's colour transform multiplies down onto what the clip
        // holds as well.
        const bool inherit = device->isHighQuality() && !clip.clipState().hasCxform;
        // The decision is taken once, before the tick, so a script that sets a colour transform
        // meanwhile cannot leave the push without its pop.
        if (inherit) hq.pushCxform(item.cxform);
        // A hidden clip is ticked as well, but with no device to draw on.
        const int32_t result =
            clip.tickNested(clip.clipState().visible ? device : nullptr, nullptr, &m, clipTint);
        if (inherit) hq.popCxform();
        return result;
    }
    if (!item.character) return 0;
    // A sprite without a clip is one shown inside itself: not shown again.
    if (owner && item.character->timeline()) return 0;
    if (!budget.takeDraw()) {
        stop = true;
        return 0;
    }
    Matrix m = parent ? *parent : Matrix{};
    if (item.matrix) m = m * *item.matrix;
    // Hit areas are not drawn while a clip mask is being made. A slot has to fit in one byte and 0
    // is no slot, so outside 1..255 the character is drawn without a hit area.
    if (item.character->isInteractive() && !hq.clips().building()) {
        int32_t slot = device->registerHitId(item.character->getId());
        if (slot > 0 && slot <= 255)
            item.character->drawHitArea(device, &m, static_cast<unsigned char>(slot));
    }
    Cxform tinted;
    Cxform *cxform = item.cxform;
    // The combination goes into a local, leaving the placement's own transform untouched for the
    // next frame.
    if (tint) {
        tinted = item.cxform ? combine(*tint, *item.cxform) : *tint;
        cxform = &tinted;
    }
    // Set right before drawing, because the same morph object may stand at several depths with
    // different ratios.
    if (item.character->getType() == CharMorph)
        static_cast<MorphShape *>(item.character)->setRatio(item.ratio);
    return item.character->execute(device, &m, cxform);
}

// Merges the entries and clip layers by depth, making a mask at each layer and drawing later
// entries through it. A layer at depth 5 with clip depth 8 masks depths 6 to 8 and is dropped when
// depth 9 comes up.
int32_t DisplayList::renderWithClips(GraphicSurface *device, Matrix *parent, const Cxform *tint) {
    HighQualityCanvas &hq = device->getHighQuality();
    ClipStack &clips = hq.clips();
    // Masks already on the stack belong to an enclosing list, so this walk never pops below this
    // level.
    const size_t base = clips.level();
    int32_t result = 0;
    const std::vector<DisplayItem> walk = getItems();
    const std::map<int32_t, DisplayItem> layers = clipLayers;
    auto item = walk.begin();
    auto layer = layers.begin();
    bool stop = false;
    while (!stop && (item != walk.end() || layer != layers.end())) {
        // In depth order; a clip layer goes before an entry of the same depth, which it hides.
        const bool takeLayer =
            layer != layers.end() && (item == walk.end() || layer->first <= item->depth);
        const DisplayItem entry = takeLayer ? layer->second : *item;
        if (takeLayer) {
            if (item != walk.end() && item->depth == layer->first) ++item;
            ++layer;
        } else {
            ++item;
        }
        // The clip layers whose range ends below this depth are done.
        while (clips.level() > base && clips.topClipDepth() < entry.depth)
            clips.popTo(clips.level() - 1);
        if (!takeLayer) {
            if (renderEntry(device, entry, parent, tint, stop)) result = 1;
            continue;
        }
        // A clip layer inside the one being made adds nothing to it.
        if (clips.building() || !entry.character) continue;
        hq.beginClip(device->getCanvas(), entry.clipDepth);
        Matrix m = parent ? *parent : Matrix{};
        if (entry.matrix) m = m * *entry.matrix;
        if (entry.character->getType() == CharMorph)
            static_cast<MorphShape *>(entry.character)->setRatio(entry.ratio);
        // Executed between beginClip and endLayer, the character's fill goes into the mask;
        // endLayer then puts it in force for the entries that follow.
        if (entry.character->execute(device, &m, entry.cxform)) result = 1;
        clips.endLayer();
    }
    // Layers reaching past the last entry, or left by an early stop, would otherwise go on masking
    // what the enclosing list draws next.
    clips.popTo(base);
    return result;
}

// Offers an event to the entries from the lowest depth up, entering clips recursively. The result
// is a list for the caller to run, the marker answered when a clip has run its own, or null.
// Further answers go to more, and are dropped when it is null.
ActionRecord *DisplayList::deliverEvent(GraphicSurface *device, MovieEvent *event,
                                        MovieBudget &budget, std::vector<ActionRecord *> *more) {
    // What a clip answered with its own actions, run on its own timeline: the caller only
    // redraws.
    static ActionRecord answered;
    // A mouse move reaches every entry the budget allows; other events stop at the first one that
    // answers.
    const bool toEvery = event && event->kind == EventMouseMove;
    ActionRecord *first = nullptr;
    // The clips' scripts may change this list, so the walk goes over a copy.
    const std::vector<DisplayItem> walk = getItems();
    for (const DisplayItem &item : walk) {
        ActionRecord *actions = nullptr;
        if (item.clip) {
            if (!budget.takeDraw()) break;
            MovieBudget::Nesting nesting(budget);
            if (!nesting.ok()) continue;
            Program &clip = *item.clip;
            std::vector<ActionRecord *> inner;
            ActionRecord *answer =
                clip.getDisplayList()->deliverEvent(device, event, budget, &inner);
            if (!answer) continue;
            inner.insert(inner.begin(), answer);
            // The actions belong to this clip's timeline, so they run here, and their combined
            // status is settled once at the end. The marker stands for work a deeper clip has
            // finished and must not be run; it is a single static object, so comparing addresses
            // is enough.
            uint32_t status = 0;
            for (ActionRecord *a : inner)
                if (a != &answered) status |= clip.runActions(a, nullptr);
            clip.settle(status, nullptr);
            actions = &answered;
        } else {
            Character *c = item.character;
            if (!c || !c->isInteractive()) continue;
            // A sprite without a clip is one shown inside itself: it answers nothing.
            if (owner && c->timeline()) continue;
            if (!budget.takeDraw()) break;
            actions = c->handleEvent(device, event);
        }
        if (!actions) continue;
        if (!toEvery) return actions;
        if (!first)
            first = actions;
        else if (more)
            more->push_back(actions);
    }
    return first;
}
