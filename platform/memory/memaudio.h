/* The memory back end of the audio output (audio.h): nothing plays by itself; a test pulls the
 * mix of the open streams when it likes, as the device's thread would. Usable from C and C++. */
#ifndef SWF_PLATFORM_MEMAUDIO_H
#define SWF_PLATFORM_MEMAUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pulls frames stereo frames from every open stream, adds those not muted with saturation and
 * writes the sum to out (silence with no stream). Returns the number of streams pulled. */
int MemAudioPull(int16_t *out, uint32_t frames);
/* The rate the streams are pulled at (default 44100; 0 stands for no device). */
void MemAudioSetRate(uint32_t rate);

#ifdef __cplusplus
}
#endif

#endif
