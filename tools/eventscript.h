// EventScript: a script of pointer events for headless playback, one event a line:
//   TICK move X Y | TICK down X Y | TICK up X Y
// X, Y are window pixels from the top-left corner; TICK counts timer ticks from 1; lines whose
// first non-blank character is '#' and blank lines are ignored.
#ifndef SWF_TOOLS_EVENTSCRIPT_H
#define SWF_TOOLS_EVENTSCRIPT_H

#include <cstdint>
#include <string>
#include <vector>

struct ScriptedEvent {
    int32_t tick = 0;     // delivered right after this timer tick
    int32_t message = 0;  // HOST_MOUSEMOVE, HOST_BUTTON1DOWN or HOST_BUTTON1UP
    int32_t x = 0;
    int32_t y = 0;
    int line = 0;  // where it was written
};

class EventScript {
  public:
    // Both return false with a one-line reason naming the file and line on a malformed line.
    bool load(const std::string &path, std::string *error);
    bool parse(const std::string &text, const std::string &name, std::string *error);

    const std::vector<ScriptedEvent> &getEvents() const { return events; }
    // The events of one tick, in file order.
    std::vector<ScriptedEvent> eventsAfterTick(int32_t tick) const;

    static const char *messageName(int32_t message);

  private:
    std::vector<ScriptedEvent> events;
};

#endif
