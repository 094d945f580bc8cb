#include "character.h"

#include "message.h"

// Supplies the fallbacks for characters that override nothing: execute and handleEvent send a
// message and return 0 or null, while the other defaults silently do nothing.
const char *Character::typeName(int type) {
    static const char *const names[] = {"Shape",  "Text",   "Font",   "Sound",
                                        "Bitmap", "Sprite", "Button", "MorphShape"};
    // The bound must match the table's eight names: type 8 gives "Unknown".
    return type >= 0 && type <= 7 ? names[type] : "Unknown";
}

const char *Character::getTypeName() const {
    return typeName(type);
}

int32_t Character::execute(GraphicSurface *, Matrix *, Cxform *) {
    message::sendText(message::Info, "Cannot be executed");
    return 0;
}

int32_t Character::isInteractive() {
    return 0;
}

ActionRecord *Character::handleEvent(GraphicSurface *, MovieEvent *) {
    message::sendText(message::Warning, "Unable to handle event !!!");
    return nullptr;
}

void Character::drawHitArea(GraphicSurface *, Matrix *, unsigned char) {}

void Character::reset() {}
