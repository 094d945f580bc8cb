// The readers of DefineButton, DefineButton2, DefineButtonCxform, DefineButtonSound and
// DefineSprite, fed whole movies built field by field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "button.h"
#include "movielimits.h"
#include "program.h"
#include "script.h"
#include "sound.h"
#include "sprite.h"
#include "swfwriter.h"
#include "tagcode.h"

using namespace swftest;

namespace {

// Parses a movie of the given tags; the parser owns the copy of the bytes from then on.
std::unique_ptr<ScriptParser> parse(const std::vector<Bytes> &tags, uint16_t frames = 1,
                                    ScriptParser *into = nullptr) {
    std::unique_ptr<ScriptParser> parser(into ? into : new ScriptParser());
    MovieHeader header;
    header.frames = frames;
    Bytes file = movie(header, tags);
    unsigned char *buffer = mallocCopy(file);
    if (!parser->parseMovie(buffer, static_cast<uint32_t>(file.size()))) {
        std::free(buffer);
        ADD_FAILURE() << "header rejected";
    }
    return parser;
}

Button *buttonOf(const ScriptParser &parser, int32_t id) {
    Character *c = parser.getCharacter(id);
    return c && c->getType() == CharButton ? static_cast<Button *>(c) : nullptr;
}

Sprite *spriteOf(const ScriptParser &parser, int32_t id) {
    Character *c = parser.getCharacter(id);
    return c && c->getType() == CharSprite ? static_cast<Sprite *>(c) : nullptr;
}

std::vector<uint8_t> codes(ActionRecord *list) {
    std::vector<uint8_t> out;
    for (ActionRecord *a = list; a; a = a->next) out.push_back(a->code);
    return out;
}

std::vector<ButtonRecord *> recordsOf(Button *button) {
    std::vector<ButtonRecord *> out;
    for (ButtonRecord *r = button->getButtonRecords(); r; r = r->next) out.push_back(r);
    return out;
}

// A button record without colour transform: states, character id, layer, matrix.
void buttonRecord(Writer &w, uint8_t states, uint16_t id, uint16_t layer, int32_t tx = 0) {
    w.u8(states).u16(id).u16(layer).matrix(1, 0, 0, 1, tx, 0);
}

size_t controlCount(const Program *program, int32_t frame) {
    const Frame *f = program ? program->getFrame(frame) : nullptr;
    return f ? f->controls.size() : 0;
}

TEST(DefineButton, ReadsRecordsAndUnboundActions) {
    Writer body;
    body.u16(5);                              // button id
    buttonRecord(body, 0xF1, 1, 3, 200);      // up, upper bits kept; the shape; layer 3
    buttonRecord(body, StateHitTest, 99, 4);  // an id nobody defined
    body.u8(0);                               // end of records
    body.bytes(actionSimple(ActionPlay));     // actions
    body.bytes(actionGotoFrame(2));
    body.u8(0);  // end of actions
    auto parser = parse({defineRectShape(1, 0, 0, 100, 100, 255, 0, 0), tag(TagDefineButton, body),
                         showFrame(), end()});
    Button *button = buttonOf(*parser, 5);
    ASSERT_NE(button, nullptr);
    auto records = recordsOf(button);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->states, 0xF1);
    EXPECT_EQ(records[0]->character, parser->getCharacter(1));
    EXPECT_EQ(records[0]->layer, 3);
    EXPECT_EQ(records[0]->matrix.tx, 200);
    EXPECT_EQ(records[0]->cxform, nullptr);
    EXPECT_EQ(records[1]->character, nullptr);
    EXPECT_EQ(codes(button->getActionRecords()),
              (std::vector<uint8_t>{ActionPlay, ActionGotoFrame}));
    EXPECT_EQ(button->getActionRecords()->next->frame, 2);
    EXPECT_EQ(button->getConditions(), nullptr);
}

