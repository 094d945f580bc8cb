// The timeline: frames filled by the reader, and their playback onto the display list.
//
// Frame numbers coming from a file or from actions are kept inside 0..frameCount-1:
// - controls the reader meets after ShowFrame tags beyond the header's frame count are dropped
//   and counted (getDroppedControls); their frames do not exist;
// - jumps to a frame at or beyond frameCount go to the last frame, ActionPreviousFrame on frame 0
//   stays on frame 0;
// - a timeline with no frames plays nothing and pauses after its first tick.
//
// Only frames that hold a control or a label are stored, so a timeline costs memory in proportion
// to what its file holds, not to the frame count it declares.
#include "program.h"

#include <algorithm>

#include "displaylist.h"
#include "graphic.h"
#include "moviebudget.h"
#include "sound.h"
#include "soundstream.h"
#include "sprite.h"

namespace {

// What every frame without controls or a label reads as.
const Frame kEmptyFrame;

// One tick or one event: a frame of the movie's budget, which the device's drawing spends until
// it ends.
class BudgetFrame {
  public:
    BudgetFrame(MovieBudget &budget, GraphicSurface *device)
        : frame(budget), device(device), previous(device ? device->useBudget(&budget) : nullptr) {}
    ~BudgetFrame() {
        if (device) device->useBudget(previous);
    }
    BudgetFrame(const BudgetFrame &) = delete;
    BudgetFrame &operator=(const BudgetFrame &) = delete;

  private:
    MovieBudget::Frame frame;
    GraphicSurface *device;
    MovieBudget *previous;
};

// The sound output of the tick or event being run, for the sprites it plays, which the display
// list reaches without one.
thread_local SoundOutput *runMixer = nullptr;

class MixerScope {
  public:
    explicit MixerScope(SoundOutput *mixer) : saved(runMixer) {
        if (mixer) runMixer = mixer;
    }
    ~MixerScope() { runMixer = saved; }
    MixerScope(const MixerScope &) = delete;
    MixerScope &operator=(const MixerScope &) = delete;

  private:
    SoundOutput *saved;
};

}  // namespace

Program::Program(int32_t count, MovieBudget &movieBudget)
    : budget(movieBudget),
      displayList(std::make_unique<DisplayList>(this)),
      frameCount(count > 0 ? count : 0) {}

Program::Program(const Program *def, Program *parent)
    : budget(def->budget),
      definition(def->definition ? def->definition : def),
      countedClip(true),
      machine(parent ? parent->machine : def->machine),
      displayList(std::make_unique<DisplayList>(this)),
      frameCount(def->frameCount) {
    // Each instance plays the definition's soundtrack on a voice of its own.
    if (definition->stream) stream = definition->stream->instance();
    clip.parent = parent;
    if (parent) {
        dictionaryLookup = parent->dictionaryLookup;
        dictionaryData = parent->dictionaryData;
    }
}

Program::~Program() {
    // The display list goes first: the clips on it point back here.
    displayList.reset();
    retired.clear();
    if (machine) machine->forget(this);
    if (countedClip) budget.releaseClip();
}

bool Program::validFrame(int32_t index) const {
    return index >= 0 && index < frameCount;
}

int32_t Program::clampFrame(int32_t index) const {
    if (index < 0 || frameCount == 0) return 0;
    return index >= frameCount ? frameCount - 1 : index;
}

const Frame *Program::filledFrame(int32_t index) const {
    const std::vector<FilledFrame> &frames = definition ? definition->filled : filled;
    auto it = std::lower_bound(frames.begin(), frames.end(), index,
                               [](const FilledFrame &f, int32_t i) { return f.index < i; });
    return it != frames.end() && it->index == index ? &it->frame : nullptr;
}

namespace {

// What the heap holds for a record beyond its own size: the block's header and the slot of the
// vector that holds it, room for a second slot included (vectors grow by doubling).
constexpr int64_t kHeapBlockBytes = 16;
constexpr int64_t kControlBytes = sizeof(Control) + kHeapBlockBytes + 2 * sizeof(void *);
// A placement may put a character on the stage when it plays: the display list's entry for its
// depth, as a node of the list's map and a slot of its ascending copy.
constexpr int64_t kStageEntryBytes = 128;

}  // namespace

