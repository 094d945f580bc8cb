/* A host of the installed engine: flash.h only, built against the installed tree. It draws a
 * movie of one frame into a buffer of its own and checks the stage colour, then checks that a
 * refused movie says why and that the engine's message reaches the handler. Prints "ok". */
#include <flash.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* 100 x 100 pixels, 12 frames a second, one frame: SetBackgroundColor 0x204060, ShowFrame, End. */
static const unsigned char kMovie[] = {
    0x46, 0x57, 0x53, 0x04, 0x1d, 0x00, 0x00, 0x00, /* FWS, version 4, 29 bytes */
    0x68, 0x00, 0x0f, 0xa0, 0x00, 0x03, 0xe8, 0x00, /* stage 0..2000 x 0..2000 twips */
    0x00, 0x0c, 0x01, 0x00,                         /* rate 12.0, 1 frame */
    0x43, 0x02, 0x20, 0x40, 0x60,                   /* SetBackgroundColor */
    0x40, 0x00,                                     /* ShowFrame */
    0x00, 0x00};                                    /* End */

static int messages;
static char lastMessage[200];

static void onMessage(int32_t level, const char *text, void *userData) {
    (void)level;
    (void)userData;
    ++messages;
    snprintf(lastMessage, sizeof lastMessage, "%s", text);
}

static int fail(const char *what) {
    fprintf(stderr, "host: %s\n", what);
    return 1;
}

int main(void) {
    unsigned char *bytes = malloc(sizeof kMovie);
    FlashStatus status;
    FlashCreateOptions options;
    FlashHandle movie;
    FlashBuffer buffer;
    MovieInfo info;
    static uint32_t pixels[50 * 50];
    if (!bytes) return fail("no memory");
    memcpy(bytes, kMovie, sizeof kMovie);
    memset(&options, 0, sizeof options);
    options.messageHandler = onMessage;
    movie = FlashCreateEx(bytes, sizeof kMovie, &options, &status);
    if (!movie || status.code != FLASH_OK) return fail("the movie was refused");
    if (!FlashQueryInfo(movie, &info) || info.width != 2000 || info.frameCount != 1)
        return fail("wrong header facts");
    buffer.pixels = pixels;
    buffer.width = 50;
    buffer.height = 50;
    buffer.rowBytes = 50 * 4;
    buffer.format = FLASH_FORMAT_RGBX;
    if (!FlashSetBuffer(movie, &buffer)) return fail("the buffer was refused");
    FlashRun(movie, RUN_ADVANCE, NULL, NULL);
    {
        const unsigned char *p = (const unsigned char *)&pixels[25 * 50 + 25];
        if (p[0] != 0x20 || p[1] != 0x40 || p[2] != 0x60) return fail("wrong stage colour");
    }
    FlashDestroy(movie);

    bytes = malloc(sizeof kMovie);
    if (!bytes) return fail("no memory");
    memcpy(bytes, kMovie, sizeof kMovie);
    bytes[0] = 'C'; /* compressed */
    movie = FlashCreateEx(bytes, sizeof kMovie, &options, &status);
    if (movie || status.code != FLASH_ERR_COMPRESSED) return fail("a compressed movie was taken");
    if (messages != 1 || strcmp(lastMessage, "Not a Flash File.") != 0)
        return fail("the message did not reach the handler");
    free(bytes);
    puts("ok");
    return 0;
}
