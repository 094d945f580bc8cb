/*
 * Turns script text into a list of pointer events and hands them out by timer tick. load reads the
 * file whole and passes its text to parse, which checks each line and fills the list that
 * eventsAfterTick searches. A malformed line empties the list, so a script is taken whole or not
 * at all.
 */
#include "eventscript.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "flash.h"

namespace {

// A whole decimal integer within [lo, hi], nothing else.
bool parseInt(const std::string &word, long lo, long hi, int32_t &out) {
    // A missing word arrives empty, and strtol would read it as 0: without this test "5 move 10"
    // would pass with y = 0.
    if (word.empty()) return false;
    // strtol reports overflow through errno but never clears it, so an old error would reject a
    // good number.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

const char *EventScript::messageName(int32_t message) {
    switch (message) {
        case HOST_MOUSEMOVE:
            return "move";
        case HOST_BUTTON1DOWN:
            return "down";
        case HOST_BUTTON1UP:
            return "up";
        case HOST_PAINT:
            return "paint";
        default:
            return "unknown";
    }
}

bool EventScript::load(const std::string &path, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot read the event script: " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path, error);
}

bool EventScript::parse(const std::string &text, const std::string &name, std::string *error) {
    events.clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // A CRLF file leaves the carriage return here; if kept, it would make a blank line count
        // as malformed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream words(line);
        std::string tick, kind, x, y, extra;
        words >> tick >> kind >> x >> y;
        // A fifth word, as in "3 up 10 20 30", makes the line malformed.
        bool extraWords = static_cast<bool>(words >> extra);
        ScriptedEvent e;
        e.line = number;
        if (kind == "move") {
            e.message = HOST_MOUSEMOVE;
        } else if (kind == "down") {
            e.message = HOST_BUTTON1DOWN;
        } else if (kind == "up") {
            e.message = HOST_BUTTON1UP;
        }
        // Coordinates are bounded well inside 32 bits so that no later sum can overflow.
        if (extraWords || e.message == 0 || !parseInt(tick, 1, 100000000, e.tick) ||
            !parseInt(x, -1000000, 1000000, e.x) || !parseInt(y, -1000000, 1000000, e.y)) {
            if (error) {
                *error = name + ":" + std::to_string(number) +
                         ": expected \"TICK move|down|up X Y\", got \"" + line + "\"";
            }
            events.clear();
            return false;
        }
        events.push_back(e);
    }
    return true;
}

// Scans the whole list and removes nothing, so lines need not be sorted by tick and a tick can be
// asked for again.
std::vector<ScriptedEvent> EventScript::eventsAfterTick(int32_t tick) const {
    std::vector<ScriptedEvent> out;
    for (const ScriptedEvent &e : events) {
        if (e.tick == tick) out.push_back(e);
    }
    return out;
}
