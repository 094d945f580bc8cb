/* The engine interface: a movie loaded from a byte buffer and driven by a host, on an opaque
 * handle. Usable from C and C++. */
#ifndef SWF_FLASH_H
#define SWF_FLASH_H

#include <stdint.h>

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

    /* Read when the movie is created, held while it plays. */
    /* Bytes the movie's timeline records (frame controls and actions, frames) and characters
     * may take; whatever is set, no more than three times the movie's length plus 1 MB. A movie
     * that would take more is read up to the tag that reaches it and plays that far, and says so
     * once through the movie's messages. (The records and paths of shapes are not counted.) */
    int64_t loadMemoryBytes;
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

/* The window calls (FlashAttachWindow and the blitter's) are in flashwindow.h. */
void FlashAttachSound(FlashHandle handle, const char *name);
int32_t FlashRun(FlashHandle handle, uint8_t flags, HostInput *input, uint32_t *wakeUp);
void FlashSetZoom(FlashHandle handle, int32_t factor);
void FlashSetPan(FlashHandle handle, int32_t x, int32_t y);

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

/* ---- The window-free core ----
 * Every host can drive a movie without a window: bind a buffer of its own, run ticks and events
 * with FlashRun, and receive messages, URL requests and trace output through callbacks. */

/* Why FlashCreateEx gave no movie. */
#define FLASH_OK 0
#define FLASH_ERR_ARGUMENT 1        /* a null buffer or a zero length */
#define FLASH_ERR_TOO_SHORT 2       /* shorter than a header */
#define FLASH_ERR_NOT_A_MOVIE 3     /* no SWF signature */
#define FLASH_ERR_COMPRESSED 4      /* CWS or ZWS: the host inflates it first */
#define FLASH_ERR_STAGE_TOO_LARGE 5 /* a stage no canvas can hold */
#define FLASH_ERR_OUT_OF_MEMORY 6
#define FLASH_ERR_LIMIT 7 /* a limit of the movie's budget stopped the reading */

typedef struct {
    int32_t code;      /* FLASH_OK or one of FLASH_ERR_... */
    char message[200]; /* one line, no newline; empty for FLASH_OK */
} FlashStatus;

/* Message levels. The default handler prints each message where the engine always printed it. */
#define FLASH_MSG_INFO 0    /* standard output */
#define FLASH_MSG_WARNING 1 /* standard error */
#define FLASH_MSG_ERROR 2   /* standard error */
/* text is one message without its line end; it is valid only during the call. */
typedef void (*FlashMessageHandler)(int32_t level, const char *text, void *userData);
/* One line the movie's script traced, without its line end; valid only during the call. */
typedef void (*FlashTraceHandler)(const char *text, void *userData);
/* The engine's millisecond clock; the default is the system's monotonic clock (or the window's
 * clock once a window is attached). */
typedef uint32_t (*FlashClock)(void *userData);

typedef struct {
    const FlashLimits *limits;          /* NULL: the defaults */
    FlashMessageHandler messageHandler; /* NULL: print as the engine always has */
    void *messageUserData;
} FlashCreateOptions;

/* As FlashCreateWithLimits, with the options (NULL for none), and the reason when no movie is
 * made (status may be NULL). The buffer's ownership is as for FlashCreate. */
FlashHandle FlashCreateEx(unsigned char *buffer, uint32_t length, const FlashCreateOptions *options,
                          FlashStatus *status);
void FlashSetMessageHandler(FlashHandle handle, FlashMessageHandler handler, void *userData);
/* NULL: trace output is dropped. */
void FlashSetTraceHandler(FlashHandle handle, FlashTraceHandler handler, void *userData);
void FlashSetClock(FlashHandle handle, FlashClock clock, void *userData);

/* Pixel formats of a host's buffer: the engine's own formats. */
#define FLASH_FORMAT_PALETTE332 1 /* one byte a pixel: the 3-3-2 colour cell */
#define FLASH_FORMAT_RGB565 2     /* 16-bit words, red in the high bits */
#define FLASH_FORMAT_RGBX 3       /* 32-bit pixels, bytes R, G, B, x in memory */
#define FLASH_FORMAT_BGRX 4       /* 32-bit pixels, bytes B, G, R, x in memory */

typedef struct {
    void *pixels;     /* rowBytes * height bytes, the host's */
    int32_t width;    /* pixels */
    int32_t height;   /* pixels */
    int32_t rowBytes; /* at least width times the pixel size */
    int32_t format;   /* FLASH_FORMAT_... */
} FlashBuffer;

/* Binds the host's buffer as the frame buffer (NULL unbinds): FlashRun then draws into it as it
 * would into a window's frame buffer, the movie fitted to the buffer's size (zoom and pan apply),
 * and pointer events are in its pixels. The buffer is borrowed until it is replaced, unbound or
 * the movie destroyed. Returns 1, or 0 for a bad handle, size, row length or format. A bound
 * buffer replaces an attached window and the other way round. */
int32_t FlashSetBuffer(FlashHandle handle, const FlashBuffer *buffer);
/* Draws the current frame into the bound buffer now, whether or not anything changed. 1 when it
 * drew, 0 without a buffer. */
int32_t FlashDraw(FlashHandle handle);

/* Keys, as HostInput messages: x is the key code (the script Key object's codes: 37 left, 38 up,
 * 39 right, 40 down, 13 enter, 27 escape, 32 space, 65 'A'...), y the character typed (0 for
 * none). */
#define HOST_KEYDOWN 0x7A
#define HOST_KEYUP 0x7B

/* Drawing quality. Low, the default, is the exact picture; high draws anti-aliased, with line
 * widths, alpha, clip layers and morph shapes. Callable between FlashRun calls. */
#define QUALITY_LOW 0
#define QUALITY_HIGH 1
void FlashSetQuality(FlashHandle handle, int32_t quality);
int32_t FlashGetQuality(FlashHandle handle);

/* The stage colour (0xRRGGBB) shown when the movie sets none; the engine's own is black. */
void FlashSetDefaultBackground(FlashHandle handle, uint32_t rgb);

/* ---- A host moving the main timeline ----
 * Shows frame (counted from 0) of the main timeline and stops there: the display list becomes
 * what the frames up to it place (their actions do not run) and the next FlashRun with
 * RUN_ADVANCE draws it; RUN_PLAY goes on from it. Returns 1, or 0 for a null handle or a frame
 * outside the timeline. */
int32_t FlashGotoFrame(FlashHandle handle, int32_t frame);

#ifdef __cplusplus
}
#endif

#endif
