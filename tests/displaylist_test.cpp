// The display list: depth order, replacement, moves, removal, drawing and event delivery.
#include "displaylist.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"
#include "graphic.h"
#include "moviebudget.h"

using namespace swftest;

namespace {

// Copies out just the depths in list order, so one vector comparison checks the order and the
// number of entries together.
std::vector<int32_t> depths(const DisplayList &list) {
    std::vector<int32_t> out;
    for (const DisplayItem &item : list.getItems()) out.push_back(item.depth);
    return out;
}

}  // namespace

// The placements arrive as 5, 1, 3 and must read back as 1, 3, 5: the order comes from the depth
// and not from the order of the calls.
TEST(DisplayList, KeepsAscendingDepthAndReplaces) {
    RecordingCharacter a(1), b(2);
    DisplayList list;
    list.placeObject(&a, 5, nullptr, nullptr);
    list.placeObject(&a, 1, nullptr, nullptr);
    list.placeObject(&a, 3, nullptr, nullptr);
    EXPECT_EQ(depths(list), (std::vector<int32_t>{1, 3, 5}));
    // Depth 3 is taken, so this placement swaps the character in the entry instead of adding a
    // fourth one; index 1 is where depth 3 sits among 1, 3, 5.
    list.placeObject(&b, 3, nullptr, nullptr);
    EXPECT_EQ(depths(list), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(list.getItems()[1].character, &b);
    // Depths compare as signed numbers: -2 goes in front of 1, and 9 goes behind 5.
    list.placeObject(&b, -2, nullptr, nullptr);
    list.placeObject(&b, 9, nullptr, nullptr);
    EXPECT_EQ(depths(list), (std::vector<int32_t>{-2, 1, 3, 5, 9}));
}

// A null argument to placeObject means "leave as it is" when the depth already has an entry. The
// comparisons are of addresses: an entry refers to the caller's matrix and colour transform, so
// m1, m2 and cx are declared before the list and outlive it.
TEST(DisplayList, PlacementsKeepWhatTheyLeaveOut) {
    RecordingCharacter a(1), b(2);
    Matrix m1, m2;
    m1.tx = 100;
    m2.tx = 200;
    Cxform cx;
    cx.redAdd = 10;
    DisplayList list;
    list.placeObject(&a, 3, &m1, &cx);
    // A move: new matrix, character and colour transform kept.
    list.placeObject(nullptr, 3, &m2, nullptr);
    ASSERT_EQ(list.getItems().size(), 1u);
    EXPECT_EQ(list.getItems()[0].character, &a);
    EXPECT_EQ(list.getItems()[0].matrix, &m2);
    EXPECT_EQ(list.getItems()[0].cxform, &cx);
    // A new character without a matrix keeps the matrix too.
    list.placeObject(&b, 3, nullptr, nullptr);
    EXPECT_EQ(list.getItems()[0].character, &b);
    EXPECT_EQ(list.getItems()[0].matrix, &m2);
    EXPECT_EQ(list.getItems()[0].cxform, &cx);
    // The replaced character is not told.
    EXPECT_EQ(a.resetCount, 0);
}

// A null character asks for a move, which needs an entry to move. At the empty depth 7 the list
// prints a message and makes no entry, since there is no character to put in it.
TEST(DisplayList, MoveAtAnEmptyDepthSaysSoAndChangesNothing) {
    RecordingCharacter a(1);
    Matrix m;
    DisplayList list;
    list.placeObject(&a, 3, nullptr, nullptr);
    // The message goes to standard output, so the capture has to start before the call.
    testing::internal::CaptureStdout();
    list.placeObject(nullptr, 7, &m, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PlaceObject cannot find character at depth 7\n");
    EXPECT_EQ(depths(list), (std::vector<int32_t>{3}));
}

// The two removals differ in what they return: removeObject hands back the character it was given,
// removeObjectAtDepth the one the entry held. Both answer null when nothing stands at the depth.
TEST(DisplayList, Removal) {
    RecordingCharacter a(1), b(2);
    DisplayList list;
    list.placeObject(&a, 3, nullptr, nullptr);
    list.placeObject(&a, 4, nullptr, nullptr);
    // The given character is returned even when the depth held another one.
    EXPECT_EQ(list.removeObject(&b, 3), &b);
    EXPECT_EQ(depths(list), (std::vector<int32_t>{4}));
    // The same call as before now finds depth 3 empty, so the character passed in no longer comes
    // back.
    EXPECT_EQ(list.removeObject(&b, 3), nullptr);
    EXPECT_EQ(list.removeObjectAtDepth(9), nullptr);
    EXPECT_EQ(list.removeObjectAtDepth(4), &a);
    EXPECT_TRUE(list.getItems().empty());
}

// The recording characters keep the matrix and colour transform they were last drawn with, which
// shows what render worked out for them. Its return value is 0 while no character reports that it
// is animating and 1 once one does.
TEST(DisplayList, RenderComposesTransformsInDepthOrder) {
    RecordingCharacter low(1), high(2);
    Matrix own;
    own.a = 0.5f;
    own.tx = 3;
    Cxform cx;
    DisplayList list;
    list.placeObject(&high, 2, &own, &cx);
    list.placeObject(&low, 1, nullptr, nullptr);
    GraphicSurface device;
    EXPECT_EQ(list.render(&device, nullptr), 0);
    EXPECT_EQ(low.lastMatrix, Matrix{});  // no parent, no matrix: identity
    EXPECT_EQ(low.lastCxform, nullptr);
    EXPECT_EQ(high.lastMatrix, own);
    EXPECT_EQ(high.lastCxform, &cx);

    // A scale and a shift together make the order of the product visible; with shifts alone both
    // orders would give the same matrix.
    Matrix parent;
    parent.a = 2.0f;
    parent.tx = 10;
    high.animating = 1;
    EXPECT_EQ(list.render(&device, &parent), 1);
    // parent * own: the entry's matrix first.
    EXPECT_FLOAT_EQ(high.lastMatrix.a, 1.0f);
    // The parent scales the entry's shift and then adds its own: 2 * 3 + 10 = 16. The product the
    // other way round would give 0.5 * 10 + 3 = 8.
    EXPECT_EQ(high.lastMatrix.tx, 16);
    // An entry without a matrix is drawn with the parent's matrix unchanged.
    EXPECT_EQ(low.lastMatrix, parent);
}

// The first render passes the colour to the surface and clears the list's own pointer, so later
// renders have no background to set; the surface still holds the red of 200.
TEST(DisplayList, BackgroundIsHandedOverOnce) {
    Color c;
    c.red = 200;
    DisplayList list;
    list.setBackground(&c);
    GraphicSurface device;
    list.render(&device, nullptr);
    EXPECT_EQ(device.getBackgroundColor().red, 200);
    EXPECT_EQ(list.getBackground(), nullptr);
    list.clearEntries();
}

// Delivery climbs from the lowest depth. The shape at depth 1, not made interactive, is passed
// over; the character at 2 gets the event but gives no reply; the one at 3 answers, which ends the
// walk before depth 4. The entries are placed from the top down, so placement order would give
// other counts.
TEST(DisplayList, EventsStopAtTheFirstCharacterThatAnswers) {
    RecordingCharacter shape(1), first(2, true), second(3, true), third(4, true);
    ActionRecord reply;
    second.reply = &reply;
    DisplayList list;
    list.placeObject(&third, 4, nullptr, nullptr);
    list.placeObject(&second, 3, nullptr, nullptr);
    list.placeObject(&first, 2, nullptr, nullptr);
    list.placeObject(&shape, 1, nullptr, nullptr);
    MovieEvent e;
    e.kind = EventButtonDown;
    MovieBudget budget;
    EXPECT_EQ(list.deliverEvent(nullptr, &e, budget), &reply);
    EXPECT_EQ(shape.eventCount, 0);
    EXPECT_EQ(first.eventCount, 1);
    EXPECT_EQ(second.eventCount, 1);
    EXPECT_EQ(third.eventCount, 0);

    // With no interactive character in the list nobody is asked, and the result is null.
    DisplayList shapesOnly;
    shapesOnly.placeObject(&shape, 1, nullptr, nullptr);
    EXPECT_EQ(shapesOnly.deliverEvent(nullptr, &e, budget), nullptr);
    EXPECT_EQ(shape.eventCount, 0);
}

// A plain Character has no drawing of its own. The message comes again with each render and is not
// held back after the first, hence two lines for two renders.
TEST(DisplayList, BaseCharactersSayTheyCannotBeDrawn) {
    Character font(CharFont, 4);
    DisplayList list;
    list.placeObject(&font, 1, nullptr, nullptr);
    GraphicSurface device;
    testing::internal::CaptureStdout();
    list.render(&device, nullptr);
    list.render(&device, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot be executed\nCannot be executed\n");
}

TEST(DisplayList, HitAreasAreDrawnOncePerCharacterId) {
    // Two entries of one interactive id share a slot: only the lower depth draws it, and only in
    // the render that reserved the slot.
    RecordingCharacter first(8, true), sameId(8, true), other(9, true), shape(1);
    DisplayList list;
    // The entry at depth 5 is placed before the one at depth 2, so the slot of id 8 goes to the
    // lower depth and not to the earlier placement.
    list.placeObject(&sameId, 5, nullptr, nullptr);
    list.placeObject(&first, 2, nullptr, nullptr);
    list.placeObject(&other, 7, nullptr, nullptr);
    list.placeObject(&shape, 1, nullptr, nullptr);
    GraphicSurface device;
    list.render(&device, nullptr);
    EXPECT_EQ(first.hitAreaCount, 1);
    EXPECT_EQ(sameId.hitAreaCount, 0);
    EXPECT_EQ(other.hitAreaCount, 1);
    EXPECT_NE(first.lastSlot, other.lastSlot);
    EXPECT_EQ(shape.hitAreaCount, 0);
    // The slots of ids 8 and 9 are still reserved on the surface, so a second render leaves the
    // counts at 1.
    list.render(&device, nullptr);
    EXPECT_EQ(first.hitAreaCount, 1);
    EXPECT_EQ(other.hitAreaCount, 1);
    // Once the slots are given back, the next render draws the areas again.
    device.resetHitMap();
    list.render(&device, nullptr);
    EXPECT_EQ(first.hitAreaCount, 2);
    EXPECT_EQ(sameId.hitAreaCount, 0);
}

// A full frame of depths in any order ends up ascending, one entry per depth; replacements and
// removals find their depth at the ends and in the middle of a long list.
TEST(DisplayList, LongListsInAnyPlacementOrder) {
    // The orders stress different insertions: ascending appends, descending inserts at the front,
    // and interleaved closes in from both ends (1, 4096, 2, 4095, ...), so that its last
    // placements, 2048 and 2049, land in the middle.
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
        // Replaces the first, the middle and the last entry (depths 1, 2048 and 4096); the size
        // checked next shows that none was added.
        for (int32_t d : {1, kDepths / 2, kDepths}) list.placeObject(&b, d, nullptr, nullptr);
        const std::vector<DisplayItem> &items = list.getItems();
        ASSERT_EQ(items.size(), static_cast<size_t>(kDepths));
        for (int32_t i = 0; i < kDepths; ++i) {
            ASSERT_EQ(items[static_cast<size_t>(i)].depth, i + 1);
            bool replaced = i + 1 == 1 || i + 1 == kDepths / 2 || i + 1 == kDepths;
            EXPECT_EQ(items[static_cast<size_t>(i)].character, replaced ? &b : &a) << i;
        }
        // 4097 and 0 lie just outside the two ends, where a search that runs past the list or
        // settles for the nearest entry would show.
        EXPECT_EQ(list.removeObjectAtDepth(kDepths + 1), nullptr);
        EXPECT_EQ(list.removeObjectAtDepth(0), nullptr);
        EXPECT_EQ(list.removeObjectAtDepth(kDepths / 2), &b);
        EXPECT_EQ(list.removeObjectAtDepth(kDepths / 2), nullptr);
        EXPECT_EQ(list.removeObject(&a, kDepths), &a);  // the given character, not the entry's
        EXPECT_EQ(list.removeObjectAtDepth(1), &b);
        const std::vector<DisplayItem> &left = list.getItems();  // the entries after the changes
        // Depths 2048, 4096 and 1 are gone, which leaves 4093 entries running from 2 to 4095.
        ASSERT_EQ(left.size(), static_cast<size_t>(kDepths - 3));
        EXPECT_EQ(left.front().depth, 2);
        EXPECT_EQ(left.back().depth, kDepths - 1);
    }
}
