// FrameSink: where an export hands its pictures and sound, one frame at a time, so that no frame
// is kept once it is handed over. The video and GIF writers are sinks.
#ifndef SWF_TOOLS_EXPORT_FRAMESINK_H
#define SWF_TOOLS_EXPORT_FRAMESINK_H

#include <cstdint>
#include <string>

// A borrowed picture: width * height pixels of 8-bit R, G, B, A (A 255 unless the export
// keeps the stage background transparent), rows top to bottom.
struct RgbaView {
    const uint8_t *rgba = nullptr;
    int width = 0;
    int height = 0;
};

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // Each returns false with a one-line reason naming the output. Pictures come in display
    // order, one per frame period; sound is interleaved 16-bit stereo at the rate the sink
    // was opened with, and follows the pictures in time.
    virtual bool writeFrame(const RgbaView &picture, std::string *error) = 0;
    virtual bool writeAudio(const int16_t *samples, uint32_t frames, std::string *error) = 0;
    // Completes the file under its name. A sink destroyed unfinished removes what it wrote.
    virtual bool finish(std::string *error) = 0;
};

#endif
