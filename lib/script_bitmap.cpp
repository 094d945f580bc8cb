// Readers of the bitmap definition tags. Each reads the tag's small header, registers the Bitmap
// before decoding it (so that a bitmap whose data is damaged is still defined) and hands the
// decoder the rest of the tag, never more than the buffer holds.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "bitmap.h"
#include "message.h"
#include "script.h"

namespace {

// The bytes from position to the end of the tag, cut to the buffer.
const unsigned char *tagData(const ScriptParser &p, uint32_t &length) {
    length = 0;
    const ByteReader &in = p.in;
    if (!in.buffer || in.position >= in.bufferLength) return nullptr;
    length = std::min(p.bytesLeftInTag(), in.bufferLength - in.position);
    return in.buffer + in.position;
}

Bitmap *defineBitmap(ScriptParser &p, uint32_t id) {
    return static_cast<Bitmap *>(
        p.addCharacter(std::make_unique<Bitmap>(static_cast<int32_t>(id))));
}

// Once the movie has decoded as many pixels and samples as it may, later bitmaps stay defined
// but without pixels (they draw nothing).
bool mayDecode(const ScriptParser &p) {
    return p.budget.decodeLeft();
}

// Decoded images hold one palette index a pixel (a deferred decode will).
void chargeDecoded(ScriptParser &p, const Bitmap *bitmap) {
    if (bitmap->hasPixels())
        p.budget.spendDecoded(int64_t{bitmap->getWidth()} * bitmap->getHeight());
}

}  // namespace

void ScriptParser::readDefineBits() {
    uint32_t id = readU16();
    Bitmap *bitmap = defineBitmap(*this, id);
    uint32_t length;
    const unsigned char *data = tagData(*this, length);
    if (!mayDecode(*this)) return;
    if (bitmap->decodeJpegWithTables(jpegTables.get(), data, length, true) < 0)
        message::sendText(message::Warning, "Unable to read JPEG data");
    if (bitmap->decodePending() && jpegTables) jpegTablesAwaited = true;
    chargeDecoded(*this, bitmap);
}

void ScriptParser::readJPEGTables() {
    uint32_t length;
    const unsigned char *data = tagData(*this, length);
    if (jpegTables && jpegTablesAwaited) earlierJpegTables.push_back(std::move(jpegTables));
    jpegTablesAwaited = false;
    Bitmap::loadJpegTables(data, length, jpegTables);
}

void ScriptParser::readDefineBitsJPEG2() {
    uint32_t id = readU16();
    Bitmap *bitmap = defineBitmap(*this, id);
    uint32_t length;
    const unsigned char *data = tagData(*this, length);
    if (!mayDecode(*this)) return;
    if (bitmap->decodeJpeg(data, length, true) < 0)
        message::sendText(message::Warning, "Unable to read JPEG data");
    chargeDecoded(*this, bitmap);
}

void ScriptParser::readDefineBitsJPEG3() {
    uint32_t id = readU16();
    Bitmap *bitmap = defineBitmap(*this, id);
    // Offset of the alpha data after the JPEG stream; the alpha is not used, the image is opaque.
    readU32();
    uint32_t length;
    const unsigned char *data = tagData(*this, length);
    if (!mayDecode(*this)) return;
    if (bitmap->decodeJpeg(data, length, true) < 0)
        message::sendText(message::Warning, "Unable to read JPEG data");
    chargeDecoded(*this, bitmap);
}

void ScriptParser::readDefineBitsLossless() {
    uint32_t id = readU16();
    Bitmap *bitmap = defineBitmap(*this, id);
    int32_t format = static_cast<int32_t>(readU8());
    int32_t width = static_cast<int32_t>(readU16());
    int32_t height = static_cast<int32_t>(readU16());
    int32_t tableSize = 0;
    if (format == 3) tableSize = static_cast<int32_t>(readU8());
    uint32_t length;
    const unsigned char *data = tagData(*this, length);
    if (!mayDecode(*this)) return;
    if (bitmap->decodeLossless(data, length, width, height, format, tableSize, true) != 0)
        message::sendText(message::Warning, "Unable to read ZLIB data");
    chargeDecoded(*this, bitmap);
}

void ScriptParser::readDefineBitsLossless2() {
    uint32_t id = readU16();
    message::send(message::Info, "tagDefineBitsLossless2 \ttagid %-5u", id);
}
