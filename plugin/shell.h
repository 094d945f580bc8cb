// What the units of the plug-in shell share: the browser's function table and the wrappers that
// call through it, the plug-in functions the entry points register, the window procedure and the
// blitter setup.
#ifndef SWF_PLUGIN_SHELL_H
#define SWF_PLUGIN_SHELL_H

#include <cstddef>

#include "npapi.h"
#include "playerinstance.h"
#include "pmwin.h"

// The browser's table is read only up to the last slot the shell calls (memfree), and never
// accepted shorter than the 88 bytes of the whole table on a 32-bit system.
constexpr size_t kBrowserTableNeeded = offsetof(NPNetscapeFuncs, memfree) +
                                                   sizeof(NPN_MemFreeProcPtr) >
                                               88
                                           ? offsetof(NPNetscapeFuncs, memfree) +
                                                 sizeof(NPN_MemFreeProcPtr)
                                           : 88;
// The plug-in table must have room for every slot NP_GetEntryPoints fills (up to print).
constexpr size_t kPluginTableNeeded = offsetof(NPPluginFuncs, print) + sizeof(NPP_PrintProcPtr);

// The browser's table, stored by NP_Initialize and cleared by NP_Shutdown.
const NPNetscapeFuncs *browserTable();
void setBrowserTable(const NPNetscapeFuncs *table);

// Calls into the browser, passing the arguments unchanged; without a table they do nothing and
// return none / an error.
void *NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void *block);
NPError NPN_GetURL(NPP instance, const char *url, const char *target);
void NPN_Status(NPP instance, const char *message);

// Plug-in functions (instance.cpp).
NPError NPP_New(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char *argn[],
                char *argv[], NPSavedData *saved);
NPError NPP_Destroy(NPP instance, NPSavedData **save);
NPError NPP_SetWindow(NPP instance, NPWindow *window);
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream *stream, NPBool seekable,
                      uint16_t *stype);
int32_t NPP_WriteReady(NPP instance, NPStream *stream);
int32_t NPP_Write(NPP instance, NPStream *stream, int32_t offset, int32_t length, void *data);
NPError NPP_DestroyStream(NPP instance, NPStream *stream, NPReason reason);
void NPP_StreamAsFile(NPP instance, NPStream *stream, const char *file);
void NPP_Print(NPP instance, NPPrint *print);
int32_t getUrlCallback(const char *url, const char *target, void *userData);
// The pull function of a movie's audio stream: the movie's sound (userData is its FlashHandle).
void pullMovieSound(int16_t *out, uint32_t frames, uint32_t rate, void *userData);

// Window side (pluginwindow.cpp).
MRESULT pluginWindowProc(HWND hwnd, ULONG message, MPARAM param1, MPARAM param2);
// Subclasses the window with pluginWindowProc and stores the instance in its user word.
void associateInstance(PlayerInstance *inst, HWND hwnd);
// Gives the window its own procedure back and clears its user word.
void dissociateInstance(PlayerInstance *inst, HWND hwnd);
void SetupBlitter(NPP instance);

#endif
