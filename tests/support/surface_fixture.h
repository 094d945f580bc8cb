// Test and benchmark surfaces: a windowless GraphicSurface with a canvas and hit map of a given
// size and pixel size, and conversions of its canvas and hit map to RGB images.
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

// Gives the surface a new zeroed canvas and hit map, each followed by guard bytes of fill
// (outside the canvas and the map, so nothing may write them); slots are freed.
void addGuardBytes(GraphicSurface &surface, size_t guard, uint8_t fill);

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
