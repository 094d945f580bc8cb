// The movie's action arena and the lists that link its records: lists sharing one arena, records
// copied kind by kind, and a movie of many action lists read, run and destroyed.
#include "action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash.h"
#include "sound.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// Every field an action reads, as a list hands it back.
struct Seen {
    uint8_t code = 0;
    uint8_t skipCount = 0;
    int32_t frame = 0;
    std::string url, target, label;
    const Sound *sound = nullptr;
    bool hasOperands = false;

    bool operator==(const Seen &) const = default;
};

Seen plain(uint8_t code, uint8_t skipCount = 0, int32_t frame = 0) {
    Seen s;
    s.code = code;
    s.skipCount = skipCount;
    s.frame = frame;
    return s;
}

Seen seen(const ActionRecord &r) {
    Seen s;
    s.code = r.code;
    s.skipCount = r.skipCount;
    s.frame = r.frame;
    s.hasOperands = r.operands() != nullptr;
    if (r.operands()) {
        if (r.code == ActionGetURL) {
            s.url = r.url() ? r.url() : "(null)";
            s.target = r.target() ? r.target() : "(null)";
        }
        if (r.code == ActionSetTarget) s.target = r.target() ? r.target() : "(null)";
        if (r.code == ActionGoToLabel) s.label = r.label() ? r.label() : "(null)";
        if (r.code == ActionStartSound) s.sound = r.sound();
    }
    return s;
}

}  // namespace

// Each kind of action copied into a list: the fields it runs with come out as they went in, the
// operands only on the kinds that take them, and a GetURL's texts as the arena's own copies.
TEST(ActionList, EachKindOfActionCopiesWhole) {
    Sound sound(7);
    char url[] = "http://host/page";
    char target[] = "_self";
    struct Case {
        const char *what;
        ActionWithOperands from;
        Seen want;
    };
    auto with = [](uint8_t code, int32_t frame, uint8_t skip) {
        ActionWithOperands a(code);
        a.record.frame = frame;
        a.record.skipCount = skip;
        return a;
    };
    std::vector<Case> cases;
    cases.push_back({"stop", with(ActionStop, 0, 0), plain(ActionStop)});
    cases.push_back(
        {"goto frame", with(ActionGotoFrame, 65535, 0), plain(ActionGotoFrame, 0, 65535)});
    cases.push_back(
        {"wait for frame", with(ActionWaitForFrame, 12, 3), plain(ActionWaitForFrame, 3, 12)});
    cases.push_back({"unknown code", with(0x96, 0, 0), plain(0x96)});
    {
        Case c{"get URL", with(ActionGetURL, 0, 0), plain(ActionGetURL)};
        c.from.operands.url = url;
        c.from.operands.target = target;
        c.want.url = url;
        c.want.target = target;
        c.want.hasOperands = true;
        cases.push_back(c);
    }
    {
        Case c{"get URL without texts", with(ActionGetURL, 0, 0), plain(ActionGetURL)};
        c.want.url = c.want.target = "(null)";
        c.want.hasOperands = true;
        cases.push_back(c);
    }
    {
        Case c{"set target", with(ActionSetTarget, 0, 0), plain(ActionSetTarget)};
        c.from.operands.target = "sprite";
        c.want.target = "sprite";
        c.want.hasOperands = true;
        cases.push_back(c);
    }
    {
        Case c{"go to label", with(ActionGoToLabel, 0, 0), plain(ActionGoToLabel)};
        c.from.operands.label = "scene";
        c.want.label = "scene";
        c.want.hasOperands = true;
        cases.push_back(c);
    }
    {
        Case c{"start sound", with(ActionStartSound, 0, 0), plain(ActionStartSound)};
        c.from.operands.sound = &sound;
        c.want.sound = &sound;
        c.want.hasOperands = true;
        cases.push_back(c);
    }
    ActionArena arena;
    ActionList list;
    for (const Case &c : cases) list.append(arena, c.from.record);
    ASSERT_EQ(list.size(), cases.size());
    // The caller's texts change after the copy; the list's do not.
    url[0] = target[0] = 'X';
    size_t i = 0;
    for (const ActionRecord *r = list.head(); r; r = r->next, i++) {
        ASSERT_LT(i, cases.size());
        EXPECT_EQ(seen(*r), cases[i].want) << cases[i].what;
    }
    EXPECT_EQ(i, cases.size());
    EXPECT_EQ(arena.recordCount(), cases.size());
}

