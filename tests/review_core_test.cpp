// Reader and timeline cases found in review: each shows bytes that once lost or misplayed data.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "program.h"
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