Frame &Program::frameToFill() {
    // The reader fills frames in order, so the frame is the last one stored or a new last one.
    if (filled.empty() || filled.back().index < currentFrame) {
        budget.chargeMemory(2 * static_cast<int64_t>(sizeof(FilledFrame)));
        filled.push_back(FilledFrame{currentFrame, Frame{}});
        return filled.back().frame;
    }
    auto it = std::lower_bound(filled.begin(), filled.end(), currentFrame,
                               [](const FilledFrame &f, int32_t i) { return f.index < i; });
    if (it->index != currentFrame) {
        budget.chargeMemory(2 * static_cast<int64_t>(sizeof(FilledFrame)));
        it = filled.insert(it, FilledFrame{currentFrame, Frame{}});
    }
    return it->frame;
}

void Program::appendControl(std::unique_ptr<Control> control) {
    if (!control) return;
    if (!validFrame(currentFrame)) {
        ++droppedControls;
        return;
    }
    const bool places = control->kind == CtlPlace || control->kind == CtlPlace2;
    budget.chargeMemory(kControlBytes + (places ? kStageEntryBytes : 0));
    frameToFill().controls.push_back(std::move(control));
}

void Program::setFrameLabel(const char *label) {
    if (!validFrame(currentFrame)) return;
    const char *text = label ? label : "";
    // An empty label on a frame that holds nothing is what the frame reads as already.
    if (*text == '\0' && !filledFrame(currentFrame)) return;
    frameToFill().label = text;
    labelIndexStale = true;
}

void Program::setFrame(int32_t n) {
    currentFrame = nextFrame = n;
    dirty = 1;
    // The last ShowFrame of a well-formed file names frame frameCount, which gets no controls.
    if (n > frameCount && n - frameCount > extraFrames) extraFrames = n - frameCount;
}

void Program::rewind() {
    currentFrame = nextFrame = 0;
    if (stream) stream->stop();
}

void Program::setStream(std::unique_ptr<SoundStream> s) {
    stream = std::move(s);
}

int32_t Program::findLabel(const char *label) const {
    if (definition) return definition->findLabel(label);
    if (!label) return 0;
    if (*label == '\0') {
        // Every frame without a label of its own reads as labelled "": the first such frame is
        // the first one missing from the stored frames or stored with an empty label.
        int32_t expected = 0;
        for (const FilledFrame &f : filled) {
            if (f.index != expected || *f.frame.label == '\0') break;
            expected = f.index + 1;
        }
        return expected < frameCount ? expected : 0;
    }
    if (labelIndexStale) {
        labelIndex.clear();
        for (const FilledFrame &f : filled) labelIndex.try_emplace(f.frame.label, f.index);
        labelIndexStale = false;
    }
    auto it = labelIndex.find(label);
    return it == labelIndex.end() ? 0 : it->second;
}

void Program::setUrlHandler(UrlHandler h, void *d) {
    urlHandler = h;
    urlHandlerData = d;
}

void Program::pause() {
    if (stream) stream->stop();
    playing = 0;
    nextFrame = currentFrame;
}

void Program::play() {
    playing = 1;
}

void Program::step() {
    if (!playing) advance();
}

void Program::advance() {
    currentFrame = nextFrame;
    nextFrame = currentFrame + 1;
    // Past the last frame (also a counter that a damaged state left out of range) wraps to 0.
    if (currentFrame >= frameCount || currentFrame < 0) {
        currentFrame = 0;
        nextFrame = 1;
    }
}

int32_t Program::playNextFrame(GraphicSurface *device, SoundOutput *mixer, bool nested) {
    advance();
    bool rebuilt = false;
    if (currentFrame == 0) {
        // A sprite's characters share the hit map of the movie; only the main timeline's return
        // to the first frame starts it afresh.
        if (!nested && device) device->resetHitMap();
        displayList->clearEntries();
        rebuilt = true;
    }
    const int32_t changed = applyFrame(device, mixer, currentFrame, ApplyWithActions);
    if (stream) stream->frameShown(mixer, currentFrame);
    if (rebuilt) displayList->endRebuild();
    // The main timeline stops at its last frame unless it loops; a sprite always loops, and only
    // a sprite of one frame stops.
    if (nested ? frameCount <= 1 : nextFrame >= frameCount && !(options & ProgramLoop)) pause();
    return changed;
}

