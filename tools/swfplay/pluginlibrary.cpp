/*
 * Takes one plug-in library through a fixed sequence: load opens it and learns its content type,
 * initialize exchanges function tables with it, and unload undoes both. handle, initialized,
 * shutdownEntry and table record how far the sequence got, so unload fits whichever step was
 * reached and does nothing more when repeated. initialize needs a load that succeeded, since it
 * looks up the entry points through handle.
 */
#include "pluginlibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bsedos.h"

namespace {

// Resource ids of the plug-in's registration data.
constexpr ULONG kResourceMimeType = 2;
constexpr ULONG kResourceExtension = 4;
// No registration text is longer than this.
constexpr size_t kMaxResourceText = 256;

// A NUL-terminated text from a resource table entry, or empty.
std::string resourceText(const DLLRESOURCE *table, ULONG id) {
    // An entry of size 0 ends the table. The first entry with the right type and id and some data
    // decides the result, even when its text is refused.
    for (const DLLRESOURCE *r = table; r && r->size != 0; ++r) {
        if (r->type != RT_RCDATA || r->id != id || !r->data) continue;
        const char *text = static_cast<const char *>(r->data);
        size_t n = ::strnlen(text, std::min<size_t>(r->size, kMaxResourceText));
        if (n == r->size || n == kMaxResourceText) return {};  // not terminated inside the entry
        return std::string(text, n);
    }
    return {};
}

// dlerror returns null when no error is pending, and a std::string must not be built from null.
std::string dlerrorText() {
    const char *e = dlerror();
    return e ? e : "unknown error";
}

}  // namespace

PluginLibrary::~PluginLibrary() {
    unload();
}

bool PluginLibrary::parseMimeDescription(const char *text, MovieType &out) {
    if (!text) return false;
    std::string_view s(text, ::strnlen(text, kMaxResourceText * 4));
    // For "video/x:.abc,def:Name;video/y:ghi:Other" the cuts leave "video/x:.abc,def:Name", then
    // ".abc,def", then ".abc" and at last "abc". Where a separator is missing, find returns npos
    // and substr keeps the whole rest.
    s = s.substr(0, s.find(';'));
    size_t c1 = s.find(':');
    if (c1 == std::string_view::npos || c1 == 0) return false;
    std::string_view ext = s.substr(c1 + 1);
    ext = ext.substr(0, ext.find(':'));
    ext = ext.substr(0, ext.find(','));
    while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    if (ext.empty()) return false;
    out.mimeType = std::string(s.substr(0, c1));
    out.extension = std::string(ext);
    return true;
}

bool PluginLibrary::readResources() {
    auto *resources = static_cast<const DLLRESOURCE *>(dlsym(handle, DLL_RESOURCE_TABLE));
    if (resources) {
        MovieType t{resourceText(resources, kResourceMimeType),
                    resourceText(resources, kResourceExtension)};
        // Half an answer is not used: unless both texts are there, the plug-in's MIME description
        // is asked instead.
        if (!t.mimeType.empty() && !t.extension.empty()) {
            type = t;
            return true;
        }
    }
    auto describe =
        reinterpret_cast<NP_GetMIMEDescriptionFunc>(dlsym(handle, "NP_GetMIMEDescription"));
    return describe && parseMimeDescription(describe(), type);
}

bool PluginLibrary::load(const std::string &path, std::string &error) {
    unload();
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // with a message and not a call made later. RTLD_LOCAL keeps its symbols out of the lookups of
    // libraries loaded afterwards.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "cannot load the plug-in library " + path + ": " + dlerrorText();
        return false;
    }
    if (!readResources()) {
        error = path + " does not say which content it plays (no MIME type resource)";
        unload();
        return false;
    }
    return true;
}

bool PluginLibrary::initialize(NPNetscapeFuncs *browser, std::string &error) {
    auto getEntryPoints =
        reinterpret_cast<NP_GetEntryPointsFunc>(dlsym(handle, "NP_GetEntryPoints"));
    auto init = reinterpret_cast<NP_InitializeFunc>(dlsym(handle, "NP_Initialize"));
    shutdownEntry = reinterpret_cast<NP_ShutdownFunc>(dlsym(handle, "NP_Shutdown"));
    if (!getEntryPoints || !init || !shutdownEntry) {
        error =
            "the plug-in library lacks its entry points (NP_GetEntryPoints, NP_Initialize, "
            "NP_Shutdown)";
        return false;
    }
    table = NPPluginFuncs{};
    table.size = sizeof(NPPluginFuncs);
    NPError rc = getEntryPoints(&table);
    if (rc != NPERR_NO_ERROR) {
        error = "the plug-in refused to hand over its functions (error " + std::to_string(rc) + ")";
        return false;
    }
    // Checked before NP_Initialize, so an incomplete table is refused while there is nothing to
    // shut down.
    if (!table.newp || !table.destroy || !table.setwindow || !table.newstream ||
        !table.destroystream || !table.writeready || !table.write) {
        error = "the plug-in's function table is incomplete";
        return false;
    }
    rc = init(browser);
    if (rc != NPERR_NO_ERROR) {
        error = "the plug-in did not initialise (error " + std::to_string(rc) + ")";
        return false;
    }
    initialized = true;
    return true;
}

void PluginLibrary::unload() {
    // The shutdown function lies inside the library, so it has to run before dlclose, and only a
    // successful NP_Initialize is matched by a shutdown. The table is cleared because its pointers
    // would dangle once the library is gone.
    if (initialized && shutdownEntry) shutdownEntry();
    initialized = false;
    shutdownEntry = nullptr;
    table = NPPluginFuncs{};
    if (handle) dlclose(handle);
    handle = nullptr;
}
