// Reader and timeline cases found in review: each shows bytes that once lost or misplayed data.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "displaylist.h"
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

// A full frame of depths in any order ends up ascending, one entry per depth; replacements and
// removals find their depth at the ends and in the middle of a long list.
TEST(ReviewDisplayList, LongListsInAnyPlacementOrder) {
    constexpr int32_t kDepths = 4096;
    struct Case {
        const char *name;
        int32_t (*depthAt)(int32_t i);
    } cases[] = {
        {"ascending", [](int32_t i) { return i + 1; }},
        {"descending", [](int32_t i) { return kDepths - i; }},
        {"interleaved", [](int32_t i) { return i % 2 ? kDepths - i / 2 : i / 2 + 1; }},
    };
    RecordingCharacter a(1), b(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayList list;
        for (int32_t i = 0; i < kDepths; ++i) list.placeObject(&a, c.depthAt(i), nullptr, nullptr);
        for (int32_t d : {1, kDepths / 2, kDepths}) list.placeObject(&b, d, nullptr, nullptr);
        const std::vector<DisplayItem> &items = list.getItems();
        ASSERT_EQ(items.size(), static_cast<size_t>(kDepths));
        for (int32_t i = 0; i < kDepths; ++i) {
            ASSERT_EQ(items[static_cast<size_t>(i)].depth, i + 1);
            bool replaced = i + 1 == 1 || i + 1 == kDepths / 2 || i + 1 == kDepths;
            EXPECT_EQ(items[static_cast<size_t>(i)].character, replaced ? &b : &a) << i;
        }
        EXPECT_EQ(list.removeObjectAtDepth(kDepths + 1), nullptr);
        EXPECT_EQ(list.removeObjectAtDepth(0), nullptr);
        EXPECT_EQ(list.removeObjectAtDepth(kDepths / 2), &b);
        EXPECT_EQ(list.removeObjectAtDepth(kDepths / 2), nullptr);
        EXPECT_EQ(list.removeObject(&a, kDepths), &a);  // the given character, not the entry's
        EXPECT_EQ(list.removeObjectAtDepth(1), &b);
        const std::vector<DisplayItem> &left = list.getItems();  // the entries after the changes
        ASSERT_EQ(left.size(), static_cast<size_t>(kDepths - 3));
        EXPECT_EQ(left.front().depth, 2);
        EXPECT_EQ(left.back().depth, kDepths - 1);
    }
}
