// ActionMachine: the movie's script machine. It runs the action lists the reader read, over their
// bytes, against the movie's timelines, and keeps the values and objects scripts make until the
// movie goes. Program hands it the lists it plays; the engine interface gives it the host's trace
// and message callbacks.
#ifndef SWF_AVM_H
#define SWF_AVM_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "action.h"

class MovieBudget;
class Program;
class SoundOutput;

// The bytes of one action list: the actions up to and including its end byte.
struct ActionBytes {
    const unsigned char *bytes = nullptr;
    uint32_t length = 0;
};

// The clip actions of a placement: the events they answer (ClipEventBit) and their bytes.
struct ClipEventList {
    uint32_t events = 0;
    ActionBytes actions;
};

// How a text field reads and writes the variable it shows. The field asks for its variable's
// text each frame (variableText) and a script's assignment to that variable is seen at the next
// ask; a field the user edits writes it back (setVariableText). The path is as the field names
// it: "score", "/clip:score" or "clip.score", from the timeline the field is placed on.
class ScriptVariables {
  public:
    virtual ~ScriptVariables() = default;
    // False when the variable does not exist (the field then keeps its own text).
    virtual bool variableText(Program &timeline, const char *path, std::string &text) = 0;
    virtual void setVariableText(Program &timeline, const char *path, const char *text) = 0;
};

class ActionMachine : public ScriptVariables {
  public:
    using TraceHandler = void (*)(const char *text, void *userData);
    using MessageHandler = void (*)(int32_t level, const char *text, void *userData);
    using QualityToggle = void (*)(void *userData);

    // Version is the movie's format version, which decides conversions and which actions act.
    ActionMachine(int32_t version, MovieBudget &budget);
    ~ActionMachine() override;
    ActionMachine(const ActionMachine &) = delete;
    ActionMachine &operator=(const ActionMachine &) = delete;

    void setTraceHandler(TraceHandler handler, void *userData);
    // Where the machine reports a limit a script reached (once per limit) and other faults.
    void setMessageHandler(MessageHandler handler, void *userData);
    void setQualityToggle(QualityToggle toggle, void *userData);
    // The main timeline: _root and _level0.
    void setRoot(Program *root);
    // The host's pointer in stage twips, for _xmouse, _ymouse and hit tests.
    void setMouse(int32_t x, int32_t y, bool down);
    // A key went down (down true) or up; code is the Key object's code, character the typed one.
    void keyEvent(int32_t code, int32_t character, bool down);

    // The reader: the list whose first record is head has these bytes.
    void addList(const ActionRecord *head, ActionBytes bytes);
    // The bytes of the list headed by record, or null when record heads none.
    const ActionBytes *findList(const ActionRecord *record) const;
    // An initialising list of the sprite of that id (DoInitAction), run before the first frame
    // that follows it.
    void addInitList(int32_t spriteId, ActionBytes bytes);
    // Runs the initialising lists of the sprite, the first time only.
    void runInit(int32_t spriteId, SoundOutput *mixer);
    // A name the movie exports a character under (ExportAssets), for attachMovie.
    void exportName(const char *name, int32_t characterId);

    // Runs the list on timeline; the status bits (program.h) the timeline's own jumps and
    // redraws ask for, as its record loop would give them.
    uint32_t run(Program &timeline, const ActionBytes &list, SoundOutput *mixer);
    // Once per tick, before the timelines play: interval timers that are due.
    void beginTick(uint32_t nowMs, SoundOutput *mixer);
    // A clip a script made (duplicate, attach, createEmpty) came on stage.
    void clipMade();
    // A timeline leaves the stage or goes: every reference to it reads as gone.
    void forget(Program *timeline);
    // A clip event for every clip on the stage (the pointer's and the keys').
    void broadcast(uint32_t eventBit);
    // Clip events of a timeline that a placement made (load, enterFrame, ...), by event bit.
    void clipEvent(Program &timeline, uint32_t eventBit, SoundOutput *mixer);

    // ScriptVariables.
    bool variableText(Program &timeline, const char *path, std::string &text) override;
    void setVariableText(Program &timeline, const char *path, const char *text) override;

    // Figures, for tests and tools.
    size_t objectCount() const;
    int64_t stringBytes() const;
    // How many times a limit stopped a script.
    int32_t stoppedScripts() const;

    struct State;

  private:
    State &ready();

    std::unique_ptr<State> state;
};

// Clip event bits of PlaceObject2's clip actions.
enum ClipEventBit : uint32_t {
    ClipEventLoad = 0x01,
    ClipEventEnterFrame = 0x02,
    ClipEventUnload = 0x04,
    ClipEventMouseMove = 0x08,
    ClipEventMouseDown = 0x10,
    ClipEventMouseUp = 0x20,
    ClipEventKeyDown = 0x40,
    ClipEventKeyUp = 0x80,
    ClipEventData = 0x100,
};

#endif