int32_t Program::tick(GraphicSurface *device, SoundOutput *mixer, bool draw) {
    BudgetFrame frame(budget, device);
    MixerScope sound(mixer);
    retired.clear();
    int32_t soundBusy = mixer ? mixer->updateSounds() : 0;
    if (playing) dirty |= playNextFrame(device, mixer, false);
    if (stream && !playing) stream->stop();
    // Without a device nothing is drawn; the stage stays dirty for the first tick that has one.
    if (draw && device && (nestedActive || dirty)) {
        device->fillBackground();
        nestedActive = displayList->render(device, nullptr);
        dirty = 0;
        device->flush();
    } else if (!device) {
        // Headless, the clips still play (and run their scripts) as if drawn.
        nestedActive = displayList->playClips(budget);
    }
    return nestedActive || playing || soundBusy ? 1 : 0;
}

int32_t Program::redraw(GraphicSurface *device) {
    if (!device) return 0;
    BudgetFrame frame(budget, device);
    // Sprites advance only while the frame has controls left: with none, each stays on its frame.
    budget.spendControls(budget.getLimits().controlsPerFrame);
    device->fillBackground();
    nestedActive = displayList->render(device, nullptr);
    dirty = 0;
    device->flush();
    return 1;
}

int32_t Program::tickNested(GraphicSurface *device, SoundOutput *mixer, Matrix *parent,
                            const Cxform *tint) {
    if (!mixer) mixer = runMixer;
    // Past the tick's budget of controls the sprite stays on its frame, as if paused for a tick.
    if (machine && definition) machine->clipEvent(*this, ClipEventEnterFrame, mixer);
    if (clip.firstFramePending) {
        // The first frame, shown since the clip was made: its actions run now, whether or not
        // a script stopped the clip meanwhile.
        clip.firstFramePending = false;
        applyFrame(device, mixer, currentFrame, ApplyWithActions);
        if (stream) stream->frameShown(mixer, currentFrame);
        if (playing && nextFrame == currentFrame) {
            nextFrame = currentFrame + 1;
            if (frameCount <= 1) pause();
        }
    } else if (playing && budget.controlsLeft()) {
        playNextFrame(device, mixer, true);
    }
    if (stream && !playing) stream->stop();
    nestedActive =
        device ? displayList->render(device, parent, tint) : displayList->playClips(budget);
    return nestedActive || playing ? 1 : 0;
}

int32_t Program::processEvent(GraphicSurface *device, SoundOutput *mixer, MovieEvent *event) {
    if (!event || event->kind == EventNone) return 0;
    if (event->kind == EventRefresh) {
        if (device) device->flush();
        return 0;
    }
    BudgetFrame frame(budget, device);
    MixerScope sound(mixer);
    uint32_t status = 0;
    std::vector<ActionRecord *> more;
    if (ActionRecord *list = displayList->deliverEvent(device, event, budget, &more))
        status = runActions(list, mixer);
    for (ActionRecord *list : more) status |= runActions(list, mixer);
    if (status & STATUS_REDRAW) {
        status |= STATUS_REFRESH;
        dirty = 1;
    }
    if (status & STATUS_REBUILD) {
        if (device) device->resetHitMap();
        replayTo(nextFrame);
        if (!playing) applyFrame(device, mixer, nextFrame, ApplyWithActions);
        dirty = 1;
    }
    if (stream && !playing) stream->stop();
    return status ? tick(device, mixer) : 0;
}

uint32_t Program::runActions(ActionRecord *first, SoundOutput *mixer) {
    // A sprite's lists (its buttons') run with the sound output of the event that reached it.
    if (!mixer) mixer = runMixer;
    uint32_t status = 0;
    int64_t run = 0;
    for (ActionRecord *a = first; a; a = a->next) {
        // A list read from the file runs on the script machine from its first record on.
        if (machine) {
            if (const ActionBytes *bytes = machine->findList(a)) {
                status |= machine->run(*this, *bytes, mixer);
                break;
            }
        }
        ++run;
        status |= control(*a, mixer);
    }
    budget.spendControls(run);
    return status;
}

