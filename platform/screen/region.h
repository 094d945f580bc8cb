// Regions as lists of rectangles (C++ only, internal to platform/): the arithmetic behind visible
// regions, update areas and clipping. Rectangles are window-system ones (left, bottom, right,
// top; right and top exclusive; y up).
//
// A region in banded form is a list of non-overlapping, non-empty rectangles grouped in bands of
// rows from the top down; the rectangles of one band share their bottom and top and run from left
// to right without touching; two neighbouring bands with the same runs are one band. Every
// region the functions here return is in that form, so two equal areas give equal lists.
#ifndef SWF_PLATFORM_REGION_H
#define SWF_PLATFORM_REGION_H

#include <vector>

#include "pmtypes.h"

namespace region {

using Rects = std::vector<RECTL>;

bool isEmpty(const RECTL &r);
bool sameRect(const RECTL &a, const RECTL &b);
// Whether two regions in banded form cover the same area.
bool sameArea(const Rects &a, const Rects &b);
RECTL intersection(const RECTL &a, const RECTL &b);
// The smallest rectangle holding both (an empty one adds nothing).
RECTL unite(const RECTL &a, const RECTL &b);
RECTL bounds(const Rects &rects);
RECTL moved(const RECTL &r, LONG dx, LONG dy);

// The area the rectangles of `add` cover and those of `remove` do not, in banded form.
Rects subtract(const Rects &add, const Rects &remove);
inline Rects normalised(const Rects &rects) {
    return subtract(rects, {});
}
Rects clipped(const Rects &rects, const RECTL &clip);
Rects translated(Rects rects, LONG dx, LONG dy);

// Reorders a banded region: bands top to bottom or bottom to top, runs left to right or right to
// left (the RECTDIR_ orders of GpiQueryRegionRects, 1 to 4).
Rects ordered(Rects rects, unsigned direction);

}  // namespace region

#endif
