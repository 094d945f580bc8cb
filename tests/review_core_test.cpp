// Reader and timeline cases found in review: each shows bytes that once lost or misplayed data.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "program.h"
#include "sound.h"
#include "swfwriter.h"

using namespace swftest;

// An operand length that runs past the end of the file stops that action list, not the movie:
// the tags after the DoAction are still read.
TEST(ReviewReader, ActionLengthPastTheFileKeepsLaterTags) {
    Bytes actions = {0x96, 0xFF, 0x7F};  // a later-version action declaring 32767 operand bytes
    MovieHeader h;
    h.frames = 2;
    LoadedMovie m = loadMovie(
        movie(h, {tag(12, actions),  // DoAction without its end byte
                  showFrame(), setBackgroundColor(0x10, 0x20, 0x30), showFrame(), end()}));
    ASSERT_EQ(m.accepted, 1);
    const Frame *f0 = m.program()->getFrame(0);
    ASSERT_NE(f0, nullptr);
    ASSERT_EQ(f0->controls.size(), 1u);
    EXPECT_EQ(f0->controls[0]->kind, CtlActions);
    ASSERT_NE(f0->controls[0]->actions.head(), nullptr);
    EXPECT_EQ(f0->controls[0]->actions.head()->code, 0x96);
    const Frame *f1 = m.program()->getFrame(1);
    ASSERT_NE(f1, nullptr);
    ASSERT_EQ(f1->controls.size(), 1u);
    EXPECT_EQ(f1->controls[0]->kind, CtlBackground);
    EXPECT_EQ(f1->controls[0]->color.blue, 0x30);
}

// Many definitions and many references: each reference finds the latest definition of its id,
// across the whole 16-bit id range, and a cleared dictionary finds nothing.
TEST(ReviewDictionary, ReferencesFindTheLatestDefinitionAmongMany) {
    constexpr int kSounds = 20000;
    std::vector<Bytes> tags;
    for (int i = 0; i < kSounds; ++i) {
        Writer w;
        w.u16(static_cast<uint32_t>(i * 3 % 65536)).u8(0x00).u32(0);  // DefineSound, no samples
        tags.push_back(tag(14, w.data()));
    }
    Writer again;
    again.u16(0).u8(0x01).u32(0);  // id 0 once more, now stereo: the later one wins
    tags.push_back(tag(14, again.data()));
    for (int i = 0; i < kSounds; ++i) {
        Writer w;
        w.u16(static_cast<uint32_t>(i * 3 % 65536));  // StartSound of each id
        tags.push_back(tag(15, w.data()));
    }
    Writer missing;
    missing.u16(65534);  // 65534 = 3 * 21845 + 1: no sound has it
    tags.push_back(tag(15, missing.data()));
    tags.push_back(showFrame());
    tags.push_back(end());
    MovieHeader h;
    h.frames = 1;
    LoadedMovie m = loadMovie(movie(h, tags));
    ASSERT_EQ(m.accepted, 1);
    const Frame *f = m.program()->getFrame(0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->controls.size(), static_cast<size_t>(kSounds + 1));
    for (int i = 0; i < kSounds; ++i) {
        Character *c = f->controls[static_cast<size_t>(i)]->character;
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->getId(), i * 3 % 65536);
        EXPECT_EQ(c, m.parser->getCharacter(i * 3 % 65536));
    }
    EXPECT_EQ(static_cast<Sound *>(f->controls[0]->character)->getChannels(), 2);
    EXPECT_EQ(f->controls[static_cast<size_t>(kSounds)]->character, nullptr);
    m.parser->clearCharacters();
    EXPECT_EQ(m.parser->getCharacter(3), nullptr);
}
