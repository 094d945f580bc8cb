// PluginLibrary: the plug-in library as a browser holds it: loaded with dlopen, asked which
// content it plays (its resources, or the MIME description of plug-ins of its kind), given the
// browser's function table, and unloaded again.
#ifndef SWF_TOOLS_SWFPLAY_PLUGINLIBRARY_H
#define SWF_TOOLS_SWFPLAY_PLUGINLIBRARY_H

#include <string>

#include "npapi.h"
#include "pagereader.h"

class PluginLibrary {
  public:
    PluginLibrary() = default;
    // Shuts the library down (when initialised) and unloads it.
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    // Loads the library and reads its content type. False with a one-line reason.
    bool load(const std::string &path, std::string &error);
    // Fetches the plug-in's table and hands over the browser's; false with a reason.
    bool initialize(NPNetscapeFuncs *browser, std::string &error);
    // NP_Shutdown (once), then dlclose.
    void unload();

    const MovieType &getType() const { return type; }
    const NPPluginFuncs &functions() const { return table; }

    // Reads "type:extension:description[;...]" into the first type and its first extension.
    static bool parseMimeDescription(const char *text, MovieType &out);

  private:
    bool readResources();
    void *handle = nullptr;
    bool initialized = false;
    NP_ShutdownFunc shutdownEntry = nullptr;
    NPPluginFuncs table{};
    MovieType type;
};

#endif
