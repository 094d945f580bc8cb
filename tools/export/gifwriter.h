// GifWriter: an animated GIF through giflib, written as the pictures come. Each frame after the
// first stores only the rectangle that changed, its unchanged pixels transparent over the frame
// before; a picture equal to the one before lengthens that frame's delay instead of adding one.
// Delays count hundredths of a second from the start of the movie, so the rounding of one frame
// is carried into the next and the total stays within half a hundredth of the movie's length.
#ifndef SWF_TOOLS_EXPORT_GIFWRITER_H
#define SWF_TOOLS_EXPORT_GIFWRITER_H

#include <cstdint>
#include <memory>
#include <string>

#include "framesink.h"
#include "gifpalette.h"

struct GifSettings {
    int width = 0;
    int height = 0;
    int32_t framePeriodMs = 83;
    // One palette for the whole movie, built beforehand by the caller from every picture;
    // nullptr for a palette made per frame from the pixels it changes.
    const GifPalette *moviePalette = nullptr;
    bool loop = false;  // play forever, as a movie that goes round does
};

class GifWriter : public FrameSink {
  public:
    GifWriter();
    ~GifWriter() override;
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    bool open(const std::string &path, const GifSettings &settings, std::string *error);
    bool writeFrame(const RgbaView &picture, std::string *error) override;
    // A GIF has no sound: it is dropped.
    bool writeAudio(const int16_t *, uint32_t, std::string *) override { return true; }
    bool finish(std::string *error) override;

    // How many images the file holds so far (pictures equal to the one before add none).
    int imageCount() const;

    // The delay in hundredths of a second of a frame shown from startMs to endMs of the movie.
    static int delayOf(int64_t startMs, int64_t endMs);

  private:
    struct State;
    std::unique_ptr<State> state;
};

#endif
