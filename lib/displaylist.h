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
};

class DisplayList {
  public:
    DisplayList() = default;
    ~DisplayList() = default;

    void placeObject(Character *character, int32_t depth, Matrix *matrix, Cxform *cxform);
    Character *removeObject(Character *character, int32_t depth);
    Character *removeObjectAtDepth(int32_t depth) { return removeObject(nullptr, depth); }
    void clearEntries() {
        items.clear();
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
    mutable std::vector<DisplayItem> snapshot;
    mutable bool snapshotStale = false;
    Color *background = nullptr;
};

#endif