uint32_t Program::control(const ActionRecord &action, SoundOutput *mixer) {
    const ActionRecord *a = &action;
    uint32_t status = 0;
    switch (a->code) {
        case ActionRedraw:
            status |= STATUS_REDRAW;
            break;
        case ActionStartSound:
            if (mixer && a->sound()) mixer->startSound(a->sound(), a->soundInfo());
            status |= STATUS_REFRESH;
            break;
        case ActionNextFrame:
            // frameCount is allowed here: the next advance wraps it to frame 0.
            nextFrame = currentFrame < frameCount ? currentFrame + 1 : frameCount;
            status |= STATUS_REFRESH;
            break;
        case ActionPreviousFrame:
            nextFrame = clampFrame(currentFrame - 1);
            status |= STATUS_REFRESH | STATUS_REBUILD;
            break;
        case ActionPlay:
            playing = 1;
            if (currentFrame == nextFrame) advance();
            status |= STATUS_REFRESH;
            break;
        case ActionStop:
            playing = 0;
            nextFrame = currentFrame;
            break;
        case ActionStopSounds:
            if (mixer) mixer->stopSounds();
            break;
        case ActionGotoFrame:
            nextFrame = clampFrame(a->frame);
            status |= STATUS_REFRESH | STATUS_REBUILD;
            break;
        case ActionGetURL:
            requestUrl(a->url() ? a->url() : "", a->target() ? a->target() : "");
            break;
        case ActionGoToLabel:
            nextFrame = findLabel(a->label());
            status |= STATUS_REFRESH | STATUS_REBUILD;
            break;
        default:
            break;  // ToggleQuality, WaitForFrame and SetTarget act on the script machine
    }
    return status;
}

void Program::settle(uint32_t status, SoundOutput *mixer) {
    if (status & (STATUS_REDRAW | STATUS_REFRESH)) dirty = 1;
    if (!(status & STATUS_REBUILD)) return;
    clip.firstFramePending = false;
    replayTo(nextFrame);
    dirty = 1;
    if (!playing && budget.controlsLeft() && budget.enterJump()) {
        // The frame jumped to is the one shown now: its actions run, and the next advance
        // stays there.
        currentFrame = nextFrame;
        applyFrame(nullptr, mixer, nextFrame, ApplyWithActions);
        budget.leaveJump();
    }
    if (Program *r = root()) r->dirty = 1;
}

bool Program::hasLabel(const char *label) const {
    if (!label || !*label) return false;
    const std::vector<FilledFrame> &frames = definition ? definition->filled : filled;
    std::string_view wanted(label);
    for (const FilledFrame &f : frames) {
        std::string_view have(f.frame.label);
        if (have.size() != wanted.size()) continue;
        bool same = true;
        for (size_t i = 0; i < have.size() && same; ++i)
            same = (have[i] | 0x20) == (wanted[i] | 0x20) || have[i] == wanted[i];
        if (same) return true;
    }
    return false;
}

void Program::requestUrl(const char *url, const char *target) {
    // A timeline without a handler of its own asks through the main timeline's, the host's.
    Program *r = urlHandler ? this : root();
    if (r && r->urlHandler) r->urlHandler(url, target, r->urlHandlerData);
}

void Program::frameActionLists(int32_t index, std::vector<ActionBytes> &out) const {
    const Frame *frame = validFrame(index) ? filledFrame(index) : nullptr;
    if (!frame || !machine) return;
    for (const std::unique_ptr<Control> &c : frame->controls) {
        if (c->kind != CtlActions) continue;
        if (const ActionBytes *b = machine->findList(c->actions.head())) out.push_back(*b);
    }
}

void Program::clipEventLists(uint32_t eventBit, std::vector<ActionBytes> &out) const {
    if (!clip.events) return;
    for (const ClipEventList &e : *clip.events)
        if (e.events & eventBit) out.push_back(e.actions);
}

Matrix Program::placementMatrix() const {
    if (clip.scripted) return clip.matrix;
    if (!clip.parent) return Matrix{};
    const DisplayItem *item = clip.parent->displayList->itemAt(clip.depth);
    return item && item->matrix ? *item->matrix : Matrix{};
}

Matrix Program::stageMatrix() const {
    Matrix m = placementMatrix();
    int guard = 0;
    for (const Program *p = clip.parent; p && guard < 64; p = p->clip.parent, ++guard)
        m = p->placementMatrix() * m;
    return m;
}

namespace {

void addBox(Rect &box, bool &any, const Rect &r, const Matrix &m) {
    const int32_t xs[2] = {r.xmin, r.xmax}, ys[2] = {r.ymin, r.ymax};
    for (int32_t x : xs)
        for (int32_t y : ys) {
            const int32_t px = m.getX(x, y), py = m.getY(x, y);
            if (!any) {
                box = Rect{px, px, py, py};
                any = true;
                continue;
            }
            box.xmin = std::min(box.xmin, px);
            box.xmax = std::max(box.xmax, px);
            box.ymin = std::min(box.ymin, py);
            box.ymax = std::max(box.ymax, py);
        }
}

bool boundsOf(const Program &p, const Matrix &matrix, Rect &box, bool &any, int depth) {
    if (depth > 32) return any;
    for (const DisplayItem &item : p.getDisplayList()->getItems()) {
        if (!item.character) continue;
        Matrix m = matrix;
        if (item.clip) {
            m = m * item.clip->placementMatrix();
            boundsOf(*item.clip, m, box, any, depth + 1);
            continue;
        }
        if (item.matrix) m = m * *item.matrix;
        Rect r;
        if (item.character->coveredBox(r)) addBox(box, any, r, m);
    }
    return any;
}

}  // namespace

