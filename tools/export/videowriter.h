// VideoWriter: an MP4 (H.264 and AAC) or WebM (VP9 and Opus) file through FFmpeg's libraries,
// each picture converted and handed to the encoder as it comes, the sound resampled for the
// audio encoder and muxed beside it. The file appears under its name only when finished.
#ifndef SWF_TOOLS_EXPORT_VIDEOWRITER_H
#define SWF_TOOLS_EXPORT_VIDEOWRITER_H

#include <cstdint>
#include <memory>
#include <string>

#include "framesink.h"

enum class VideoContainer { Mp4, WebM };

struct VideoSettings {
    VideoContainer container = VideoContainer::Mp4;
    int width = 0;  // the pictures' size
    int height = 0;
    int32_t framePeriodMs = 83;  // one picture lasts this long
    int crf = -1;                // the encoder's constant-quality level; -1 for its default
    bool alpha = false;          // WebM only: keep the pictures' alpha
    bool audio = true;           // a sound track from writeAudio
    uint32_t audioRate = 44100;  // of the samples writeAudio gets
};

class VideoWriter : public FrameSink {
  public:
    VideoWriter();
    ~VideoWriter() override;
    VideoWriter(const VideoWriter &) = delete;
    VideoWriter &operator=(const VideoWriter &) = delete;

    // False with a one-line reason naming the path: an encoder this FFmpeg lacks, a folder
    // that cannot be written, settings the encoder refuses.
    bool open(const std::string &path, const VideoSettings &settings, std::string *error);

    bool writeFrame(const RgbaView &picture, std::string *error) override;
    bool writeAudio(const int16_t *samples, uint32_t frames, std::string *error) override;
    bool finish(std::string *error) override;

    // The size the encoder was given: H.264's 4:2:0 pictures need even sides, so an odd side
    // is padded by one repeated row or column.
    int encodedWidth() const;
    int encodedHeight() const;

  private:
    struct State;
    std::unique_ptr<State> state;
};

#endif
