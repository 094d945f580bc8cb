// Test and benchmark surfaces: a GraphicSurface with a canvas and hit map of a given size and
// pixel size, set up field by field (no window, no screen), and conversions of its canvas and
// hit map to RGB images.
#ifndef SWF_TESTS_SURFACE_FIXTURE_H
#define SWF_TESTS_SURFACE_FIXTURE_H

#include <cstdint>
#include <memory>

#include "graphic.h"
#include "pngio.h"

namespace swftest {

// A windowless surface: pixelBytes 1 (3-3-2 cells, each mapped to its own code), 2 (5-6-5) or
// 4 (RGB4, red in the low byte). Canvas and hit map start zeroed; view matrix is the identity.
std::unique_ptr<GraphicSurface> makeSurface(int width, int height, int pixelBytes = 4);

// The surface's device pixel of a colour.
uint32_t fixturePixel(const GraphicSurface &surface, int red, int green, int blue);

// Fills every canvas pixel with the colour.
void clearCanvas(GraphicSurface &surface, int red, int green, int blue);

// The canvas as 8-bit RGB, each format's channels widened to the full range.
RgbImage canvasToRgb(const GraphicSurface &surface);

// The hit map as an image: slot 0 black, every other slot a distinct colour.
RgbImage hitMapToRgb(const GraphicSurface &surface);

}  // namespace swftest

#endif
