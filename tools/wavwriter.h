// WavWriter: interleaved 16-bit stereo samples into a RIFF WAVE file (PCM), written as they come;
// the sizes in the header are filled in when the file is finished.
#ifndef SWF_TOOLS_WAVWRITER_H
#define SWF_TOOLS_WAVWRITER_H

#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Each returns false and fills error (when given) with a one-line reason naming the path.
    bool open(const std::string &path, uint32_t rate, std::string *error = nullptr);
    // Appends frames stereo frames (left, right).
    bool write(const int16_t *samples, size_t frames, std::string *error = nullptr);
    bool finish(std::string *error = nullptr);

    uint64_t getFrames() const { return dataBytes / 4; }

  private:
    bool fail(const std::string &what, std::string *error);

    std::FILE *file = nullptr;
    std::string path;
    uint32_t rate = 0;
    uint64_t dataBytes = 0;
};

#endif
