// Fixtures for the reader and timeline tests: a parser over raw bytes, a movie loaded from
// writer bytes with test characters in its dictionary, and a character that records its calls.
#ifndef SWF_TESTS_CORE_FIXTURE_H
#define SWF_TESTS_CORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "character.h"
#include "program.h"
#include "script.h"
#include "swfwriter.h"

namespace swftest {

// A parser positioned over bytes it does not own (for the primitive readers).
struct RawReader {
    explicit RawReader(const Bytes &b) : bytes(b) {
        parser.in.buffer = bytes.empty() ? nullptr : bytes.data();
        parser.in.bufferLength = static_cast<uint32_t>(bytes.size());
        parser.in.position = 0;
    }
    ~RawReader() { parser.in.buffer = nullptr; }  // the bytes are ours, not the parser's
    Bytes bytes;
    ScriptParser parser;
};

// Records what the display list and the timeline ask of it.
class RecordingCharacter : public Character {
  public:
    RecordingCharacter(int32_t id, bool interactive = false, CharacterType t = CharShape)
        : Character(t, id), interactive(interactive) {}
    int32_t execute(GraphicSurface *, Matrix *matrix, Cxform *cxform) override {
        ++executeCount;
        lastMatrix = matrix ? *matrix : Matrix{};
        lastCxform = cxform;
        return animating;
    }
    int32_t isInteractive() override { return interactive ? 1 : 0; }
    ActionRecord *handleEvent(GraphicSurface *, MovieEvent *event) override {
        ++eventCount;
        lastEvent = event ? event->kind : static_cast<uint8_t>(EventNone);
        return reply;
    }
    void drawHitArea(GraphicSurface *, Matrix *, unsigned char slot) override {
        ++hitAreaCount;
        lastSlot = slot;
    }
    void reset() override { ++resetCount; }

    bool interactive;
    int32_t animating = 0;
    ActionRecord *reply = nullptr;  // borrowed: what handleEvent hands back
    int executeCount = 0, eventCount = 0, hitAreaCount = 0, resetCount = 0;
    uint8_t lastEvent = EventNone;
    unsigned char lastSlot = 0;
    Matrix lastMatrix;
    Cxform *lastCxform = nullptr;
};

// A movie read from bytes, with recording characters added to the dictionary before the tags are
// read so that placements find them.
struct LoadedMovie {
    std::unique_ptr<ScriptParser> parser = std::make_unique<ScriptParser>();
    int32_t accepted = 0;
    Program *program() const { return parser->getMainProgram(); }
    RecordingCharacter *character(int32_t id) const {
        return static_cast<RecordingCharacter *>(parser->getCharacter(id));
    }
};

inline LoadedMovie loadMovie(const Bytes &file, std::initializer_list<int32_t> ids = {},
                             std::initializer_list<int32_t> interactiveIds = {}) {
    LoadedMovie m;
    for (int32_t id : ids) m.parser->addCharacter(std::make_unique<RecordingCharacter>(id));
    for (int32_t id : interactiveIds)
        m.parser->addCharacter(std::make_unique<RecordingCharacter>(id, true, CharButton));
    unsigned char *buffer = mallocCopy(file);
    m.accepted = m.parser->parseMovie(buffer, static_cast<uint32_t>(file.size()));
    if (!m.accepted) std::free(buffer);
    if (m.accepted && m.program()) m.program()->rewind();
    return m;
}

// A movie of one frame of the given tags, read while what the reader prints on standard output
// and standard error is captured into out and err; the movie must be accepted.
inline LoadedMovie loadFrameCapturing(const std::vector<Bytes> &tags, std::string *out,
                                      std::string *err) {
    std::vector<Bytes> all(tags);
    all.push_back(showFrame());
    all.push_back(end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LoadedMovie m = loadMovie(movie(MovieHeader{}, all));
    *err = testing::internal::GetCapturedStderr();
    *out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m.accepted);
    return m;
}

}  // namespace swftest

#endif
