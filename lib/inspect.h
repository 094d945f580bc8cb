/* Inspection of a loaded movie: what tools may read beyond the engine interface (flash.h). The
 * main timeline's playback state, its frames with their controls and action codes, the main
 * display list, the background colour and the tags read. Every function only reads; each checks
 * its handle first and answers 0 for a null one. Usable from C and C++. */
#ifndef SWF_INSPECT_H
#define SWF_INSPECT_H

#include <stdint.h>

#include "flash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Control kinds, as FrameInfo counts them. */
enum {
    INSPECT_PLACE = 0,
    INSPECT_PLACE2 = 1,
    INSPECT_REMOVE = 2,
    INSPECT_REMOVE_AT_DEPTH = 3,
    INSPECT_ACTIONS = 4,
    INSPECT_SOUND_START = 5,
    INSPECT_SOUND_STOP_ALL = 6,
    INSPECT_BACKGROUND = 7,
    INSPECT_CONTROL_KINDS = 8
};

/* The main timeline. */
typedef struct {
    int32_t frameCount;
    int32_t extraFrames; /* ShowFrame tags beyond the header's count; their controls were dropped */
    int32_t currentFrame;
    int32_t nextFrame;
    int32_t playing;     /* 1 playing, 0 stopped */
    int32_t framePeriod; /* milliseconds per frame, as the movie plays */
} TimelineInfo;

/* One frame of the main timeline. */
typedef struct {
    const char *label;                       /* "" for none; valid until FlashDestroy */
    int32_t controls[INSPECT_CONTROL_KINDS]; /* how many controls of each kind it holds */
} FrameInfo;

/* One entry of the main display list. */
typedef struct {
    int32_t depth;
    int32_t id;       /* -1 for an entry without a character */
    const char *type; /* the character's type name, "none" without a character */
    /* A button's state, "idle", "overUp", "overDown", "outDown" (or "unknown"); NULL for every
     * other character. */
    const char *buttonState;
} DisplayEntry;

int32_t FlashInspectTimeline(FlashHandle handle, TimelineInfo *info);
/* 0 too for a frame outside the timeline. */
int32_t FlashInspectFrame(FlashHandle handle, int32_t frame, FrameInfo *info);
/* The action codes of the frame's action controls in order: writes at most max of them and
 * answers how many there are (0 for a frame outside the timeline). */
int32_t FlashInspectFrameActions(FlashHandle handle, int32_t frame, uint8_t *codes, int32_t max);
/* The display list in depth order: writes at most max entries and answers how many there are. */
int32_t FlashInspectDisplayList(FlashHandle handle, DisplayEntry *entries, int32_t max);
/* The colour the frame buffer is filled with before each frame is drawn; 0 while no window is
 * attached. */
int32_t FlashInspectBackground(FlashHandle handle, int32_t *red, int32_t *green, int32_t *blue);
/* How many frames were shown (a tick or event that drew, a paint, a FlashDraw) since the window
 * was attached or the buffer bound; 0 without either. */
uint32_t FlashInspectFramesShown(FlashHandle handle);
/* How many tags of each code (0..1023) reading the movie met, the End tags and the tags inside
 * sprite definitions included (a tag cut off by the end of the file is not): writes counts[c]
 * for each code c below both maxCodes and 1024 and answers how many codes it wrote; 0 for a
 * null handle or array or a maxCodes below 1. */
int32_t FlashInspectTagCounts(FlashHandle handle, uint32_t *counts, int32_t maxCodes);

#ifdef __cplusplus
}
#endif

#endif