// A tag that lacks its end bytes ends its lists at its own end; the next tag is read as a tag.
TEST(DefineButton, ListsWithoutEndBytesStopAtTheTagEnd) {
    Writer cutRecords;
    cutRecords.u16(5);
    buttonRecord(cutRecords, StateUp, 1, 1);  // no end byte, no actions
    Writer cutActions;
    cutActions.u16(6);
    buttonRecord(cutActions, StateUp, 1, 1);
    cutActions.u8(0);
    cutActions.bytes(actionSimple(ActionStop));  // no end byte
    Writer next;
    next.u16(7).u8(0).u8(0);  // a whole empty button
    auto parser = parse({tag(TagDefineButton, cutRecords), tag(TagDefineButton, cutActions),
                         tag(TagDefineButton, next), showFrame(), end()});
    ASSERT_NE(buttonOf(*parser, 5), nullptr);
    EXPECT_EQ(buttonOf(*parser, 5)->recordCount(), 1u);
    EXPECT_EQ(buttonOf(*parser, 5)->getActionRecords(), nullptr);
    ASSERT_NE(buttonOf(*parser, 6), nullptr);
    EXPECT_EQ(codes(buttonOf(*parser, 6)->getActionRecords()), std::vector<uint8_t>{ActionStop});
    ASSERT_NE(buttonOf(*parser, 7), nullptr);
    EXPECT_EQ(buttonOf(*parser, 7)->recordCount(), 0u);
    EXPECT_FALSE(parser->isOverrun());
}

TEST(DefineButton2, WithoutActionOffsetHasRecordsOnly) {
    Writer body;
    body.u16(5).u8(0).u16(0);  // id, track as menu, action offset 0
    buttonRecord(body, StateUp | StateHitTest, 1, 1);
    body.cxform(true, true, {128, 256, 256, 256}, true, {10, 0, 0, 0});
    body.u8(0);  // end of records
    auto parser = parse({tag(TagDefineButton2, body), showFrame(), end()});
    Button *button = buttonOf(*parser, 5);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->recordCount(), 1u);
    ButtonRecord *r = button->getButtonRecords();
    ASSERT_NE(r->cxform, nullptr);
    EXPECT_FLOAT_EQ(r->cxform->redMul, 0.5f);
    EXPECT_EQ(r->cxform->redAdd, 10);
    EXPECT_EQ(button->getConditions(), nullptr);
}

TEST(DefineButton2, TwoConditionEntriesNewestFirst) {
    Writer body;
    body.u16(5).u8(0).u16(99);  // id, track as menu, a non-zero action offset
    buttonRecord(body, StateUp, 1, 1);
    body.cxform(true, false, {}, false, {});
    body.u8(0);                             // end of records
    body.u16(8).u16(CondOverDownToOverUp);  // next = 8 (another entry follows)
    body.bytes(actionSimple(ActionStop));
    body.u8(0);
    body.u16(0).u16(CondIdleToOverUp | CondOverUpToIdle);  // next = 0: the last entry
    body.bytes(actionSimple(ActionPlay));
    body.bytes(actionSimple(ActionNextFrame));
    body.u8(0);
    auto parser = parse({tag(TagDefineButton2, body), showFrame(), end()});
    Button *button = buttonOf(*parser, 5);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->recordCount(), 1u);
    ButtonCondition *first = button->getConditions();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->transitions, uint32_t{CondIdleToOverUp | CondOverUpToIdle});
    EXPECT_EQ(codes(first->actions.head()), (std::vector<uint8_t>{ActionPlay, ActionNextFrame}));
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->transitions, uint32_t{CondOverDownToOverUp});
    EXPECT_EQ(codes(first->next->actions.head()), std::vector<uint8_t>{ActionStop});
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(button->getActionRecords(), nullptr);
}

// Damaged condition lists: an entry that says more follow where the tag ends, an entry cut
// inside its header. Neither reads beyond the tag.
TEST(DefineButton2, ConditionsStopAtTheTagEnd) {
    Writer moreClaimed;
    moreClaimed.u16(5).u8(0).u16(1);
    moreClaimed.u8(0);                         // no records
    moreClaimed.u16(4).u16(CondIdleToOverUp);  // says another entry follows
    moreClaimed.bytes(actionSimple(ActionStop));
    moreClaimed.u8(0);
    Writer cutHeader;
    cutHeader.u16(6).u8(0).u16(1);
    cutHeader.u8(0);
    cutHeader.u16(0).u8(1);  // three bytes of a four-byte entry header
    auto parser = parse(
        {tag(TagDefineButton2, moreClaimed), tag(TagDefineButton2, cutHeader), showFrame(), end()});
    ASSERT_NE(buttonOf(*parser, 5), nullptr);
    EXPECT_EQ(buttonOf(*parser, 5)->conditionCount(), 1u);
    ASSERT_NE(buttonOf(*parser, 6), nullptr);
    EXPECT_EQ(buttonOf(*parser, 6)->conditionCount(), 0u);
    EXPECT_FALSE(parser->isOverrun());
}

