/* The process's audio output: streams of interleaved 16-bit stereo samples that the output pulls
 * from their owners and mixes into one device. Usable from C and C++.
 *
 * A stream's pull function runs on the output's own thread, one call at a time, and must fill
 * every frame it is asked for (silence included); it is the only place the output calls the
 * stream's owner. A muted stream is still pulled, so what it plays moves on in time, but is not
 * heard. The functions below may be called from any thread; none waits for a pull except
 * AudioCloseStream.
 *
 * Back ends: the desktop one (sdlaudio.cpp) opens one device for the whole process at the first
 * stream; without a device every stream stays silent and is never pulled, and one line on
 * standard error says so. The memory one (memaudio.h) pulls only when a test asks it to. */
#ifndef SWF_PLATFORM_AUDIO_H
#define SWF_PLATFORM_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AudioStream *HAUDIO;

/* Writes frames stereo frames (left, right) at rate frames per second into out. */
typedef void (*AudioPullFn)(int16_t *out, uint32_t frames, uint32_t rate, void *userData);

/* A new, unmuted stream that the output pulls from now on; NULL when pull is NULL. */
HAUDIO AudioOpenStream(AudioPullFn pull, void *userData);
/* Mutes (1) or unmutes (0) the stream. */
void AudioMuteStream(HAUDIO stream, int muted);
/* 1 when the stream is muted, 0 otherwise (also for NULL). */
int AudioStreamMuted(HAUDIO stream);
/* Removes the stream. When it returns, the stream's pull function is not running and is never
 * called again, so its owner may go. NULL does nothing. */
void AudioCloseStream(HAUDIO stream);
/* Mutes (1) or unmutes (0) the whole output: every stream is still pulled, none is heard. A
 * stream's own muting is kept apart: unmuting the output does not unmute it. */
void AudioMuteOutput(int muted);
/* 1 when the whole output is muted. */
int AudioOutputMuted(void);
/* How many times the device ran dry since it was opened: it asked for sound later than it had
 * sound to play (the owners' pulls or the machine were too slow), and played silence. */
uint32_t AudioUnderruns(void);
/* The rate streams are pulled at, or 0 when there is no device. */
uint32_t AudioOutputRate(void);
/* Closes every stream still open and the device, and unmutes the output; a later
 * AudioOpenStream starts over. */
void AudioShutdown(void);

#ifdef __cplusplus
}
#endif

#endif
