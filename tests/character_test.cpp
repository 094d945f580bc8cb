// The character base: type names and the fallbacks of its virtual operations.
#include "character.h"

#include <gtest/gtest.h>

TEST(Character, TypeNames) {
    // The order must follow the numeric values of CharacterType, as t serves both as index and as
    // the cast type.
    const char *names[] = {"Shape",  "Text",   "Font",   "Sound",
                           "Bitmap", "Sprite", "Button", "MorphShape"};
    for (int t = 0; t < 8; ++t) {
        EXPECT_STREQ(Character::typeName(t), names[t]);
        Character c(static_cast<CharacterType>(t), 3);
        EXPECT_STREQ(c.getTypeName(), names[t]);
    }
    // Just below, just above and far above the valid range 0..7.
    for (int t : {-1, 8, 255}) EXPECT_STREQ(Character::typeName(t), "Unknown");
}

TEST(Character, BaseOperations) {
    // 65535 is the largest 16-bit id; kept in a signed 16-bit field it would read back as -1.
    Character c(CharBitmap, 65535);
    EXPECT_EQ(c.getId(), 65535);
    EXPECT_EQ(c.getType(), CharBitmap);
    EXPECT_EQ(c.isInteractive(), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.execute(nullptr, nullptr, nullptr), 0);
    MovieEvent e;
    EXPECT_EQ(c.handleEvent(nullptr, &e), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot be executed\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to handle event !!!\n");
    // Null arguments and no expectations: these calls only have to return.
    c.drawHitArea(nullptr, nullptr, 1);
    c.reset();
}
