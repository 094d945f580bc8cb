// Placeholder: replaced by the display list.
#include "displaylist.h"

void DisplayList::placeObject(Character *, int32_t, Matrix *, Cxform *) {}
Character *DisplayList::removeObject(Character *, int32_t) { return nullptr; }
int32_t DisplayList::render(GraphicSurface *, Matrix *) { return 0; }
ActionRecord *DisplayList::deliverEvent(GraphicSurface *, MovieEvent *) { return nullptr; }
