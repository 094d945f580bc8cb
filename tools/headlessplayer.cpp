#include "headlessplayer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect.h"
#include "memscreen.h"
#include "movieinflate.h"
#include "movielimits.h"

HeadlessPlayer::~HeadlessPlayer() {
    FlashDestroy(handle);
    if (window) MemScreenDestroyWindow(window);
}

bool HeadlessPlayer::load(const std::string &path, std::string *error) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error) *error = path + ": is a folder, not a movie file";
        return false;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size < 0) {
        if (error) *error = path + ": cannot read: " + std::strerror(errno);
        std::fclose(f);
        return false;
    }
    if (static_cast<uint64_t>(size) > kMaxToolFileBytes) {
        if (error) *error = path + ": too large to be a movie (" + std::to_string(size) + " bytes)";
        std::fclose(f);
        return false;
    }
    std::vector<uint8_t> file(static_cast<size_t>(size));
    size_t got = size > 0 ? std::fread(file.data(), 1, file.size(), f) : 0;
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError || got != static_cast<size_t>(size)) {
        if (error) *error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    // Compressed movies are inflated here, as a player does before it hands the bytes over.
    InflatedMovie inflated = inflateMovie(std::move(file));
    if (inflated.status == InflateStatus::Failed) {
        if (error) *error = path + ": " + inflated.reason;
        return false;
    }
    if (inflated.status == InflateStatus::Partial)
        std::fprintf(stderr, "%s: %s; playing what inflated\n", path.c_str(),
                     inflated.reason.c_str());
    // FlashCreate takes over a malloc'd buffer; at least one byte so that malloc(0) never
    // counts as a failure.
    const size_t length = inflated.bytes.size();
    auto *buffer = static_cast<unsigned char *>(std::malloc(length > 0 ? length : 1));
    if (!buffer) {
        if (error) *error = path + ": out of memory";
        return false;
    }
    if (length) std::memcpy(buffer, inflated.bytes.data(), length);
    handle = FlashCreate(buffer, static_cast<uint32_t>(length));
    if (!handle) {
        std::free(buffer);
        if (error) *error = path + ": not a movie (SWF) that can be read";
        return false;
    }
    FlashQueryInfo(handle, &info);
    return true;
}

namespace {
int pixelsOf(int32_t twips) {
    int64_t p = twips / 20;
    if (p < 1) p = 1;
    if (p > limits::kMaxCanvasSide) p = limits::kMaxCanvasSide;
    return static_cast<int>(p);
}
}  // namespace

int32_t HeadlessPlayer::framePeriod() const {
    TimelineInfo timeline{};
    return FlashInspectTimeline(handle, &timeline) ? timeline.framePeriod : 0;
}

int HeadlessPlayer::movieWidthPixels() const {
    return pixelsOf(info.width);
}
int HeadlessPlayer::movieHeightPixels() const {
    return pixelsOf(info.height);
}

std::string HeadlessPlayer::declaredStage() const {
    return std::to_string(info.width / 20) + "x" + std::to_string(info.height / 20);
}

bool HeadlessPlayer::attach(int w, int h, int depth, std::string *error,
                            const std::string &windowName) {
    if (!MemScreenConfigure(depth, 0)) {
        if (error) *error = "the memory screen cannot have depth " + std::to_string(depth);
        return false;
    }
    window = MemScreenCreateWindow(w, h);
    if (!window) {
        if (error)
            *error = "cannot make " + (windowName.empty() ? "a window of " + std::to_string(w) +
                                                                "x" + std::to_string(h)
                                                          : windowName);
        return false;
    }
    width = w;
    height = h;
    FlashAttachWindow(handle, window);
    FlashAttachSound(handle, "sound.txt");
    FlashSetUrlHandler(handle, &HeadlessPlayer::recordUrl, this);
    return true;
}

int32_t HeadlessPlayer::recordUrl(const char *url, const char *target, void *self) {
    static_cast<HeadlessPlayer *>(self)->urls.emplace_back(url ? url : "", target ? target : "");
    return 0;
}

int32_t HeadlessPlayer::run(uint8_t flags, HostInput *input) {
    return FlashRun(handle, flags, input, &wakeUp);
}

void HeadlessPlayer::setTraceHandler(FlashTraceHandler handler, void *userData) {
    FlashSetTraceHandler(handle, handler, userData);
}

int32_t HeadlessPlayer::tick() {
    return run(RUN_ADVANCE, nullptr);
}

void HeadlessPlayer::deliver(const ScriptedEvent &event, std::vector<DeliveredEvent> &delivered) {
    bool moved = !pointerKnown || pointerX != event.x || pointerY != event.y;
    if (event.message != HOST_MOUSEMOVE && moved) {
        HostInput move{HOST_MOUSEMOVE, event.x, event.y};
        DeliveredEvent d{HOST_MOUSEMOVE, event.x, event.y, 0, true};
        d.result = run(RUN_EVENT, &move);
        delivered.push_back(d);
    }
    pointerKnown = true;
    pointerX = event.x;
    pointerY = event.y;
    HostInput input{event.message, event.x, event.y};
    DeliveredEvent d{event.message, event.x, event.y, 0, false};
    d.result = run(RUN_EVENT, &input);
    delivered.push_back(d);
}

std::vector<std::pair<std::string, std::string>> HeadlessPlayer::takeUrls() {
    std::vector<std::pair<std::string, std::string>> out;
    out.swap(urls);
    return out;
}

int HeadlessPlayer::blitCount() const {
    return window ? MemScreenBlitCount(window) : 0;
}

bool HeadlessPlayer::readRgb(std::vector<uint8_t> &rgb) const {
    if (!window) return false;
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    return MemScreenReadRGB(window, rgb.data()) != 0;
}
