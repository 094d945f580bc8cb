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

}  // namespace

Program::Program(int32_t count, MovieBudget &movieBudget)
    : budget(movieBudget),
      displayList(std::make_unique<DisplayList>()),
      frameCount(count > 0 ? count : 0) {}

Program::~Program() = default;

bool Program::validFrame(int32_t index) const {
    return index >= 0 && index < frameCount;
}

int32_t Program::clampFrame(int32_t index) const {
    if (index < 0 || frameCount == 0) return 0;
    return index >= frameCount ? frameCount - 1 : index;
}

const Frame *Program::filledFrame(int32_t index) const {
    auto it = std::lower_bound(filled.begin(), filled.end(), index,
                               [](const FilledFrame &f, int32_t i) { return f.index < i; });
    return it != filled.end() && it->index == index ? &it->frame : nullptr;
}

Frame &Program::frameToFill() {
    // The reader fills frames in order, so the frame is the last one stored or a new last one.
    if (filled.empty() || filled.back().index < currentFrame) {
        filled.push_back(FilledFrame{currentFrame, Frame{}});
        return filled.back().frame;
    }
    auto it = std::lower_bound(filled.begin(), filled.end(), currentFrame,
                               [](const FilledFrame &f, int32_t i) { return f.index < i; });
    if (it->index != currentFrame) it = filled.insert(it, FilledFrame{currentFrame, Frame{}});
    return it->frame;
}

void Program::appendControl(std::unique_ptr<Control> control) {
    if (!control) return;
    if (!validFrame(currentFrame)) {
        ++droppedControls;
        return;
    }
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
}

int32_t Program::findLabel(const char *label) const {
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
    if (currentFrame == 0) {
        // A sprite's characters share the hit map of the movie; only the main timeline's return
        // to the first frame starts it afresh.
        if (!nested && device) device->resetHitMap();
        displayList->clearEntries();
    }
    const int32_t changed = applyFrame(device, mixer, currentFrame, ApplyWithActions);
    // The main timeline stops at its last frame unless it loops; a sprite always loops, and only
    // a sprite of one frame stops.
    if (nested ? frameCount <= 1 : nextFrame >= frameCount && !(options & ProgramLoop)) pause();
    return changed;
}

int32_t Program::tick(GraphicSurface *device, SoundOutput *mixer) {
    BudgetFrame frame(budget, device);
    int32_t soundBusy = mixer ? mixer->updateSounds() : 0;
    if (playing) dirty |= playNextFrame(device, mixer, false);
    // Without a device nothing is drawn; the stage stays dirty for the first tick that has one.
    if (device && (nestedActive || dirty)) {
        device->fillBackground();
        nestedActive = displayList->render(device, nullptr);
        dirty = 0;
        device->flush();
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

int32_t Program::tickNested(GraphicSurface *device, SoundOutput *mixer, Matrix *parent) {
    // Past the tick's budget of controls the sprite stays on its frame, as if paused for a tick.
    if (playing && budget.controlsLeft()) playNextFrame(device, mixer, true);
    nestedActive = device ? displayList->render(device, parent) : 0;
    return nestedActive || playing ? 1 : 0;
}

int32_t Program::processEvent(GraphicSurface *device, SoundOutput *mixer, MovieEvent *event) {
    if (!event || event->kind == EventNone) return 0;
    if (event->kind == EventRefresh) {
        if (device) device->flush();
        return 0;
    }
    BudgetFrame frame(budget, device);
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
    return status ? tick(device, mixer) : 0;
}

uint32_t Program::runActions(ActionRecord *first, SoundOutput *mixer) {
    uint32_t status = 0;
    int64_t run = 0;
    for (ActionRecord *a = first; a; a = a->next) {
        ++run;
        switch (a->code) {
            case ActionRedraw:
                status |= STATUS_REDRAW;
                break;
            case ActionStartSound:
                if (mixer && a->sound()) mixer->startSound(a->sound());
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
                if (urlHandler)
                    urlHandler(a->url() ? a->url() : "", a->target() ? a->target() : "",
                               urlHandlerData);
                break;
            case ActionGoToLabel:
                nextFrame = findLabel(a->label());
                status |= STATUS_REFRESH | STATUS_REBUILD;
                break;
            case ActionToggleQuality:
                toggleQuality();
                break;
            default:
                break;  // WaitForFrame, SetTarget and later codes
        }
    }
    budget.spendControls(run);
    return status;
}

int32_t Program::applyFrame(GraphicSurface *device, SoundOutput *mixer, int32_t index,
                            FrameApply withActions) {
    const Frame *frame = validFrame(index) ? filledFrame(index) : nullptr;
    if (!frame) return 0;
    budget.spendControls(static_cast<int64_t>(frame->controls.size()));
    int32_t changed = 0;
    uint32_t status = 0;
    for (const std::unique_ptr<Control> &cp : frame->controls) {
        Control *c = cp.get();
        switch (c->kind) {
            case CtlPlace:
            case CtlPlace2:
                if (c->clipDepth != 0) {
                    // Clip layers are not shown; only the high-quality drawing applies them.
                    displayList->placeClip(c->flags & 0x02 ? c->character : nullptr, c->depth,
                                           c->flags & 0x04 ? &c->matrix : nullptr,
                                           c->flags & 0x08 ? &c->cxform : nullptr, c->clipDepth);
                    if (device && device->isHighQuality()) changed = 1;
                    break;
                }
                displayList->placeObject(c->flags & 0x02 ? c->character : nullptr, c->depth,
                                         c->flags & 0x04 ? &c->matrix : nullptr,
                                         c->flags & 0x08 ? &c->cxform : nullptr,
                                         c->kind == CtlPlace2 && (c->flags & 0x10) ? c->ratio : -1);
                changed = 1;
                break;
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
                // Assigned, not merged: the last action list of the frame decides.
                if (withActions) status = runActions(c->actions.head(), mixer);
                break;
            case CtlSoundStart:
                if (withActions && mixer && c->character && c->character->getType() == CharSound)
                    mixer->startSound(static_cast<Sound *>(c->character));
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

void Program::toggleQuality() {
    budget.requestQualityToggle();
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
    for (const FilledFrame &f : filled) {
        if (f.index > last || f.index >= frameCount) break;
        applyFrame(nullptr, nullptr, f.index, ApplyPlacements);
    }
}

const Frame *Program::getFrame(int32_t i) const {
    if (!validFrame(i)) return nullptr;
    const Frame *frame = filledFrame(i);
    return frame ? frame : &kEmptyFrame;
}