TEST(DefineButtonCxform, GivesEveryRecordTheSameTransform) {
    Writer button;
    button.u16(5).u8(0).u16(0);
    for (int i = 0; i < 3; ++i) {
        buttonRecord(button, StateUp, 1, static_cast<uint16_t>(i));
        button.cxform(true, false, {}, true, {1, 1, 1, 1});
    }
    button.u8(0);
    Writer cx;
    cx.u16(5).cxform(false, false, {}, true, {40, 50, 60});  // button id, add terms only
    Writer notAButton;
    notAButton.u16(1).cxform(false, false, {}, true, {9, 9, 9});  // names the shape: ignored
    auto parser = parse({defineRectShape(1, 0, 0, 20, 20, 0, 0, 0), tag(TagDefineButton2, button),
                         tag(TagDefineButtonCxform, cx), tag(TagDefineButtonCxform, notAButton),
                         showFrame(), end()});
    ASSERT_NE(buttonOf(*parser, 5), nullptr);
    auto records = recordsOf(buttonOf(*parser, 5));
    ASSERT_EQ(records.size(), 3u);
    for (ButtonRecord *r : records) {
        ASSERT_NE(r->cxform, nullptr);
        EXPECT_EQ(r->cxform->redAdd, 40);
        EXPECT_EQ(r->cxform->greenAdd, 50);
        EXPECT_EQ(r->cxform->blueAdd, 60);
        EXPECT_EQ(r->cxform->alphaAdd, 0);
    }
    EXPECT_NE(records[0]->cxform.get(), records[1]->cxform.get());  // each its own copy
}

// Each transform tag replaces the one before: after many tags for a button of many records, every
// record holds its own copy of the last one. (Copying into every record for every tag made a file
// of this size take about a minute to read.)
TEST(DefineButtonCxform, ManyTagsForABigButtonLeaveTheLastTransform) {
    constexpr int kRecords = 20000;
    constexpr int kTags = 20000;
    Writer button;
    button.u16(5);  // DefineButton id
    for (int i = 0; i < kRecords; ++i) buttonRecord(button, StateUp, 1, 0);
    button.u8(0).u8(0);  // end of records, end of actions
    std::vector<Bytes> tags = {defineRectShape(1, 0, 0, 20, 20, 0, 0, 0),
                               tag(TagDefineButton, button, true)};
    for (int i = 0; i < kTags; ++i) {
        Writer cx;
        cx.u16(5).cxform(false, false, {}, true, {i % 200, 7, 8});  // button id, add terms
        tags.push_back(tag(TagDefineButtonCxform, cx));
    }
    tags.push_back(showFrame());
    tags.push_back(end());
    auto parser = parse(tags);
    ASSERT_NE(buttonOf(*parser, 5), nullptr);
    auto records = recordsOf(buttonOf(*parser, 5));
    ASSERT_EQ(records.size(), static_cast<size_t>(kRecords));
    for (ButtonRecord *r : records) {
        ASSERT_NE(r->cxform, nullptr);
        ASSERT_EQ(r->cxform->redAdd, (kTags - 1) % 200);
        ASSERT_EQ(r->cxform->greenAdd, 7);
    }
    EXPECT_NE(records[0]->cxform.get(), records[1]->cxform.get());
}

