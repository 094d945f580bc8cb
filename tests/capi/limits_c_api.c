/* The limits of one movie set from C: the defaults, a movie created under limits out of range
 * (clamped into 0..default) and under the tightest ones (it still loads and shows its red
 * background), the play-time limits changed later while the loading ones stay, and null handles
 * and structs. Exit status 0 when everything answered as expected. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "flash.h"
#include "flashwindow.h"
#include "memscreen.h"

static int fail(const char *what) {
    fprintf(stderr, "%s\n", what);
    return 1;
}

/* "FWS", version 4, file length 30; frame rectangle 0..11000 x 0..8000 twips (nbits 15);
 * frame rate 12.0; one frame; SetBackgroundColor red; ShowFrame; End. */
static const unsigned char file[] = {
    'F',  'W',  'S',  4,  30, 0, 0,    0,    0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F,
    0xA0, 0x00, 0x00, 12, 1,  0, 0x43, 0x02, 0xFF, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
};

static FlashHandle create(const FlashLimits *limits) {
    unsigned char *buffer = malloc(sizeof file);
    FlashHandle movie;
    if (!buffer) return NULL;
    memcpy(buffer, file, sizeof file);
    movie = FlashCreateWithLimits(buffer, (uint32_t)sizeof file, limits);
    if (!movie) free(buffer);
    return movie;
}

int main(void) {
    FlashLimits defaults, wanted, got, zero;
    FlashHandle movie;
    HWND window;
    unsigned char rgb[4 * 4 * 3];

    memset(&defaults, 0x55, sizeof defaults);
    FlashDefaultLimits(&defaults);
    if (defaults.decodedBytes <= 0 || defaults.spriteNesting <= 0 ||
        defaults.glyphReadUnitsPerTagByte <= 0 || defaults.preparedFillBytes <= 0 ||
        defaults.drawsPerFrame <= 0 || defaults.drawWorkCanvasesPerFrame <= 0 ||
        defaults.minDrawWork <= 0 || defaults.controlsPerFrame <= 0 ||
        defaults.textDrawRecords <= 0 || defaults.renderNesting <= 0 || defaults.jumpChain <= 0)
        return fail("a default limit is not positive");
    FlashDefaultLimits(NULL);

    /* NULL limits are the defaults. */
    movie = create(NULL);
    if (!movie || FlashQueryLimits(movie, &got) != &got || memcmp(&got, &defaults, sizeof got))
        return fail("a movie created without limits does not hold the defaults");
    FlashDestroy(movie);

    /* Below 0 counts as 0, above the default as the default, the rest is kept. */
    wanted = defaults;
    wanted.decodedBytes = -1;
    wanted.renderNesting = INT32_MAX;
    wanted.drawsPerFrame = INT64_MAX;
    wanted.jumpChain = 5;
    movie = create(&wanted);
    if (!movie) return fail("FlashCreateWithLimits refused the movie");
    FlashQueryLimits(movie, &got);
    if (got.decodedBytes != 0 || got.renderNesting != defaults.renderNesting ||
        got.drawsPerFrame != defaults.drawsPerFrame || got.jumpChain != 5 ||
        got.controlsPerFrame != defaults.controlsPerFrame)
        return fail("the limits are not clamped into 0..default");

    /* Later, only the play-time limits change. */
    memset(&zero, 0, sizeof zero);
    zero.spriteNesting = 7;
    FlashSetPlayLimits(movie, &zero);
    FlashQueryLimits(movie, &got);
    if (got.drawsPerFrame != 0 || got.jumpChain != 0 || got.renderNesting != 0 ||
        got.decodedBytes != 0 || got.spriteNesting != defaults.spriteNesting ||
        got.glyphReadUnitsPerTagByte != defaults.glyphReadUnitsPerTagByte)
        return fail("FlashSetPlayLimits changed a loading limit or missed a play-time one");
    FlashSetPlayLimits(movie, NULL);
    FlashSetPlayLimits(NULL, &zero);
    if (FlashQueryLimits(NULL, &got) != NULL || FlashQueryLimits(movie, NULL) != NULL)
        return fail("FlashQueryLimits answers a null handle or struct");
    FlashDestroy(movie);

    /* Every limit at 0: the movie still loads and shows its background. */
    memset(&zero, 0, sizeof zero);
    movie = create(&zero);
    if (!movie) return fail("the tightest limits refused the movie");
    window = MemScreenCreateWindow(4, 4);
    FlashAttachWindow(movie, window);
    FlashEnableBlit(movie);
    FlashRun(movie, RUN_ADVANCE, NULL, NULL);
    if (!MemScreenReadRGB(window, rgb) || rgb[0] != 255 || rgb[1] != 0 || rgb[2] != 0)
        return fail("under the tightest limits the window does not show the red background");
    FlashDestroy(movie);
    MemScreenDestroyWindow(window);
    return 0;
}
