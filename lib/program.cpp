// Placeholder: replaced by the timeline and its playback.
#include "program.h"

#include "displaylist.h"

ActionRecord *ActionList::append(std::unique_ptr<ActionRecord> record) {
    record->next = nullptr;
    ActionRecord *r = record.get();
    if (!records.empty()) records.back()->next = r;
    records.push_back(std::move(record));
    return r;
}
Program::Program(int32_t count)
    : displayList(std::make_unique<DisplayList>()), frames(count > 0 ? count : 0),
      frameCount(count) {}
Program::~Program() = default;
void Program::appendControl(std::unique_ptr<Control>) {}
void Program::setFrameLabel(const char *) {}
void Program::setFrame(int32_t) {}
void Program::rewind() {}
int32_t Program::findLabel(const char *) const { return 0; }
void Program::setUrlHandler(UrlHandler h, void *d) { urlHandler = h, urlHandlerData = d; }
void Program::pause() {}
void Program::play() {}
void Program::step() {}
void Program::advance() {}
int32_t Program::tick(GraphicSurface *, SoundOutput *) { return 0; }
int32_t Program::tickNested(GraphicSurface *, SoundOutput *, Matrix *) { return 0; }
int32_t Program::processEvent(GraphicSurface *, SoundOutput *, MovieEvent *) { return 0; }
uint32_t Program::runActions(ActionRecord *, SoundOutput *) { return 0; }
int32_t Program::applyFrame(GraphicSurface *, SoundOutput *, int32_t, int32_t) { return 0; }
void Program::replayTo(int32_t) {}
const Frame *Program::getFrame(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(frames.size()) ? &frames[i] : nullptr;
}
