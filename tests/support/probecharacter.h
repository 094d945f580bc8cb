// ProbeCharacter: a character for tests of the characters that hold others (buttons, sprites).
// It counts what it is asked to do, and its hit area is a square of device pixels painted
// straight into the surface's hit map, so that hit tests work without any shape drawing.
#ifndef SWF_TESTS_PROBECHARACTER_H
#define SWF_TESTS_PROBECHARACTER_H

#include "character.h"
#include "graphic.h"
#include "matrix.h"

namespace swftest {

class ProbeCharacter : public Character {
  public:
    // The hit square is [x0, x1) x [y0, y1) in device pixels; empty by default.
    explicit ProbeCharacter(int32_t id, int x0 = 0, int y0 = 0, int x1 = 0, int y1 = 0)
        : Character(CharShape, id), x0(x0), y0(y0), x1(x1), y1(y1) {}

    int32_t execute(GraphicSurface *, Matrix *matrix, Cxform *cxform) override {
        ++executes;
        lastMatrix = matrix ? *matrix : Matrix();
        lastCxform = cxform;
        return animating;
    }
    void drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot) override {
        ++hitDraws;
        lastMatrix = matrix ? *matrix : Matrix();
        for (int y = y0; y < y1 && y < device->getHeight(); ++y)
            for (int x = x0; x < x1 && x < device->getWidth(); ++x)
                device->getHitMap().data()[y * device->getWidth() + x] = slot;
        device->noteHitArea(slot, x0, y0, x1, y1);
    }
    void reset() override { ++resets; }

    int x0, y0, x1, y1;
    int32_t animating = 0;  // what execute answers
    int executes = 0;
    int hitDraws = 0;
    int resets = 0;
    Matrix lastMatrix;
    Cxform *lastCxform = nullptr;
};

}  // namespace swftest

#endif
