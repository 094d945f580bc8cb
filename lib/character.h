// Character: the base of every object a movie defines by id, and MovieEvent, the input event
// characters receive.
#ifndef SWF_CHARACTER_H
#define SWF_CHARACTER_H

#include <cstdint>

#include "action.h"

class GraphicSurface;
class Program;
struct Matrix;
struct Cxform;
struct Rect;

enum EventKind : uint8_t {
    EventNone = 0,
    EventMouseMove = 1,
    EventButtonDown = 2,
    EventButtonUp = 3,
    EventRefresh = 4,
    EventKeyDown = 5,  // x: the key as button conditions name it (Button::keyCondition)
};

// Pointer coordinates are window pixels, set for EventMouseMove only.
struct MovieEvent {
    uint8_t kind = EventNone;
    int32_t x = 0;
    int32_t y = 0;
};

enum CharacterType : uint8_t {
    CharShape = 0,
    CharText = 1,
    CharFont = 2,
    CharSound = 3,
    CharBitmap = 4,
    CharSprite = 5,
    CharButton = 6,
    CharMorph = 7,
};

class Character {
  public:
    Character(CharacterType type, int32_t id) : id(id), type(type) {}
    virtual ~Character() = default;
    Character(const Character &) = delete;
    Character &operator=(const Character &) = delete;

    int32_t getId() const { return id; }
    CharacterType getType() const { return type; }
    const char *getTypeName() const;
    static const char *typeName(int type);

    // Draws into the device; nonzero asks for another refresh on the next tick.
    virtual int32_t execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform);
    virtual int32_t isInteractive();
    // The head of an action list for the Program to run, or null.
    virtual ActionRecord *handleEvent(GraphicSurface *device, MovieEvent *event);
    virtual void drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot);
    virtual void reset();
    // The timeline of a character that has one (a sprite's definition), or null.
    virtual Program *timeline() { return nullptr; }
    // The box the character covers in its own space, in twips; false when it has none.
    virtual bool coveredBox(Rect &) const { return false; }

  protected:
    int32_t id;
    CharacterType type;
};

#endif
