// The event scripts of swfinfo and swfrender: the input is the script's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "eventscript.h"
#include "flash.h"

// A rejected script must come with an error text, and an accepted one is walked event by event to
// check its tick and message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    EventScript script;
    std::string error;
    bool ok = script.parse(text, "fuzz.events", &error);
    if (!ok && error.empty()) __builtin_trap();
    if (!ok) return 0;
    int32_t last = 0;
    for (const ScriptedEvent &e : script.getEvents()) {
        if (e.tick < 1) __builtin_trap();
        if (e.message != HOST_MOUSEMOVE && e.message != HOST_BUTTON1DOWN &&
            e.message != HOST_BUTTON1UP)
            __builtin_trap();
        // Asks once per new highest tick: ticks 1, 1, 3 give queries for 1 and 3. Starting from 0
        // makes the first event query too.
        if (e.tick > last) {
            last = e.tick;
            script.eventsAfterTick(e.tick);
        }
        EventScript::messageName(e.message);
    }
    return 0;
}