bool Program::boundsIn(const Matrix &matrix, Rect &box) const {
    bool any = false;
    box = Rect{};
    return boundsOf(*this, matrix, box, any, 0);
}

const Program *Program::root() const {
    const Program *p = this;
    int guard = 0;
    while (p->clip.parent && guard++ < 1024) p = p->clip.parent;
    return p;
}

Program *Program::root() {
    return const_cast<Program *>(static_cast<const Program *>(this)->root());
}

void Program::retire(std::shared_ptr<Program> gone) {
    if (!gone) return;
    if (machine) machine->clipEvent(*gone, ClipEventUnload, nullptr);
    root()->retired.push_back(std::move(gone));
}

std::shared_ptr<Program> Program::makeClip(Character *sprite) {
    Program *def = sprite ? sprite->timeline() : nullptr;
    if (!def) return nullptr;
    // Past the tick's controls a clip is not made (its first frame would apply more); the
    // stage tries again when it next shows the sprite.
    if (!budget.controlsLeft()) return nullptr;
    // A sprite that shows itself, directly or through others, is not shown again inside itself.
    int guard = 0;
    for (const Program *p = this; p && guard < 1024; p = p->clip.parent, ++guard)
        if (p == def || (p->clip.character == sprite)) return nullptr;
    if (!budget.takeClip()) return nullptr;
    auto made = std::make_shared<Program>(def, this);
    made->clip.character = sprite;
    made->rewind();
    // What its first frame places is there at once, for the scripts of the frame that placed
    // it; the first frame's actions run when it first plays.
    made->replayTo(0);
    made->clip.firstFramePending = true;
    return made;
}

void Program::setClipName(const std::string &name) {
    if (name == clip.name) return;
    if (clip.parent) {
        // The index is keyed by depth: a clip not yet on its parent's list is indexed when it
        // gets there.
        const DisplayItem *item = clip.parent->displayList->itemAt(clip.depth);
        if (item && item->clip.get() == this)
            clip.parent->displayList->renameClip(clip.depth, clip.name, name);
    }
    clip.name = name;
}

Program *Program::placeScriptClip(Character *sprite, int32_t depth, const char *name,
                                  const Matrix &matrix) {
    std::shared_ptr<Program> made = makeClip(sprite);
    if (!made) return nullptr;
    made->clip.name = name ? name : "";
    made->clip.depth = depth;
    made->clip.dynamic = true;
    made->clip.scripted = true;
    made->clip.matrix = matrix;
    made->clip.firstFramePending = true;
    Program *p = made.get();
    if (machine) machine->clipMade();
    displayList->placeClip(sprite, depth, std::move(made));
    dirty = 1;
    if (machine) machine->clipEvent(*p, ClipEventLoad, nullptr);
    return p;
}

Program *Program::placeEmptyClip(int32_t depth, const char *name) {
    // An empty clip is an instance of a timeline of one empty frame, its own.
    if (!budget.takeClip()) return nullptr;
    auto made = std::make_shared<Program>(1, budget);
    made->countedClip = true;
    made->clip.parent = this;
    made->machine = machine;
    made->dictionaryLookup = dictionaryLookup;
    made->dictionaryData = dictionaryData;
    made->clip.name = name ? name : "";
    made->clip.depth = depth;
    made->clip.dynamic = true;
    made->clip.scripted = true;
    Program *p = made.get();
    if (machine) machine->clipMade();
    displayList->placeClip(nullptr, depth, std::move(made));
    dirty = 1;
    return p;
}

void Program::removeScriptClip(int32_t depth) {
    displayList->removeObjectAtDepth(depth);
    dirty = 1;
}

void Program::swapDepths(int32_t a, int32_t b) {
    displayList->swapDepths(a, b);
    dirty = 1;
}

Character *Program::findCharacter(int32_t id) const {
    return dictionaryLookup ? dictionaryLookup(id, dictionaryData) : nullptr;
}

