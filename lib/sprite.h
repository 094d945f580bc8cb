// Sprite: a character with a timeline of its own, advanced one frame each time it is drawn, that
// passes pointer events on to the buttons on its own display list.
#ifndef SWF_SPRITE_H
#define SWF_SPRITE_H

#include <cstdint>
#include <memory>

#include "character.h"
#include "program.h"

class Sprite : public Character {
  public:
    // The timeline plays under the movie's budget.
    Sprite(int32_t id, int32_t frameCount, MovieBudget &budget);
    ~Sprite() override;

    Program *getProgram() const { return program.get(); }

    // One step of the sprite's timeline, then its display list drawn inside matrix. The exact
    // path does not pass the colour transform on (the children keep their own colours); the
    // high-quality one multiplies it onto theirs.
    int32_t execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) override;
    int32_t isInteractive() override { return 1; }
    // The first action list a child hands back, already run on the sprite's own timeline.
    ActionRecord *handleEvent(GraphicSurface *device, MovieEvent *event) override;
    void reset() override;
    Program *timeline() override { return program.get(); }

  private:
    std::unique_ptr<Program> program;
    // Set while the sprite advances, draws or delivers an event: a sprite that shows itself
    // (directly or through other characters) is then refused instead of recursing and changing
    // the display list that is being walked.
    bool busy = false;
};

#endif
