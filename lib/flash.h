/* The engine interface: a movie loaded from a byte buffer and driven by a host, on an opaque
 * handle. Usable from C and C++. */
#ifndef SWF_FLASH_H
#define SWF_FLASH_H

#include <stdint.h>

#include "pmtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlashMovie *FlashHandle;

/* The five header facts of a movie. */
typedef struct {
    int32_t frameRate; /* frames per second, integer part */
    int32_t frameCount;
    int32_t width;  /* twips */
    int32_t height; /* twips */
    int32_t version;
} MovieInfo;

/* Receives URL requests; the texts stay valid until FlashDestroy. The result is ignored. */
typedef int32_t (*UrlHandler)(const char *url, const char *target, void *userData);

/* What the host passes with RUN_EVENT: a window-system message and the pointer position. */
typedef struct {
    int32_t message;
    int32_t x;
    int32_t y;
} HostInput;

/* HostInput messages the engine understands. */
#define HOST_PAINT 0x23
#define HOST_MOUSEMOVE 0x70
#define HOST_BUTTON1DOWN 0x71
#define HOST_BUTTON1UP 0x72

/* FlashRun flags. */
#define RUN_ADVANCE 0x01
#define RUN_EVENT 0x02
#define RUN_COMMAND_MASK 0xF0
#define RUN_PAUSE 0x10
#define RUN_PLAY 0x20
#define RUN_REWIND 0x30
#define RUN_STEP 0x40

/* FlashSetOptions bits. */
#define OPT_LOOP 0x01

/* The limits one movie is read and played under, which keep a damaged or hostile movie from
 * making the engine allocate, recurse or loop without bound. The defaults (FlashDefaultLimits)
 * are far above what real movies need; a host may lower any of them for one movie, but not raise
 * one: values are clamped, not refused, a value below 0 counting as 0 and one above its default
 * as the default. A tick is one FlashRun with RUN_ADVANCE; an event one with RUN_EVENT. */
typedef struct {
    /* Read when the movie is created (FlashCreateWithLimits). */
    /* Bytes of bitmap pixels and sound samples decoded, all the movie's together: a bitmap is
     * decoded while the total is within it (so the one that crosses it still is), a sound only
     * when it fits. */
    int64_t decodedBytes;
    /* Sprite definitions inside one another (1: sprites, but none defined inside a sprite). */
    int32_t spriteNesting;
    /* Reading of a font's glyph outlines, in units (a byte read or a record made) per byte of
     * its tag. */
    int32_t glyphReadUnitsPerTagByte;

    /* Read while the movie plays; FlashSetPlayLimits may change them between calls. */
    /* Bytes of gradient ramps and scaled bitmap images held prepared at once. */
    int64_t preparedFillBytes;
    /* Characters one tick or event may draw or ask. */
    int64_t drawsPerFrame;
    /* Drawing work of one tick or event, in canvases' worth of pixels, plus minDrawWork pixels
     * so that a tiny canvas still draws shapes of many edges. */
    int64_t drawWorkCanvasesPerFrame;
    int64_t minDrawWork;
    /* Frame controls and actions one tick or event may apply. */
    int64_t controlsPerFrame;
    /* Glyph outline records one text may draw in one draw. */
    int64_t textDrawRecords;
    /* Sprites and buttons drawn inside one another (1: those the main timeline shows, without
     * the sprites and buttons they show). */
    int32_t renderNesting;
    /* Jumps taken at once while paused, each running its target frame's actions. */
    int32_t jumpChain;
} FlashLimits;

/* Fills limits with the defaults. */
void FlashDefaultLimits(FlashLimits *limits);

/* Parses a movie. On success the movie owns the buffer, which must come from malloc, and frees it
 * in FlashDestroy; on failure (NULL) the buffer stays the caller's. FlashCreate reads and plays
 * the movie under the default limits; FlashCreateWithLimits under the given ones (the defaults
 * for NULL), each brought into its range as described above. */
FlashHandle FlashCreate(unsigned char *buffer, uint32_t length);
FlashHandle FlashCreateWithLimits(unsigned char *buffer, uint32_t length,
                                  const FlashLimits *limits);
/* The limits in force, after the clamping; NULL for a null handle or limits. */
FlashLimits *FlashQueryLimits(FlashHandle handle, FlashLimits *limits);
/* Takes the play-time fields of limits, clamped, for the next tick or event; the fields read when
 * the movie was created stay as they were. */
void FlashSetPlayLimits(FlashHandle handle, const FlashLimits *limits);
MovieInfo *FlashQueryInfo(FlashHandle handle, MovieInfo *info);
void FlashSetUrlHandler(FlashHandle handle, UrlHandler handler, void *userData);
void FlashSetOptions(FlashHandle handle, uint32_t options);
void FlashDestroy(FlashHandle handle);

int32_t FlashAttachWindow(FlashHandle handle, HWND window);
void FlashAttachSound(FlashHandle handle, const char *name);
int32_t FlashRun(FlashHandle handle, uint8_t flags, HostInput *input, uint32_t *wakeUp);
void FlashSetZoom(FlashHandle handle, int32_t factor);
void FlashSetPan(FlashHandle handle, int32_t x, int32_t y);
FOURCC FlashPixelFormat(FlashHandle handle);
void *FlashBlitterHandle(FlashHandle handle);
void FlashEnableBlit(FlashHandle handle);
void FlashDisableBlit(FlashHandle handle);

/* Sound. The sounds the movie starts play on the output FlashAttachSound made; a host hears them
 * by pulling the mix, usually from an audio thread of its own:
 *
 * Writes frames interleaved 16-bit stereo frames (left, right) of the playing sounds at rate
 * frames per second (8000 to 384000; 44100 or 48000 are usual) into out, and moves the sounds on
 * by that much. Silence when nothing plays, when no sound output is attached, or for a rate out of
 * range. Returns the number of sounds still playing. It never blocks and allocates nothing.
 *
 * This is the one call that may run on another thread while the calls above run on a handle, as
 * long as only one thread mixes a handle at a time, FlashAttachSound came first, and it has
 * returned before FlashDestroy starts (close the audio stream, then destroy the movie). */
int32_t FlashMixAudio(FlashHandle handle, int16_t *out, uint32_t frames, uint32_t rate);

#ifdef __cplusplus
}
#endif

#endif