int32_t Program::applyFrame(GraphicSurface *device, SoundOutput *mixer, int32_t index,
                            FrameApply withActions) {
    const Frame *frame = validFrame(index) ? filledFrame(index) : nullptr;
    if (!frame) return 0;
    budget.spendControls(static_cast<int64_t>(frame->controls.size()));
    int32_t changed = 0;
    uint32_t status = 0;
    std::vector<Program *> loaded;
    for (const std::unique_ptr<Control> &cp : frame->controls) {
        Control *c = cp.get();
        switch (c->kind) {
            case CtlPlace:
            case CtlPlace2: {
                if (c->clipDepth != 0) {
                    // Clip layers are not shown; only the high-quality drawing applies them.
                    displayList->placeClipLayer(c->flags & 0x02 ? c->character : nullptr, c->depth,
                                                c->flags & 0x04 ? &c->matrix : nullptr,
                                                c->flags & 0x08 ? &c->cxform : nullptr,
                                                c->clipDepth);
                    if (device && device->isHighQuality()) changed = 1;
                    break;
                }
                Program *made = displayList->placeObject(
                    c->flags & 0x02 ? c->character : nullptr, c->depth,
                    c->flags & 0x04 ? &c->matrix : nullptr, c->flags & 0x08 ? &c->cxform : nullptr,
                    c->flags & 0x20 ? c->name : nullptr,
                    c->clipEvents.empty() ? nullptr : &c->clipEvents,
                    c->kind == CtlPlace2 && (c->flags & 0x10) ? c->ratio : -1);
                if (made && withActions) loaded.push_back(made);
                changed = 1;
                break;
            }
            case CtlRemove:
                if (!c->character) break;
                displayList->removeObject(c->character, c->depth);
                if (withActions) releaseCharacter(device, c->character);
                changed = 1;
                break;
            case CtlRemoveAtDepth: {
                Character *removed = displayList->removeObjectAtDepth(c->depth);
                if (removed && withActions) releaseCharacter(device, removed);
                changed = 1;
                break;
            }
            case CtlActions:
                if (c->flags & kActionsInitialise) {
                    if (withActions && machine) machine->runInit(c->depth, mixer);
                    break;
                }
                // Assigned, not merged: the last action list of the frame decides.
                if (withActions) status = runActions(c->actions.head(), mixer);
                break;
            case CtlSoundStart:
                if (withActions && mixer && c->character && c->character->getType() == CharSound)
                    mixer->startSound(static_cast<Sound *>(c->character), c->soundInfo);
                break;
            case CtlSoundStopAll:
                if (withActions && mixer) mixer->stopSounds();
                break;
            case CtlBackground:
                displayList->setBackground(&c->color);
                if (withActions && device) device->setBackgroundColor(c->color);
                break;
            default:
                break;
        }
    }
    if (machine)
        for (Program *made : loaded)
            if (displayList->holdsClip(made)) machine->clipEvent(*made, ClipEventLoad, mixer);
    if (status & STATUS_REBUILD) {
        replayTo(nextFrame);
        // A paused jump shows its target at once, actions included. A target whose actions jump
        // again would recurse without end, so the chain is cut at the jump-chain limit, or once
        // the tick has applied its budget of controls (each step replays the timeline): beyond
        // that the stage is still rebuilt, but the target's actions wait for the next tick that
        // plays the frame.
        if (!playing && budget.controlsLeft() && budget.enterJump()) {
            applyFrame(device, mixer, nextFrame, ApplyWithActions);
            budget.leaveJump();
        }
        changed = 1;
    }
    return changed;
}

void Program::releaseCharacter(GraphicSurface *device, Character *character) {
    if (device && character->isInteractive()) device->unregisterHitId(character->getId());
    character->reset();
}

void Program::replayTo(int32_t n) {
    displayList->clearEntries();
    int32_t last = clampFrame(n);
    // Frames that hold nothing change nothing; without actions no stored frame changes the
    // stored frames either.
    for (const FilledFrame &f : definition ? definition->filled : filled) {
        if (f.index > last || f.index >= frameCount) break;
        applyFrame(nullptr, nullptr, f.index, ApplyPlacements);
    }
    displayList->endRebuild();
}

const Frame *Program::getFrame(int32_t i) const {
    if (!validFrame(i)) return nullptr;
    const Frame *frame = filledFrame(i);
    return frame ? frame : &kEmptyFrame;
}
