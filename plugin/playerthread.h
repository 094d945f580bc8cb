// The player thread of an instance: ticks its movie at the movie's frame rate and carries out the
// requests the window thread hands over (keys, window messages, quit).
#ifndef SWF_PLUGIN_PLAYERTHREAD_H
#define SWF_PLUGIN_PLAYERTHREAD_H

#include "playerinstance.h"

// Stack of the player thread, set by the build from the measured depth of the engine's deepest
// tick (see plugin/CMakeLists.txt).
extern const unsigned kPlayerStackBytes;

// The thread's body; arg is the PlayerInstance, whose movie, hwnd and event are set.
void playerThread(void *arg);

// Creates the instance's event (when it has none yet) and starts playerThread on it; the id goes to
// playerThreadId. False, with no thread, when either fails.
bool playerStart(PlayerInstance *instance);

// Hands a request to the player thread: it replaces one still waiting in the slot.
void playerPost(PlayerInstance *instance, const PlayerRequest &request);

// Sends the quit request and waits until the thread has ended (at once when it has ended before).
// Does nothing when no thread was started.
void playerStop(PlayerInstance *instance);

#endif
