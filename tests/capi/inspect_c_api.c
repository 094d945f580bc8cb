/* The inspection header used from C, on a one-frame movie that sets a red background: the
 * timeline, the frame's controls, the display list, the background and the tags read as the
 * tools read them.
 * Exit status 0 when everything answered as expected. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "flash.h"
#include "flashwindow.h"
#include "inspect.h"
#include "memscreen.h"

/* Gives back 1, so a failed check can print its reason and end main with a failing status in a
   single return. */
static int fail(const char *what) {
    fprintf(stderr, "%s\n", what);
    return 1;
}

int main(void) {
    /* "FWS", version 4, file length 30; frame rectangle 0..11000 x 0..8000 twips (nbits 15);
     * frame rate 12.0; one frame; SetBackgroundColor red; ShowFrame; End. */
    static const unsigned char file[] = {
        'F',  'W',  'S',  4,  30, 0, 0,    0,    0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F,
        0xA0, 0x00, 0x00, 12, 1,  0, 0x43, 0x02, 0xFF, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
    };
    /* FlashCreate gets a heap copy. The copy stays the caller's only when the movie is refused,
       which is why it is freed on that path alone. */
    unsigned char *buffer = malloc(sizeof file);
    TimelineInfo timeline;
    FrameInfo frame;
    DisplayEntry entry;
    /* Starting at -1, outside the range of a colour byte, keeps an unwritten component from
       passing for the expected 255, 0, 0. */
    int32_t red = -1, green = -1, blue = -1;
    uint32_t tags[1024];
    HWND window;
    uint32_t wakeUp = 0;
    FlashHandle movie;
    if (!buffer) return 1;
    memcpy(buffer, file, sizeof file);
    /* A null handle must give 0 from each query; the first that answers ends the chain. */
    if (FlashInspectTimeline(NULL, &timeline) || FlashInspectFrame(NULL, 0, &frame) ||
        FlashInspectFrameActions(NULL, 0, NULL, 0) || FlashInspectDisplayList(NULL, NULL, 0) ||
        FlashInspectBackground(NULL, &red, &green, &blue) ||
        FlashInspectTagCounts(NULL, tags, 1024))
        return fail("a null handle answered");
    movie = FlashCreate(buffer, (uint32_t)sizeof file);
    if (!movie) {
        free(buffer);
        return fail("FlashCreate refused the movie");
    }
    /* The handle is valid here, yet the query must still give 0: no window is attached and no tick
       has run. */
    if (FlashInspectBackground(movie, &red, &green, &blue))
        return fail("a background before a window was attached");
    window = MemScreenCreateWindow(4, 4);
    FlashAttachWindow(movie, window);
    /* This one tick plays the only frame; the checks of the current frame and the background below
       depend on it. */
    FlashRun(movie, RUN_ADVANCE, NULL, &wakeUp);

    /* The period is whole milliseconds: 1000 / 12 is an integer division giving 83. */
    if (!FlashInspectTimeline(movie, &timeline) || timeline.frameCount != 1 ||
        timeline.extraFrames != 0 || timeline.currentFrame != 0 || timeline.playing != 0 ||
        timeline.framePeriod != 1000 / 12)
        return fail("unexpected timeline: one frame at 12 fps, shown, stopped at its end");
    if (!FlashInspectFrame(movie, 0, &frame) || strcmp(frame.label, "") != 0 ||
        frame.controls[INSPECT_BACKGROUND] != 1 || frame.controls[INSPECT_PLACE2] != 0)
        return fail("unexpected frame 0: no label, one background control");
    /* Frames count from 0, so with one frame 1 and -1 are the nearest numbers outside on either
       side. */
    if (FlashInspectFrame(movie, 1, &frame) || FlashInspectFrame(movie, -1, &frame))
        return fail("a frame outside the timeline answered");
    if (FlashInspectFrameActions(movie, 0, NULL, 0) != 0) return fail("frame 0 holds no actions");
    /* The background colour is not a display list entry, so the list is empty although the frame
       sets red. */
    if (FlashInspectDisplayList(movie, &entry, 1) != 0) return fail("the stage is empty");
    if (!FlashInspectBackground(movie, &red, &green, &blue) || red != 255 || green != 0 ||
        blue != 0)
        return fail("the background is not red");
    /* Counts are indexed by tag code, the record header's upper ten bits: bytes 0x43 0x02 make
       0x0243, code 9 with length 3. */
    if (FlashInspectTagCounts(movie, tags, 1024) != 1024 || tags[0] != 1 || tags[1] != 1 ||
        tags[9] != 1 || tags[2] != 0)
        return fail("unexpected tag counts: one End, one ShowFrame, one SetBackgroundColor");
    FlashDestroy(movie);
    MemScreenDestroyWindow(window);
    return 0;
}
