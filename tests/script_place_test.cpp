// Readers of the placement, removal, action and sound tags.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "program.h"
#include "sound.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// One frame holding the given tags, with characters 1 and 2 defined before them.
LoadedMovie oneFrame(std::initializer_list<Bytes> tags) {
    std::vector<Bytes> all(tags);
    all.push_back(showFrame());
    all.push_back(end());
    MovieHeader h;
    h.frames = 1;
    return loadMovie(movie(h, all), {1, 2});
}

const Control &onlyControl(const LoadedMovie &m) {
    const Frame *f = m.program()->getFrame(0);
    EXPECT_EQ(f->controls.size(), 1u);
    static Control none;
    return f->controls.empty() ? none : *f->controls[0];
}

}  // namespace

TEST(ScriptPlace, PlaceObjectColourTransformOnlyWhenBytesRemain) {
    Writer plain;
    plain.u16(2).u16(9).matrix(1, 0, 0, 1, 40, -20);  // id 2, depth 9, matrix
    Writer tinted;
    tinted.u16(1).u16(4).matrixIdentity();                 // id 1, depth 4, identity
    tinted.cxform(false, false, {}, true, {10, -20, 30});  // add terms
    LoadedMovie m = oneFrame({tag(TagPlaceObject, plain), tag(TagPlaceObject, tinted)});
    const Frame *f = m.program()->getFrame(0);
    ASSERT_EQ(f->controls.size(), 2u);
    const Control &a = *f->controls[0];
    EXPECT_EQ(a.kind, CtlPlace);
    EXPECT_EQ(a.flags, 0x06);
    EXPECT_EQ(a.character, m.parser->getCharacter(2));
    EXPECT_EQ(a.depth, 9);
    EXPECT_EQ(a.matrix.tx, 40);
    EXPECT_EQ(a.matrix.ty, -20);
    EXPECT_EQ(a.cxform.redAdd, 0);
    const Control &b = *f->controls[1];
    EXPECT_EQ(b.flags, 0x0E);
    EXPECT_EQ(b.character, m.parser->getCharacter(1));
    EXPECT_EQ(b.cxform.redAdd, 10);
    EXPECT_EQ(b.cxform.greenAdd, -20);
    EXPECT_EQ(b.cxform.blueAdd, 30);
}

TEST(ScriptPlace, PlaceObject2ReadsTheFieldsItsFlagsName) {
    // flags 0x01: move only, just the depth.
    Writer move;
    move.u8(0x01).u16(3);
    // flags 0x22: depth, id, name in that order.
    Writer named;
    named.u8(0x22).u16(4).u16(2).string("hero");
    // flags 0x7E: everything but move: depth, id, matrix, cxform with alpha, ratio, name, clip.
    Writer full;
    full.u8(0x7E).u16(5).u16(1).matrix(1, 0, 0, 1, 7, 8);
    full.cxform(true, true, {256, 128, 64, 32}, false, {});
    full.u16(300).string("n").u16(12);
    // flags 0x86 with clip-action bytes after the matrix: they are not read.
    Writer clip;
    clip.u8(0x86).u16(6).u16(2).matrixIdentity().bytes({0xDE, 0xAD, 0xBE, 0xEF});
    // An undefined id gives a null character.
    Writer unknown;
    unknown.u8(0x02).u16(7).u16(99);
    LoadedMovie m = oneFrame({tag(TagPlaceObject2, move), tag(TagPlaceObject2, named),
                              tag(TagPlaceObject2, full), tag(TagPlaceObject2, clip),
                              tag(TagPlaceObject2, unknown), setBackgroundColor(1, 2, 3)});
    const Frame *f = m.program()->getFrame(0);
    ASSERT_EQ(f->controls.size(), 6u);

    const Control &c0 = *f->controls[0];
    EXPECT_EQ(c0.kind, CtlPlace2);
    EXPECT_EQ(c0.flags, 0x01);
    EXPECT_EQ(c0.depth, 3);
    EXPECT_EQ(c0.character, nullptr);
    EXPECT_EQ(c0.matrix, Matrix{});

    const Control &c1 = *f->controls[1];
    EXPECT_EQ(c1.depth, 4);
    EXPECT_EQ(c1.character, m.parser->getCharacter(2));
    ASSERT_NE(c1.name, nullptr);
    EXPECT_STREQ(c1.name, "hero");

    const Control &c2 = *f->controls[2];
    EXPECT_EQ(c2.character, m.parser->getCharacter(1));
    EXPECT_EQ(c2.matrix.tx, 7);
    EXPECT_FLOAT_EQ(c2.cxform.greenMul, 0.5f);
    EXPECT_FLOAT_EQ(c2.cxform.alphaMul, 0.125f);
    EXPECT_EQ(c2.ratio, 300);
    EXPECT_STREQ(c2.name, "n");
    EXPECT_EQ(c2.clipDepth, 12);

    const Control &c3 = *f->controls[3];
    EXPECT_EQ(c3.flags, 0x86);
    EXPECT_EQ(c3.depth, 6);
    EXPECT_EQ(c3.clipDepth, 0);

    EXPECT_EQ(f->controls[4]->character, nullptr);
    // The tag after the clip actions is read normally.
    EXPECT_EQ(f->controls[5]->kind, CtlBackground);
}

