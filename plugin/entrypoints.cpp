// What the browser sees before any instance exists: the exported entry points, the resources that
// register the plug-in, the load and unload hook, and the calls back into the browser.
#include <dlfcn.h>

#include <atomic>
#include <string>

#include "bsedos.h"
#include "debuglog.h"
#include "shell.h"

#define SWF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<const NPNetscapeFuncs *> browser{nullptr};
uintptr_t moduleHandle = 0;

constexpr uint16_t kApiVersion = NP_VERSION_MAJOR << 8 | NP_VERSION_MINOR;

// Resource texts; the MIME description and the name and description queries answer from the
// same strings.
const unsigned char kProductVersion[8] = {1, 0, 0, 0, 0, 0, 1, 0};  // words 1, 0, 0, 1
const char kMimeType[] = "application/x-shockwave-flash";
const char kOpenName[] = "SWF movie (*.swf)";
const char kExtension[] = "swf";
const char kDescription[] = "Plays uncompressed SWF movies of the early format versions";
const char kProductName[] = "swfplayer plug-in 1.0.0.1";

}  // namespace

SWF_EXPORT const DLLRESOURCE _DLL_Resources[] = {
    {RT_RCDATA, 1, sizeof kProductVersion, kProductVersion},
    {RT_RCDATA, 2, sizeof kMimeType, kMimeType},
    {RT_RCDATA, 3, sizeof kOpenName, kOpenName},
    {RT_RCDATA, 4, sizeof kExtension, kExtension},
    {RT_RCDATA, 5, sizeof kDescription, kDescription},
    {RT_RCDATA, 6, sizeof kProductName, kProductName},
    {0, 0, 0, nullptr},
};

static_assert(sizeof kMimeType == 30 && sizeof kExtension == 4);

const NPNetscapeFuncs *browserTable() {
    return browser.load();
}
void setBrowserTable(const NPNetscapeFuncs *table) {
    browser.store(table);
}

void *NPN_MemAlloc(uint32_t size) {
    const NPNetscapeFuncs *t = browserTable();
    return t && t->memalloc ? t->memalloc(size) : nullptr;
}

void NPN_MemFree(void *block) {
    const NPNetscapeFuncs *t = browserTable();
    if (t && t->memfree) t->memfree(block);
}

NPError NPN_GetURL(NPP instance, const char *url, const char *target) {
    const NPNetscapeFuncs *t = browserTable();
    return t && t->geturl ? t->geturl(instance, url, target) : NPERR_INVALID_FUNCTABLE_ERROR;
}

void NPN_Status(NPP instance, const char *message) {
    const NPNetscapeFuncs *t = browserTable();
    if (t && t->status) t->status(instance, message);
}

SWF_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs *table) {
    // A table too short for the slots filled here would be written past its end.
    if (!table || table->size < kPluginTableNeeded) return NPERR_INVALID_FUNCTABLE_ERROR;
    table->version = kApiVersion;
    table->newp = NPP_New;
    table->destroy = NPP_Destroy;
    table->setwindow = NPP_SetWindow;
    table->newstream = NPP_NewStream;
    table->destroystream = NPP_DestroyStream;
    table->asfile = NPP_StreamAsFile;
    table->writeready = NPP_WriteReady;
    table->write = NPP_Write;
    table->print = NPP_Print;
    return NPERR_NO_ERROR;
}

SWF_EXPORT NPError NP_Initialize(NPNetscapeFuncs *table) {
    if (!table) return NPERR_INVALID_FUNCTABLE_ERROR;
    // Stored before the checks, so it stays stored when the version is refused; a table too short
    // for the slots the shell calls is refused and never called through.
    setBrowserTable(table);
    if ((table->version >> 8) > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    if (table->size < kBrowserTableNeeded) {
        setBrowserTable(nullptr);
        return NPERR_INVALID_FUNCTABLE_ERROR;
    }
    debugLog(kPlayerLog, "initialize\n");
    return NPERR_NO_ERROR;
}

SWF_EXPORT NPError NP_Shutdown(void) {
    debugLog(kPlayerLog, "shutdown\n");
    setBrowserTable(nullptr);
    return NPERR_NO_ERROR;
}

SWF_EXPORT const char *NP_GetMIMEDescription(void) {
    static const std::string description =
        std::string(kMimeType) + ":" + kExtension + ":" + kDescription;
    return description.c_str();
}

SWF_EXPORT NPError NP_GetValue(void *, NPPVariable variable, void *value) {
    if (!value) return NPERR_INVALID_PARAM;
    switch (variable) {
        case NPPVpluginNameString:
            *static_cast<const char **>(value) = kProductName;
            return NPERR_NO_ERROR;
        case NPPVpluginDescriptionString:
            *static_cast<const char **>(value) = kDescription;
            return NPERR_NO_ERROR;
        default:
            return NPERR_INVALID_PARAM;
    }
}

// The module hook: the run-time library and the static objects are the loader's business here, so
// it only keeps the module handle.
SWF_EXPORT unsigned long _DLL_InitTerm(unsigned long module, unsigned long flag) {
    if (flag == 0) moduleHandle = module;
    return 1;
}

namespace {

// The handle the loader gave the library, as DosLoadModule hands it out.
uintptr_t ownHandle() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&_DLL_InitTerm), &info) || !info.dli_fname) return 0;
    void *h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!h) return 0;
    dlclose(h);
    return reinterpret_cast<uintptr_t>(h);
}

__attribute__((constructor)) void libraryLoaded() {
    _DLL_InitTerm(ownHandle(), 0);
}
__attribute__((destructor)) void libraryUnloaded() {
    _DLL_InitTerm(moduleHandle, 1);
}

}  // namespace
