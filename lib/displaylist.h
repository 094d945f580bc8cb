// DisplayList: the characters on stage in one timeline, in ascending depth; DisplayItem: one entry.
#ifndef SWF_DISPLAYLIST_H
#define SWF_DISPLAYLIST_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "avm.h"
#include "character.h"
#include "matrix.h"

class MovieBudget;
class Program;

class GraphicSurface;

struct DisplayItem {
    Character *character = nullptr;  // borrowed from the dictionary
    int32_t depth = 0;
    Matrix *matrix = nullptr;  // borrowed from the placing control; null is the identity
    Cxform *cxform = nullptr;  // borrowed from the placing control; null leaves colours alone
    // A sprite placed on a timeline shows an instance of its own: a movie clip, with the
    // placement's instance name and clip actions (both the movie's).
    std::shared_ptr<Program> clip;
    const char *name = nullptr;
    const std::vector<ClipEventList> *events = nullptr;
    int32_t clipDepth = 0;  // a clip layer: masks the depths above it up to this one
    int32_t ratio = 0;      // the form a morph shape takes (0..65535)
};

class DisplayList {
  public:
    // The owner is the timeline whose stage this is: the parent of the clips placed on it.
    explicit DisplayList(Program *owner = nullptr) : owner(owner) {}
    ~DisplayList();

    // The clip made when a sprite comes to a depth that did not show it, else null.
    // A ratio of -1 keeps the one of the entry replaced (0 for a new one).
    Program *placeObject(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform,
                         const char *name = nullptr,
                         const std::vector<ClipEventList> *events = nullptr, int32_t ratio = -1);
    // A clip layer. Clip layers are kept apart from the other entries, which stay as they would
    // be without them: only the high-quality drawing uses them. A move (no character) at the
    // depth of a clip layer and a removal there reach it too.
    void placeClipLayer(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform,
                        int32_t clipDepth);
    Character *removeObject(Character *character, int32_t depth);
    Character *removeObjectAtDepth(int32_t depth) { return removeObject(nullptr, depth); }
    // The stage is built anew (a jump, the first frame again): a clip that comes back to its
    // depth in the same sprite before endRebuild keeps its state; the others leave.
    void clearEntries();
    void endRebuild();
    const DisplayItem *itemAt(int32_t depth) const;
    bool holdsClip(const Program *clip) const;
    // A clip a script made, at depth (what was there leaves).
    void placeClip(Character *character, int32_t depth, std::shared_ptr<Program> clip);
    void swapDepths(int32_t a, int32_t b);
    // The clip of that instance name (folded to lower case) at the lowest depth, or null.
    Program *findClip(std::string_view foldedName) const;
    // A clip on this list took a new instance name.
    void renameClip(int32_t depth, const std::string &oldName, const std::string &newName);
    void setBackground(Color *color) { background = color; }
    Color *getBackground() const { return background; }
    // tint is a colour transform a script set on a clip this list is inside of: it goes on top
    // of every entry's own (null for none, as the file's placements are drawn).
    int32_t render(GraphicSurface *device, Matrix *parent, const Cxform *tint = nullptr);
    // Without a device: the clips on the list play their frames, nothing is drawn.
    int32_t playClips(MovieBudget &budget);
    // Each character reached takes a draw of the device's budget (render) or of the given one,
    // the owning timeline's (deliverEvent, which may run without a device).
    // A press or release stops at the first character that answers it. A pointer move reaches
    // every interactive character, since leaving one and entering a touching one both change
    // what is drawn and what the next press reaches; the first answer is returned and, when
    // `more` is given, the later ones are appended to it.
    ActionRecord *deliverEvent(GraphicSurface *device, MovieEvent *event, MovieBudget &budget,
                               std::vector<ActionRecord *> *more = nullptr);

    // Entries in ascending depth: a copy, valid until the list next changes.
    const std::vector<DisplayItem> &getItems() const;

  private:
    // By depth. A frame may place or remove tens of thousands of depths in any order (and every
    // jump places them again), so each change takes logarithmic time, never a shift of the rest.
    std::map<int32_t, DisplayItem> items;
    std::map<int32_t, DisplayItem> clipLayers;
    // Draws one entry (a clip or a character) with the parent's matrix; whether it asks for
    // another refresh. False in stop when the budget of draws is spent.
    int32_t renderEntry(GraphicSurface *device, const DisplayItem &entry, Matrix *parent,
                        const Cxform *tint, bool &stop);
    // The high-quality walk over the entries and the clip layers together.
    int32_t renderWithClips(GraphicSurface *device, Matrix *parent, const Cxform *tint);
    // What the stage held before clearEntries, until endRebuild.
    std::map<int32_t, DisplayItem> previous;
    Program *owner = nullptr;
    // Instance names of the clips on the list, folded, with their depths: scripts look clips
    // up by name all the time, and a list may hold tens of thousands.
    std::unordered_multimap<std::string, int32_t> named;
    void indexClip(const DisplayItem &item);
    // Makes the clip of a sprite entry that has none yet; null when none can be made now.
    Program *makeClipFor(DisplayItem &item);
    // The clip of the entry at depth, made now if it could not be before.
    Program *ensureClip(int32_t depth);
    void unindexClip(const DisplayItem &item);
    mutable std::vector<DisplayItem> snapshot;
    mutable bool snapshotStale = false;
    Color *background = nullptr;
};

#endif