TEST(ScriptPlace, RemovalsAndSoundTags) {
    Writer remove;
    remove.u16(2).u16(8);  // id, depth
    Writer remove2;
    remove2.u16(11);  // depth
    Writer start;
    start.u16(1).u8(0x0F).u32(1).u32(2).u16(3);  // id and a sound-info record that is not read
    LoadedMovie m = oneFrame(
        {tag(TagRemoveObject, remove), tag(TagRemoveObject2, remove2), tag(TagStartSound, start),
         tag(TagStopSounds, Bytes{1, 2, 3}),  // tag 16 reads nothing of its body
         setBackgroundColor(4, 5, 6)});
    const Frame *f = m.program()->getFrame(0);
    ASSERT_EQ(f->controls.size(), 5u);
    EXPECT_EQ(f->controls[0]->kind, CtlRemove);
    EXPECT_EQ(f->controls[0]->character, m.parser->getCharacter(2));
    EXPECT_EQ(f->controls[0]->depth, 8);
    EXPECT_EQ(f->controls[1]->kind, CtlRemoveAtDepth);
    EXPECT_EQ(f->controls[1]->depth, 11);
    EXPECT_EQ(f->controls[2]->kind, CtlSoundStart);
    EXPECT_EQ(f->controls[2]->character, m.parser->getCharacter(1));
    EXPECT_EQ(f->controls[3]->kind, CtlSoundStopAll);
    EXPECT_EQ(f->controls[4]->color.red, 4);
}

TEST(ScriptPlace, ActionListsInDoAction) {
    struct Case {
        const char *name;
        Bytes body;  // the whole DoAction body
        std::vector<uint8_t> codes;
    } cases[] = {
        {"stop", {0x07, 0x00}, {0x07}},
        {"just the end byte", {0x00}, {}},
        {"goto frame 5", {0x81, 0x02, 0x00, 0x05, 0x00, 0x00}, {0x81}},
        {"later action with length 3, then stop",
         {0x96, 0x03, 0x00, 1, 2, 3, 0x07, 0x00},
         {0x96, 0x07}},
        {"no end byte", {0x04, 0x06}, {0x04, 0x06}},
        {"codes after the end byte are not read", {0x06, 0x00, 0x07}, {0x06}},
        {"empty body", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMovie m = oneFrame({tag(TagDoAction, c.body), setBackgroundColor(1, 1, 1)});
        const Frame *f = m.program()->getFrame(0);
        ASSERT_EQ(f->controls.size(), 2u);
        const Control &ctl = *f->controls[0];
        EXPECT_EQ(ctl.kind, CtlActions);
        std::vector<uint8_t> codes;
        for (ActionRecord *a = ctl.actions.head(); a; a = a->next) codes.push_back(a->code);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(f->controls[1]->kind, CtlBackground);
    }
}

TEST(ScriptPlace, ActionOperands) {
    Writer w;
    w.bytes(actionGotoFrame(5));
    w.bytes(actionGetURL("http://x/", "_blank"));
    w.bytes(actionGetURL("", ""));
    w.u8(0x8A).u16(3).u16(9).u8(2);   // WaitForFrame 9, skip 2
    w.u8(0x8B).u16(4).string("tgt");  // SetTarget
    w.bytes(actionGoToLabel("scene"));
    LoadedMovie m = oneFrame({doAction(w.data())});
    ActionRecord *a = onlyControl(m).actions.head();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->code, ActionGotoFrame);
    EXPECT_EQ(a->frame, 5);
    a = a->next;
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->url(), "http://x/");
    EXPECT_STREQ(a->target(), "_blank");
    // Private copies, not pointers into the movie.
    const unsigned char *buf = m.parser->getBuffer();
    EXPECT_TRUE(reinterpret_cast<const unsigned char *>(a->url()) < buf ||
                reinterpret_cast<const unsigned char *>(a->url()) >=
                    buf + m.parser->getBufferLength());
    a = a->next;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->url(), nullptr);
    EXPECT_STREQ(a->url(), "");
    EXPECT_STREQ(a->target(), "");
    a = a->next;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->code, ActionWaitForFrame);
    EXPECT_EQ(a->frame, 9);
    EXPECT_EQ(a->skipCount, 2);
    a = a->next;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->code, ActionSetTarget);
    EXPECT_STREQ(a->target(), "tgt");
    a = a->next;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->code, ActionGoToLabel);
    EXPECT_STREQ(a->label(), "scene");
    EXPECT_EQ(a->next, nullptr);
}

TEST(ScriptPlace, ActionLengthPastTheEndStopsReading) {
    // A later action whose length runs beyond the file: the list ends there and the tag loop
    // stops, nothing is read past the bytes present.
    MovieHeader h;
    h.frames = 1;
    Bytes doActionTag = {0x04, 0x03,         // code 12, length 4
                         0x07,               // ActionStop
                         0x96, 0xFF, 0xFF};  // code 0x96 with a length of 65535
    Bytes file = movie(h, {setBackgroundColor(1, 2, 3), doActionTag});
    testing::internal::CaptureStdout();
    LoadedMovie m = loadMovie(file);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(m.accepted, 1);
    const Frame *f = m.program()->getFrame(0);
    ASSERT_EQ(f->controls.size(), 2u);
    EXPECT_EQ(f->controls[1]->actions.size(), 2u);
}

// An operand length that runs past the end of the file stops that action list, not the movie:
// the tags after the DoAction are still read.
TEST(ScriptPlace, ActionLengthPastTheFileKeepsLaterTags) {
    Bytes actions = {0x96, 0xFF, 0x7F};  // a later-version action declaring 32767 operand bytes
    MovieHeader h;
    h.frames = 2;
    LoadedMovie m = loadMovie(
        movie(h, {tag(TagDoAction, actions),  // DoAction without its end byte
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
