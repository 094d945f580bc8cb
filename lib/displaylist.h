// DisplayList: the characters on stage in one timeline, in ascending depth; DisplayItem: one entry.
#ifndef SWF_DISPLAYLIST_H
#define SWF_DISPLAYLIST_H

#include <cstdint>
#include <map>
#include <vector>

#include "character.h"
#include "matrix.h"

class MovieBudget;

class GraphicSurface;

struct DisplayItem {
    Character *character = nullptr;  // borrowed from the dictionary
    int32_t depth = 0;
    Matrix *matrix = nullptr;  // borrowed from the placing control; null is the identity
    Cxform *cxform = nullptr;  // borrowed from the placing control; null leaves colours alone
    int32_t clipDepth = 0;     // a clip layer: masks the depths above it up to this one
    int32_t ratio = 0;         // the form a morph shape takes (0..65535)
};

class DisplayList {
  public:
    DisplayList() = default;
    ~DisplayList() = default;

    // A ratio of -1 keeps the one of the entry replaced (0 for a new one).
    void placeObject(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform,
                     int32_t ratio = -1);
    // A clip layer. Clip layers are kept apart from the other entries, which stay as they would
    // be without them: only the high-quality drawing uses them. A move (no character) at the
    // depth of a clip layer and a removal there reach it too.
    void placeClip(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform,
                   int32_t clipDepth);
    Character *removeObject(Character *character, int32_t depth);
    Character *removeObjectAtDepth(int32_t depth) { return removeObject(nullptr, depth); }
    void clearEntries() {
        items.clear();
        clipLayers.clear();
        snapshotStale = true;
    }
    void setBackground(Color *color) { background = color; }
    Color *getBackground() const { return background; }
    int32_t render(GraphicSurface *device, Matrix *parent);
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
    // Draws one entry with the view's parent matrix.
    int32_t renderItem(GraphicSurface *device, const DisplayItem &item, Matrix *parent);
    // The high-quality walk over the entries and the clip layers together.
    int32_t renderWithClips(GraphicSurface *device, Matrix *parent);
    mutable std::vector<DisplayItem> snapshot;
    mutable bool snapshotStale = false;
    Color *background = nullptr;
};

#endif