// A slot names its sound by character id, and an id may name anything; only a sound can be
// started, so a slot naming another kind of character (here the button itself) stays empty.
TEST(DefineButtonSound, FillsTheSlotsOfSoundsOnly) {
    auto *parser = new ScriptParser();
    // Sounds already in the dictionary, as DefineSound tags would leave them.
    parser->addCharacter(std::make_unique<Sound>(30));
    parser->addCharacter(std::make_unique<Sound>(31));
    Writer button;
    button.u16(5).u8(0).u8(0);
    Writer sounds;
    sounds.u16(5);            // button id
    sounds.u16(30).u8(0);     // slot 0: sound 30, no sound-info fields
    sounds.u16(0);            // slot 1: none (no sound-info record)
    sounds.u16(31).u8(0x0F);  // slot 2: sound 31; in, out, loops, envelope
    sounds.u32(10).u32(20).u16(3);
    sounds.u8(2).u32(0).u16(1).u16(2).u32(5).u16(3).u16(4);  // two envelope points
    sounds.u16(5).u8(0);  // slot 3: names the button itself, not a sound
    auto owned =
        parse({tag(TagDefineButton, button), tag(TagDefineButtonSound, sounds), showFrame(), end()},
              1, parser);
    Button *b = buttonOf(*owned, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getButtonSound(0), owned->getCharacter(30));
    EXPECT_EQ(b->getButtonSound(1), nullptr);
    EXPECT_EQ(b->getButtonSound(2), owned->getCharacter(31));
    EXPECT_EQ(b->getButtonSound(3), nullptr);
}

TEST(DefineButtonSound, ShortBodyStopsAfterItsSlots) {
    auto *parser = new ScriptParser();
    parser->addCharacter(std::make_unique<Sound>(30));
    Writer button;
    button.u16(5).u8(0).u8(0);
    Writer oneEmptySlot;
    oneEmptySlot.u16(5).u16(0);  // button id, slot 0 empty, nothing more
    Writer noButton;
    noButton.u16(77).u16(30).u8(0);  // names no button
    auto owned = parse({tag(TagDefineButton, button), tag(TagDefineButtonSound, oneEmptySlot),
                        tag(TagDefineButtonSound, noButton), showFrame(), end()},
                       1, parser);
    Button *b = buttonOf(*owned, 5);
    ASSERT_NE(b, nullptr);
    for (int32_t slot = 0; slot < kButtonSoundSlots; ++slot)
        EXPECT_EQ(b->getButtonSound(slot), nullptr);
    EXPECT_FALSE(owned->isOverrun());
}

// The sprite's controls and frames are its own; the main timeline goes on with its frame.
TEST(DefineSprite, ReadsItsTagsIntoItsOwnProgram) {
    Writer sprite;
    sprite.u16(2).u16(2);  // id, frame count
    sprite.bytes(placeObject2(1, 1));
    sprite.bytes(showFrame());
    sprite.bytes(removeObject2(1));
    sprite.bytes(showFrame());
    sprite.bytes(end());
    auto parser = parse({defineRectShape(1, 0, 0, 20, 20, 0, 0, 0), placeObject2(3, 1),
                         tag(TagDefineSprite, sprite), placeObject2(4, 2), showFrame(),
                         placeObject2(5, 1), showFrame(), end()},
                        2);
    Sprite *s = spriteOf(*parser, 2);
    ASSERT_NE(s, nullptr);
    Program *p = s->getProgram();
    EXPECT_EQ(p->getFrameCount(), 2);
    EXPECT_EQ(controlCount(p, 0), 1u);
    EXPECT_EQ(controlCount(p, 1), 1u);
    EXPECT_EQ(p->getFrame(1)->controls[0]->kind, CtlRemoveAtDepth);
    EXPECT_EQ(p->getCurrentFrame(), 0);  // rewound
    EXPECT_EQ(p->getNextFrame(), 0);
    Program *main = parser->getMainProgram();
    EXPECT_EQ(parser->getProgram(), main);
    EXPECT_EQ(controlCount(main, 0), 2u);  // the placements before and after the sprite
    EXPECT_EQ(controlCount(main, 1), 1u);
}

TEST(DefineSprite, ZeroFramesDefinesNothing) {
    Writer sprite;
    sprite.u16(2).u16(0);  // frame count 0
    sprite.bytes(placeObject2(1, 1));
    sprite.bytes(showFrame());
    sprite.bytes(end());
    auto parser = parse({defineRectShape(1, 0, 0, 20, 20, 0, 0, 0), tag(TagDefineSprite, sprite),
                         placeObject2(4, 1), showFrame(), end()});
    EXPECT_EQ(parser->getCharacter(2), nullptr);
    EXPECT_EQ(controlCount(parser->getMainProgram(), 0), 1u);
    EXPECT_EQ(controlCount(parser->getMainProgram(), 1), 0u);
}

