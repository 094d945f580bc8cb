// Program: one timeline (the main movie's or a sprite's) with its frames, controls, display list
// and playback state; Frame and Control are the records it is built of.
#ifndef SWF_PROGRAM_H
#define SWF_PROGRAM_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "action.h"
#include "avm.h"
#include "character.h"
#include "matrix.h"

class ActionMachine;
class DisplayList;
class GraphicSurface;
class MovieBudget;
class Sound;
struct SoundInfo;
class SoundOutput;
class SoundStream;

enum ControlKind : uint8_t {
    CtlPlace = 0,
    CtlPlace2 = 1,
    CtlRemove = 2,
    CtlRemoveAtDepth = 3,
    CtlActions = 4,
    CtlSoundStart = 5,
    CtlSoundStopAll = 6,
    CtlBackground = 7,
};

// Control flag of a CtlActions control read from DoInitAction: its list initialises the sprite
// whose id is in depth, once, before the frame's other actions.
constexpr uint8_t kActionsInitialise = 0x01;

// runActions status bits.
enum : uint32_t {
    STATUS_REFRESH = 0x01,
    STATUS_REBUILD = 0x02,
    STATUS_REDRAW = 0x04,
};

struct Control {
    uint8_t kind = CtlPlace;
    Character *character = nullptr;  // borrowed from the dictionary
    int32_t depth = 0;
    uint8_t flags = 0;
    Matrix matrix;
    Cxform cxform;
    int32_t ratio = 0;
    int32_t clipDepth = 0;
    const char *name = nullptr;  // points into the movie buffer
    Color color;
    ActionList actions;
    const SoundInfo *soundInfo = nullptr;   // of a sound start; kept by the Sound
    std::vector<ClipEventList> clipEvents;  // PlaceObject2's clip actions
};

// What a timeline shown as a movie clip knows of its place: the parent timeline, its instance
// name and depth there, and what scripts set of its placement.
struct ClipState {
    Program *parent = nullptr;
    std::string name;
    int32_t depth = 0;
    Character *character = nullptr;  // the sprite it shows; null for the main timeline
    // Once a script sets a property of the placement, the matrix is the script's and the
    // timeline's moves of that depth no longer move it.
    bool scripted = false;
    Matrix matrix;
    bool hasCxform = false;
    Cxform cxform;
    bool visible = true;
    bool firstFramePending = false;  // made, its first frame's actions not yet run
    bool dynamic = false;            // made by a script (duplicate, attach, createEmpty)
    const std::vector<ClipEventList> *events = nullptr;  // the placing control's
};

struct Frame {
    const char *label = "";
    std::vector<std::unique_ptr<Control>> controls;  // file order
};

// Option bits of a timeline; the engine interface's OPT_ bits have the same values.
enum ProgramOption : uint32_t {
    ProgramLoop = 0x01,  // OPT_LOOP: after the last frame play from the first again
};

// What applyFrame runs of a frame: a replay rebuilds the stage from the placements and removals
// alone; playing the frame also runs its actions, starts and stops its sounds, sets the
// background on the device and gives back what leaves the stage.
enum FrameApply : int32_t {
    ApplyPlacements = 0,
    ApplyWithActions = 1,
};

class Program {
  public:
    // The host's URL callback: the engine interface's UrlHandler, which is the same type.
    using UrlHandler = int32_t (*)(const char *url, const char *target, void *userData);

    // The budget is the movie's, which outlives its timelines.
    Program(int32_t frameCount, MovieBudget &budget);
    // An instance of a sprite's timeline: the frames are the definition's (which outlives it),
    // the playback state its own.
    Program(const Program *definition, Program *parent);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Filling, by the reader.
    void appendControl(std::unique_ptr<Control> control);
    void setFrameLabel(const char *label);
    void setFrame(int32_t n);
    void rewind();
    int32_t findLabel(const char *label) const;
    void setUrlHandler(UrlHandler handler, void *data);
    void setOptions(uint32_t bits) { options = bits; }
    // The timeline's soundtrack, made by its first stream head; null without one.
    void setStream(std::unique_ptr<SoundStream> s);
    SoundStream *getStream() const { return stream.get(); }

    // Playback.
    void pause();
    void play();
    void step();
    void advance();
    // One tick; without draw the frame plays (controls, actions, sounds) but the stage is not
    // drawn, and stays marked for the next tick that draws.
    int32_t tick(GraphicSurface *device, SoundOutput *mixer, bool draw = true);
    int32_t tickNested(GraphicSurface *device, SoundOutput *mixer, Matrix *parent,
                       const Cxform *tint = nullptr);
    // Draws the stage as it stands and shows it, the sprites held on their frames; 0 without a
    // device.
    int32_t redraw(GraphicSurface *device);
    int32_t processEvent(GraphicSurface *device, SoundOutput *mixer, MovieEvent *event);
    uint32_t runActions(ActionRecord *first, SoundOutput *mixer);
    int32_t applyFrame(GraphicSurface *device, SoundOutput *mixer, int32_t index,
                       FrameApply withActions);
    void replayTo(int32_t n);

