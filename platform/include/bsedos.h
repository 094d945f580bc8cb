/* Kernel services of the stand-in: event semaphores with timed waits, threads with a stack size,
 * and modules with their resources. Usable from C and C++.
 *
 * Timed waits and WinGetCurrentTime read the same millisecond clock. When the memory back end's
 * clock is manual (MemScreenSetClock), a timed wait that is not posted does not sleep: it moves
 * the manual clock on to its deadline (the clock when the wait began plus the time-out) and
 * returns ERROR_TIMEOUT at once, so that a test sees every time-out to the millisecond. An
 * indefinite wait still blocks until the semaphore is posted. Every call may come from any
 * thread. */
#ifndef SWF_PLATFORM_BSEDOS_H
#define SWF_PLATFORM_BSEDOS_H

#include <stdint.h>

#include "pmtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ULONG APIRET;
typedef char *PSZ;
typedef ULONG *PULONG;

/* Result codes. */
#define NO_ERROR 0u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_THREAD_NOT_TERMINATED 294u
#define ERROR_ALREADY_POSTED 299u
#define ERROR_ALREADY_RESET 300u
#define ERROR_SEM_BUSY 301u
#define ERROR_INVALID_THREADID 309u
#define ERROR_TIMEOUT 640u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_INVALID_NAME 123u
#define ERROR_INVALID_MODULETYPE 191u

/* Event semaphores. Handles come from one counter and are never reused; a closed or unknown one
 * gives ERROR_INVALID_HANDLE. */
typedef ULONG HEV;
typedef HEV *PHEV;

#define DC_SEM_SHARED 0x01u
#define SEM_IMMEDIATE_RETURN 0u
#define SEM_INDEFINITE_WAIT 0xFFFFFFFFu

/* An unnamed, process-private event (name NULL, attributes 0), posted when initialState is
 * non-zero. A manual-reset event: once posted it stays posted until reset. */
APIRET DosCreateEventSem(const char *name, PHEV event, ULONG attributes, BOOL initialState);
/* ERROR_SEM_BUSY while a thread waits on it. */
APIRET DosCloseEventSem(HEV event);
/* NO_ERROR, or ERROR_ALREADY_POSTED (the event stays posted) when it was posted already. */
APIRET DosPostEventSem(HEV event);
/* Clears the posted state; *postCount (when given) receives the posts since the last reset.
 * ERROR_ALREADY_RESET when it was not posted. */
APIRET DosResetEventSem(HEV event, PULONG postCount);
/* NO_ERROR as soon as the event is posted (at once when it is); ERROR_TIMEOUT after timeout
 * milliseconds otherwise. SEM_IMMEDIATE_RETURN does not wait; SEM_INDEFINITE_WAIT waits for ever.
 */
APIRET DosWaitEventSem(HEV event, ULONG timeout);

/* Stand-in only: a function every DosWaitEventSem calls first, on the waiting thread, with the
 * event and the time-out it was asked for; it may post events and move the manual clock, and the
 * wait then sees what it did. Tests use it to watch a thread's waits and to act between them.
 * NULL removes it. The function must not install another hook. */
typedef void (*DosWaitHook)(HEV event, ULONG timeout, void *data);
void DosSetWaitHook(DosWaitHook hook, void *data);

/* Threads. Ids come from one counter, start at 1 and are never reused. */
typedef ULONG TID;
typedef TID *PTID;

#define DCWW_WAIT 0u
#define DCWW_NOWAIT 1u

/* Runs start(arg) on a new thread whose stack holds at least stackSize bytes (the system's
 * least stack when stackSize is smaller). stack must be NULL: the system provides the memory.
 * Returns the thread's id, or -1 when no thread could be made. */
int _beginthread(void (*start)(void *), void *stack, unsigned stackSize, void *arg);
/* Ends the calling thread, which must have been started by _beginthread. Nothing on its stack is
 * destroyed or released. */
void _endthread(void);
/* With DCWW_WAIT, waits until thread *thread has ended; NO_ERROR at once when it has ended
 * already, however often it is asked. DCWW_NOWAIT does not wait and gives
 * ERROR_THREAD_NOT_TERMINATED while it runs. ERROR_INVALID_THREADID for an id never given out
 * (and for 0: waiting for any thread is not supported). */
APIRET DosWaitThread(PTID thread, ULONG option);
/* The id of the calling thread, 0 for one not started by _beginthread. Stand-in only. */
TID DosQueryCurrentThread(void);

/* Modules: a shared library loaded by name. Its resources are the entries of the table it exports
 * as DLL_RESOURCE_TABLE, ended by an entry of size 0. */
typedef uintptr_t HMODULE;
typedef HMODULE *PHMODULE;

#define RT_RCDATA 10u

typedef struct {
    ULONG type;
    ULONG id;
    ULONG size; /* bytes */
    const void *data;
} DLLRESOURCE;
#define DLL_RESOURCE_TABLE "_DLL_Resources"

/* Loads the library at path name; on failure up to failLength - 1 bytes of the reason go to
 * failName (NUL-terminated). ERROR_FILE_NOT_FOUND when it cannot be loaded. */
APIRET DosLoadModule(char *failName, ULONG failLength, const char *name, PHMODULE module);
APIRET DosFreeModule(HMODULE module);
/* The address of the exported function name, or ERROR_INVALID_NAME. */
APIRET DosQueryProcAddr(HMODULE module, ULONG ordinal, const char *name, void **address);
/* A resource of the module: its bytes stay valid while the module is loaded.
 * ERROR_INVALID_MODULETYPE when the module has no resource table, ERROR_INVALID_PARAMETER when it
 * has no such entry. */
APIRET DosGetResource(HMODULE module, ULONG type, ULONG id, void **data);
APIRET DosQueryResourceSize(HMODULE module, ULONG type, ULONG id, PULONG size);

#ifdef __cplusplus
}
#endif

#endif