// Without its End the sprite's loop stops at the end of the DefineSprite tag: the sprite's tags are
// that tag's body, so what follows it belongs to the main timeline.
TEST(DefineSprite, MissingEndStopsAtTheSpriteTag) {
    Writer sprite;
    sprite.u16(2).u16(1);
    sprite.bytes(placeObject2(1, 1));
    sprite.bytes(showFrame());  // no End
    ::testing::internal::CaptureStdout();
    auto parser = parse({defineRectShape(1, 0, 0, 20, 20, 0, 0, 0), tag(TagDefineSprite, sprite),
                         placeObject2(4, 2), showFrame(), end()});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // not a cut file
    Sprite *s = spriteOf(*parser, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(controlCount(s->getProgram(), 0), 1u);
    EXPECT_EQ(controlCount(parser->getMainProgram(), 0), 1u);
    EXPECT_FALSE(parser->isOverrun());
}

// A tag cut by the sprite's end stops the sprite's loop with the cut-file message; the main
// timeline goes on after the DefineSprite tag.
TEST(DefineSprite, TagCutBySpriteEndStopsOnlyTheSprite) {
    Writer sprite;
    sprite.u16(2).u16(1);
    sprite.bytes(placeObject2(1, 1));
    sprite.u16(1 << 6 | 20).u8(0);  // a ShowFrame header claiming 20 bytes, one present
    ::testing::internal::CaptureStdout();
    auto parser = parse({defineRectShape(1, 0, 0, 20, 20, 0, 0, 0), tag(TagDefineSprite, sprite),
                         placeObject2(4, 2), showFrame(), end()});
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("File is shorter than expected (", 0),
              0u);
    ASSERT_NE(spriteOf(*parser, 2), nullptr);
    EXPECT_EQ(controlCount(spriteOf(*parser, 2)->getProgram(), 0), 1u);
    EXPECT_EQ(controlCount(parser->getMainProgram(), 0), 1u);
    EXPECT_EQ(controlCount(parser->getMainProgram(), 1), 0u);
}

// Sprites inside sprites are read to a fixed depth; deeper ones are not made, and the levels
// above them are still read whole.
TEST(DefineSprite, NestingIsBounded) {
    const int levels = limits::kMaxSpriteNesting + 8;
    Bytes inner = tag(TagDefineSprite, Writer()
                                           .u16(static_cast<uint16_t>(100 + levels - 1))
                                           .u16(1)
                                           .bytes(showFrame())
                                           .bytes(end())
                                           .data());
    for (int i = levels - 2; i >= 0; --i) {
        Writer w;
        w.u16(static_cast<uint16_t>(100 + i)).u16(1).bytes(inner).bytes(showFrame()).bytes(end());
        inner = tag(TagDefineSprite, w, true);
    }
    auto parser = parse({inner, placeObject2(1, 100), showFrame(), end()});
    for (int i = 0; i < levels; ++i)
        EXPECT_EQ(spriteOf(*parser, 100 + i) != nullptr, i < limits::kMaxSpriteNesting) << i;
    EXPECT_EQ(controlCount(parser->getMainProgram(), 0), 1u);
}

// A sprite keeps the frame count it declares even when its tags hold fewer ShowFrames; only the
// frames holding something are stored.
TEST(DefineSprite, DeclaredFrameCountIsKeptWithOnlyFilledFramesStored) {
    Writer sprite;
    sprite.u16(2).u16(65535);  // id, frame count
    sprite.bytes(frameLabel("start")).bytes(showFrame());
    sprite.bytes(placeObject2(1, 2)).bytes(showFrame()).bytes(end());
    auto parser = parse({tag(TagDefineSprite, sprite), showFrame(), end()});
    Sprite *s = spriteOf(*parser, 2);
    ASSERT_NE(s, nullptr);
    const Program *p = s->getProgram();
    EXPECT_EQ(p->getFrameCount(), 65535);
    EXPECT_EQ(p->getFilledFrameCount(), 2);
    EXPECT_STREQ(p->getFrame(0)->label, "start");
    EXPECT_EQ(controlCount(p, 1), 1u);
    ASSERT_NE(p->getFrame(65534), nullptr);
    EXPECT_TRUE(p->getFrame(65534)->controls.empty());
}