    // --- Scripts ---
    void setMachine(ActionMachine *m) { machine = m; }
    ActionMachine *getMachine() const { return machine; }
    ClipState &clipState() { return clip; }
    // A new instance name, also where the parent looks it up.
    void setClipName(const std::string &name);
    const ClipState &clipState() const { return clip; }
    // One timeline action (next, previous, play, stop, goto, label, sounds, URL) on this
    // timeline; the status bits it asks for.
    uint32_t control(const ActionRecord &action, SoundOutput *mixer);
    // What a jump made by another timeline's script asks of this one: the stage rebuilt, and a
    // paused target's actions run.
    void settle(uint32_t status, SoundOutput *mixer);
    bool hasLabel(const char *label) const;
    void requestUrl(const char *url, const char *target);
    // The bytes of the action lists of a frame, in file order.
    void frameActionLists(int32_t index, std::vector<ActionBytes> &out) const;
    // The clip actions of this timeline's placement that answer the event.
    void clipEventLists(uint32_t eventBit, std::vector<ActionBytes> &out) const;
    // The placement matrix in the parent (the script's, or the placing control's).
    Matrix placementMatrix() const;
    // From this timeline's space to the stage's.
    Matrix stageMatrix() const;
    // The box of what the timeline shows, through matrix; false when it shows nothing.
    bool boundsIn(const Matrix &matrix, Rect &box) const;
    // Clips scripts make on this timeline, at a depth (replacing what is there).
    Program *placeScriptClip(Character *sprite, int32_t depth, const char *name,
                             const Matrix &matrix);
    Program *placeEmptyClip(int32_t depth, const char *name);
    void removeScriptClip(int32_t depth);
    void swapDepths(int32_t a, int32_t b);
    Character *findCharacter(int32_t id) const;
    void setDictionary(Character *(*lookup)(int32_t id, void *data), void *data) {
        dictionaryLookup = lookup;
        dictionaryData = data;
    }
    void setMovieBytes(int64_t bytes) { fileBytes = bytes; }
    int64_t movieBytes() const { return root()->fileBytes; }
    // The main timeline this one is shown in.
    const Program *root() const;
    Program *root();
    // A clip that left the stage: kept until the next tick of the main timeline, so that a
    // script still running on it finishes on a live object.
    void retire(std::shared_ptr<Program> clip);
    // A new instance of the sprite for this timeline's display list.
    std::shared_ptr<Program> makeClip(Character *sprite);

    // Accessors.
    DisplayList *getDisplayList() const { return displayList.get(); }
    MovieBudget &getBudget() const { return budget; }
    int32_t getCurrentFrame() const { return currentFrame; }
    int32_t getNextFrame() const { return nextFrame; }
    int32_t getFrameCount() const { return frameCount; }
    int32_t isPlaying() const { return playing; }
    uint32_t getOptions() const { return options; }
    // Not null for every frame inside 0..frameCount-1: frames without controls or a label all
    // read as one shared empty frame.
    const Frame *getFrame(int32_t index) const;
    // Frames that hold a control or a label: the only frames that take storage of their own.
    int32_t getFilledFrameCount() const {
        return static_cast<int32_t>((definition ? definition->filled : filled).size());
    }
    // Frames named by more ShowFrame tags than the header counts; their controls were dropped.
    int32_t getExtraFrames() const { return extraFrames; }
    // Controls read while the frame being filled lay outside the timeline.
    int32_t getDroppedControls() const { return droppedControls; }
    int32_t isDirty() const { return dirty; }
    // The view changed (zoom, pan): the next tick draws the stage, and with it the hit map, again.
    void markDirty() { dirty = 1; }

  private:
    // The playing half of a tick, the main timeline's (nested false) or a sprite's: one frame on,
    // the stage cleared when that is the first frame, the frame applied with its actions, and the
    // pause at the end. Whether the stage changed.
    int32_t playNextFrame(GraphicSurface *device, SoundOutput *mixer, bool nested);
    bool validFrame(int32_t index) const;
    // The nearest frame inside 0..frameCount-1 (0 when there are no frames).
    int32_t clampFrame(int32_t index) const;
    // A character leaving the stage while playing gives back its hit slot and its state.
    void releaseCharacter(GraphicSurface *device, Character *character);
    // The stored frame of that index, or null when the frame holds nothing.
    const Frame *filledFrame(int32_t index) const;
    // The stored frame being filled (currentFrame, which must be valid), made when it is new.
    Frame &frameToFill();

    // A frame that holds something, with its index on the timeline.
    struct FilledFrame {
        int32_t index = 0;
        Frame frame;
    };

    MovieBudget &budget;
    const Program *definition = nullptr;  // an instance's sprite timeline
    bool countedClip = false;             // held against the budget's clips
    ActionMachine *machine = nullptr;
    ClipState clip;
    std::vector<std::shared_ptr<Program>> retired;
    Character *(*dictionaryLookup)(int32_t id, void *data) = nullptr;
    void *dictionaryData = nullptr;
    int64_t fileBytes = 0;
    std::unique_ptr<DisplayList> displayList;
    // A timeline may declare many more frames than its file fills (trailing frames often have no
    // ShowFrame of their own), so only the frames that hold something are stored, in frame order.
    std::vector<FilledFrame> filled;
    // The first frame of each label, made at the first search after the labels last changed: a
    // timeline may hold tens of thousands of labels, and an action list as many jumps to them.
    mutable std::unordered_map<std::string_view, int32_t> labelIndex;
    mutable bool labelIndexStale = true;
    int32_t frameCount;
    int32_t currentFrame = 0;
    int32_t nextFrame = 0;
    int32_t dirty = 1;
    int32_t nestedActive = 0;
    uint8_t playing = 1;
    UrlHandler urlHandler = nullptr;
    void *urlHandlerData = nullptr;
    uint32_t options = 0;
    std::unique_ptr<SoundStream> stream;
    int32_t extraFrames = 0;
    int32_t droppedControls = 0;
};

#endif
