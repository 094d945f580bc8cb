// The plug-in's sound: each playing movie has a stream on the host's audio output, "m" in its
// window mutes and unmutes it, and the stream goes with the instance.
#include "audio.h"

#include <gtest/gtest.h>

#include <vector>

#include "browserhost.h"
#include "memaudio.h"
#include "playerinstance.h"

using namespace swftest;

namespace {

PlayerInstance *recordOf(NPP np) {
    return static_cast<PlayerInstance *>(np->pdata);
}

// 100 x 100 pixels, 50 frames a second, 100 frames; frame 0 starts two seconds of a constant
// level (44 kHz 16-bit mono).
Bytes soundMovie(int16_t level) {
    MovieHeader header;
    header.xmax = header.ymax = 100 * 20;
    header.rate = 50 << 8;
    header.frames = 100;
    Writer sound;
    sound.u16(1).u8(0x0E).u32(88200);
    for (int i = 0; i < 88200; ++i) sound.u16(static_cast<uint16_t>(level));
    Writer start;
    start.u16(1).u8(0);
    std::vector<Bytes> tags = {tag(TagDefineSound, sound, true), tag(TagStartSound, start)};
    for (int f = 0; f < 100; ++f) tags.push_back(showFrame());
    tags.push_back(end());
    return movie(header, tags);
}

// The left channel of a pull of the host's output, as its device thread would make it.
int16_t heard() {
    int16_t out[2 * 64];
    MemAudioPull(out, 64);
    return out[0];
}

MRESULT sendKey(HWND w, USHORT flags, USHORT character) {
    return WinSendMsg(w, WM_CHAR, MPFROMSH2CH(flags, 1, 0), MPFROM2SHORT(character, 0));
}

}  // namespace

TEST(NpswfAudio, EachMovieIsHeardAndItsWindowMutesIt) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND page = MemScreenCreateWindow(300, 150);
    HWND left = MemScreenCreateChildWindow(page, 10, 10, 100, 100);
    HWND right = MemScreenCreateChildWindow(page, 150, 10, 100, 100);
    NPP a = host.newInstance();
    host.setWindow(a, left);
    host.stream(a, soundMovie(1000));
    NPP b = host.newInstance();
    host.setWindow(b, right);
    host.stream(b, soundMovie(300));
    ASSERT_NE(recordOf(a)->audio, nullptr);
    ASSERT_NE(recordOf(b)->audio, nullptr);
    // Both movies' first frames start their sounds; the output mixes them.
    EXPECT_TRUE(host.waitFor([] { return heard() == 1300; }));

    // "m" mutes the window's movie alone, and again unmutes it; its release does nothing.
    EXPECT_EQ(LONGFROMMR(sendKey(left, KC_CHAR, 'm')), 1u);
    EXPECT_EQ(AudioStreamMuted(recordOf(a)->audio), 1);
    EXPECT_EQ(heard(), 300);
    sendKey(left, KC_CHAR | KC_KEYUP, 'm');
    EXPECT_EQ(heard(), 300);
    EXPECT_EQ(LONGFROMMR(sendKey(left, KC_CHAR, 'M')), 1u);
    EXPECT_EQ(heard(), 1300);

    // The stream goes with its instance, before its movie.
    EXPECT_EQ(host.destroy(a), NPERR_NO_ERROR);
    EXPECT_EQ(heard(), 300);
    EXPECT_EQ(host.destroy(b), NPERR_NO_ERROR);
    int16_t out[2];
    EXPECT_EQ(MemAudioPull(out, 1), 0);
}

// An instance whose stream was not a movie plays nothing and has no audio stream; "m" goes to
// the window's own procedure.
TEST(NpswfAudio, NoMovieNoStream) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = host.newInstance();
    host.setWindow(np, window);
    host.stream(np, Bytes(64, 'x'));
    EXPECT_EQ(recordOf(np)->audio, nullptr);
    EXPECT_EQ(LONGFROMMR(sendKey(window, KC_CHAR, 'm')), 0u);
    int16_t out[2];
    EXPECT_EQ(MemAudioPull(out, 1), 0);
    host.destroy(np);
}