// Sprites nested inside sprites each keep their declared count; the frames they store are the
// ones their own tags fill, however deep they are nested.
TEST(DefineSprite, NestedSpritesStoreOnlyTheFramesTheirTagsFill) {
    constexpr int kLevels = 8;
    Writer innermost;
    innermost.u16(100).u16(65535);  // id, frame count
    innermost.bytes(placeObject2(1, 1)).bytes(showFrame()).bytes(end());
    Bytes inner = tag(TagDefineSprite, innermost, true);
    for (int i = 1; i < kLevels; ++i) {
        Writer w;
        w.u16(static_cast<uint16_t>(100 + i)).u16(65535);  // id, frame count
        w.bytes(inner).bytes(placeObject2(1, 1)).bytes(showFrame()).bytes(end());
        inner = tag(TagDefineSprite, w, true);
    }
    auto parser = parse({inner, showFrame(), end()});
    for (int i = 0; i < kLevels; ++i) {
        Sprite *s = spriteOf(*parser, 100 + i);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->getProgram()->getFrameCount(), 65535) << i;
        EXPECT_EQ(s->getProgram()->getFilledFrameCount(), 1) << i;
        EXPECT_EQ(controlCount(s->getProgram(), 0), 1u) << i;
    }
    EXPECT_EQ(parser->getMainProgram()->getFilledFrameCount(), 0);
}

}  // namespace

// The writer's DefineButton2 and DefineButtonSound, as the reader sees them: records with their
// offsets, the action offset and entry sizes that chain the conditions, the sound of a slot.
TEST(DefineButton2, WriterButtonReadsBack) {
    ButtonBuilder button(5);
    button.record(StateUp | StateHitTest, 1, 1)
        .record(StateDown, 1, 2, 40, -60)
        .onTransitions(CondOverDownToOverUp, actionGoToLabel("start"))
        .onTransitions(CondIdleToOverUp | CondOverUpToIdle, Bytes{ActionStop, ActionPlay});
    Writer sound;  // ten 8-bit samples at 5512.5 Hz
    sound.bytes({128, 130, 132, 134, 136, 138, 140, 142, 144, 146});
    auto parser = parse({defineRectShape(1, 0, 0, 100, 100, 255, 0, 0),
                         defineSound(2, 0x00, 10, sound.data()), button.define(),
                         defineButtonSound(5, 0, 0, 0, 2), showFrame(), end()});
    Button *b = buttonOf(*parser, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(parser->isOverrun());
    auto records = recordsOf(b);
    ASSERT_EQ(records.size(), 2u);
    for (ButtonRecord *r : records) {
        EXPECT_EQ(r->character, parser->getCharacter(1));
        ASSERT_NE(r->cxform, nullptr);
        if (r->states == StateDown) {
            EXPECT_EQ(r->layer, 2);
            EXPECT_EQ(r->matrix.tx, 40);
            EXPECT_EQ(r->matrix.ty, -60);
        } else {
            EXPECT_EQ(r->states, StateUp | StateHitTest);
            EXPECT_EQ(r->layer, 1);
        }
    }
    ButtonCondition *newest = b->getConditions();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->transitions, uint32_t{CondIdleToOverUp | CondOverUpToIdle});
    EXPECT_EQ(codes(newest->actions.head()), (std::vector<uint8_t>{ActionStop, ActionPlay}));
    ASSERT_NE(newest->next, nullptr);
    EXPECT_EQ(newest->next->transitions, uint32_t{CondOverDownToOverUp});
    EXPECT_EQ(codes(newest->next->actions.head()), std::vector<uint8_t>{ActionGoToLabel});
    EXPECT_EQ(newest->next->next, nullptr);
    for (int32_t slot = 0; slot < kButtonSoundSlots; ++slot)
        EXPECT_EQ(b->getButtonSound(slot) != nullptr, slot == SoundOverDownToOverUp) << slot;
}