// A plain copy of a record is a record without operands: reading them gives nothing instead of
// the bytes behind the copy.
TEST(ActionList, APlainCopyOfARecordHasNoOperands) {
    ActionWithOperands url(ActionGetURL);
    url.operands.url = "http://a/";
    ActionRecord copy = url.record;
    EXPECT_EQ(copy.code, ActionGetURL);
    EXPECT_EQ(copy.operands(), nullptr);
    EXPECT_EQ(copy.url(), nullptr);
    ActionWithOperands again = url;
    EXPECT_STREQ(again.record.url(), "http://a/");
}

// Many lists filled in turns from one arena, as the reader fills a frame's and a button's lists:
// each keeps its own records in its own order across every block the arena takes.
TEST(ActionArena, ListsSharingTheArenaKeepTheirOwnRecords) {
    constexpr int kLists = 300, kRounds = 40;
    ActionArena arena;
    std::vector<ActionList> lists(kLists);
    std::vector<std::vector<Seen>> want(kLists);
    for (int round = 0; round < kRounds; round++) {
        for (int l = 0; l < kLists; l++) {
            // A different mix per list, with and without operands.
            const int kind = (l + round) % 3;
            ActionWithOperands a(kind == 0   ? ActionGotoFrame
                                 : kind == 1 ? ActionGetURL
                                             : ActionWaitForFrame);
            a.record.frame = round * kLists + l;
            a.record.skipCount = static_cast<uint8_t>(round);
            const std::string url = "u" + std::to_string(l) + "/" + std::to_string(round);
            a.operands.url = url.c_str();
            a.operands.target = "_top";
            lists[l].append(arena, a.record);
            Seen s = plain(a.record.code, a.record.skipCount, a.record.frame);
            if (kind == 1) {
                // The arena's copies, still whole when url is gone.
                s.url = url;
                s.target = "_top";
                s.hasOperands = true;
            }
            want[l].push_back(s);
        }
    }
    EXPECT_EQ(arena.recordCount(), static_cast<size_t>(kLists * kRounds));
    for (int l = 0; l < kLists; l++) {
        ASSERT_EQ(lists[l].size(), static_cast<size_t>(kRounds));
        size_t i = 0;
        for (const ActionRecord *r = lists[l].head(); r; r = r->next, i++) {
            ASSERT_LT(i, want[l].size());
            ASSERT_EQ(seen(*r), want[l][i]) << "list " << l << " record " << i;
        }
        EXPECT_EQ(i, want[l].size());
    }
}

// A movie of many frames, each with its own DoAction of a GetURL among other actions: every
// frame played asks for its own URL, the texts intact after all the lists were read, and the
// movie goes with all of them at once.
TEST(ActionArena, AMovieOfManyListsAsksForEveryUrl) {
    constexpr int kFrames = 600;
    std::vector<Bytes> tags;
    for (int f = 0; f < kFrames; f++) {
        Writer actions;
        actions.bytes(actionSimple(ActionPlay));
        actions.bytes(actionGetURL("http://host/" + std::to_string(f), "t" + std::to_string(f)));
        actions.u8(0x96).u16(2).u8(0).u8(0);  // an action the engine skips, with operands
        tags.push_back(doAction(actions.data()));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    MovieHeader header;
    header.frames = kFrames;
    Bytes file = movie(header, tags);
    unsigned char *copy = mallocCopy(file);
    FlashHandle h = FlashCreate(copy, static_cast<uint32_t>(file.size()));
    ASSERT_NE(h, nullptr);
    std::vector<std::string> urls;
    FlashSetUrlHandler(
        h,
        [](const char *url, const char *target, void *data) -> int32_t {
            static_cast<std::vector<std::string> *>(data)->push_back(std::string(url) + "|" +
                                                                     target);
            return 0;
        },
        &urls);
    for (int f = 0; f < kFrames; f++) FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    ASSERT_EQ(urls.size(), static_cast<size_t>(kFrames));
    for (int f = 0; f < kFrames; f++)
        ASSERT_EQ(urls[f], "http://host/" + std::to_string(f) + "|t" + std::to_string(f)) << f;
    FlashDestroy(h);
}
