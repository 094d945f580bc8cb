// TagCode: the codes of the tags the reader knows, named as the file format names them.
#ifndef SWF_TAGCODE_H
#define SWF_TAGCODE_H

#include <cstdint>

// Values are written out because the numbering has gaps, such as 25 and 27, and they must match
// the codes stored in movies. A record header keeps the code in the upper ten bits of a 16-bit
// word, above a six-bit length: a DefineSprite with the long-form length 63 reads 39 * 64 + 63 =
// 2559.
enum TagCode : uint16_t {
    TagEnd = 0,
    TagShowFrame = 1,
    TagDefineShape = 2,
    TagFreeCharacter = 3,
    TagPlaceObject = 4,
    TagRemoveObject = 5,
    TagDefineBits = 6,
    TagDefineButton = 7,
    TagJPEGTables = 8,
    TagSetBackgroundColor = 9,
    TagDefineFont = 10,
    TagDefineText = 11,
    TagDoAction = 12,
    TagDefineFontInfo = 13,
    TagDefineSound = 14,
    TagStartSound = 15,
    TagStopSounds = 16,
    TagDefineButtonSound = 17,
    TagSoundStreamHead = 18,
    TagSoundStreamBlock = 19,
    TagDefineBitsLossless = 20,
    TagDefineBitsJPEG2 = 21,
    TagDefineShape2 = 22,
    TagDefineButtonCxform = 23,
    TagProtect = 24,
    TagPlaceObject2 = 26,
    TagRemoveObject2 = 28,
    TagDefineShape3 = 32,
    TagDefineText2 = 33,
    TagDefineButton2 = 34,
    TagDefineBitsJPEG3 = 35,
    TagDefineBitsLossless2 = 36,
    TagDefineSprite = 39,
    TagNameCharacter = 40,
    TagFrameLabel = 43,
    TagSoundStreamHead2 = 45,
    TagDefineMorphShape = 46,
    TagDefineFont2 = 48,
    TagExportAssets = 56,
    TagDoInitAction = 59,
};

#endif
