#include "sprite.h"

#include "displaylist.h"
#include "graphic.h"
#include "moviebudget.h"

Sprite::Sprite(int32_t id, int32_t frameCount, MovieBudget &budget)
    : Character(CharSprite, id), program(std::make_unique<Program>(frameCount, budget)) {}

Sprite::~Sprite() = default;

int32_t Sprite::execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) {
    if (busy) return 0;
    MovieBudget::Nesting nesting(program->getBudget());
    if (!nesting.ok()) return 0;
    busy = true;
    // At high quality the sprite's colour transform multiplies down onto its children.
    const bool inherit = device && device->isHighQuality();
    if (inherit) device->getHighQuality().pushCxform(cxform);
    int32_t result = program->tickNested(device, nullptr, matrix);
    if (inherit) device->getHighQuality().popCxform();
    busy = false;
    return result;
}

ActionRecord *Sprite::handleEvent(GraphicSurface *device, MovieEvent *event) {
    if (busy) return nullptr;
    MovieBudget::Nesting nesting(program->getBudget());
    if (!nesting.ok()) return nullptr;
    busy = true;
    std::vector<ActionRecord *> more;
    ActionRecord *actions =
        program->getDisplayList()->deliverEvent(device, event, program->getBudget(), &more);
    // The sprite's own status is not used: a jump here only sets the sprite's next frame.
    if (actions) program->runActions(actions, nullptr);
    for (ActionRecord *list : more) program->runActions(list, nullptr);
    busy = false;
    return actions;
}

void Sprite::reset() {
    program->rewind();
}
