/* The engine interface used from C: a one-frame movie is loaded, described, attached to a memory
 * window, played for a tick, heard through an audio stream (silence: it has no sound) and
 * destroyed. Exit status 0 when everything answered as expected. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "audio.h"
#include "flash.h"
#include "flashwindow.h"
#include "memaudio.h"
#include "memscreen.h"

static void pullMovie(int16_t *out, uint32_t frames, uint32_t rate, void *movie) {
    FlashMixAudio((FlashHandle)movie, out, frames, rate);
}

int main(void) {
    /* "FWS", version 4, file length 30; frame rectangle 0..11000 x 0..8000 twips (nbits 15);
     * frame rate 12.0; one frame; SetBackgroundColor red; ShowFrame; End. */
    static const unsigned char file[] = {
        'F',  'W',  'S',  4,  30, 0, 0,    0,    0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F,
        0xA0, 0x00, 0x00, 12, 1,  0, 0x43, 0x02, 0xFF, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
    };
    unsigned char *buffer = malloc(sizeof file);
    MovieInfo info;
    HWND window;
    uint32_t wakeUp = 0;
    unsigned char rgb[4 * 4 * 3];
    int16_t sound[2 * 64];
    HAUDIO stream;
    FlashHandle movie;
    if (!buffer) return 1;
    memcpy(buffer, file, sizeof file);
    movie = FlashCreate(buffer, (uint32_t)sizeof file);
    if (!movie) {
        fprintf(stderr, "FlashCreate refused the movie\n");
        free(buffer);
        return 1;
    }
    FlashQueryInfo(movie, &info);
    if (info.frameRate != 12 || info.frameCount != 1 || info.width != 11000 ||
        info.height != 8000 || info.version != 4) {
        fprintf(stderr, "unexpected header facts\n");
        return 1;
    }
    window = MemScreenCreateWindow(4, 4);
    FlashAttachWindow(movie, window);
    FlashAttachSound(movie, "sound.txt");
    FlashEnableBlit(movie);
    FlashRun(movie, RUN_ADVANCE, NULL, &wakeUp);
    if (!MemScreenReadRGB(window, rgb) || rgb[0] != 255 || rgb[1] != 0 || rgb[2] != 0) {
        fprintf(stderr, "the window does not show the red background\n");
        return 1;
    }
    stream = AudioOpenStream(pullMovie, movie);
    sound[0] = 1;
    if (!stream || MemAudioPull(sound, 64) != 1 || sound[0] != 0) {
        fprintf(stderr, "the audio stream does not pull the movie's silence\n");
        return 1;
    }
    AudioCloseStream(stream);
    FlashDestroy(movie);
    MemScreenDestroyWindow(window);
    return 0;
}
