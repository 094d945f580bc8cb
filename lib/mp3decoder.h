// Mp3Decoder: decodes the MP3 frames of a DefineSound into 16-bit samples, through libmpg123.
#ifndef SWF_MP3DECODER_H
#define SWF_MP3DECODER_H

#include <cstdint>
#include <vector>

struct mpg123_handle_struct;

class Mp3Decoder {
  public:
    // Reads the bytes from data up to end (both borrowed): MP3 frames, as DefineSound stores
    // them after its 2-byte seek count. The output has the given number of channels (1 or 2)
    // whatever the frames hold, and leaves out the first skip frames decoded (the seek count:
    // the encoder's delay).
    Mp3Decoder(const uint8_t *data, const uint8_t *end, int32_t channels, int32_t skip = 0);

    // Decodes at most count sample frames into out as 16-bit signed samples in host byte order,
    // channels alternating: out must hold count * channels * 2 bytes. Damaged data keeps what
    // decoded before it; bytes that are not frames are skipped. Returns the frames written.
    int32_t decompress(uint8_t *out, int32_t count);
    // The sample rate of the frames decoded, in hertz; 0 before any decoded.
    int32_t getRate() const { return rate; }

  private:
    const uint8_t *src;
    const uint8_t *srcEnd;
    int32_t channels;
    int32_t skip;
    int32_t rate = 0;
};

// Decodes MP3 frames handed over in pieces (a stream's blocks), keeping the decoder's state from
// one piece to the next so that the samples join without a seam. Owns its decoder.
class Mp3StreamDecoder {
  public:
    explicit Mp3StreamDecoder(int32_t channels);
    ~Mp3StreamDecoder();
    Mp3StreamDecoder(const Mp3StreamDecoder &) = delete;
    Mp3StreamDecoder &operator=(const Mp3StreamDecoder &) = delete;

    // Feeds the bytes and appends every sample frame they complete to out (16-bit, channels
    // alternating), at most maxFrames of them; a frame cut short waits for the next piece.
    // Returns the frames appended.
    int32_t decode(const uint8_t *data, uint32_t length, std::vector<int16_t> &out,
                   int32_t maxFrames);
    // Forgets every byte and sample held: the next piece starts afresh.
    void reset();
    // The rate of the frames decoded, in hertz; 0 before any.
    int32_t getRate() const { return rate; }

  private:
    bool open();

    mpg123_handle_struct *handle = nullptr;
    int32_t channels;
    int32_t rate = 0;
};

#endif
