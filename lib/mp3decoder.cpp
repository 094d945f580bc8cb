#include "mp3decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <memory>

namespace {

struct HandleCloser {
    void operator()(mpg123_handle *h) const { mpg123_delete(h); }
};

// Only needed by library releases before 1.27, where it must run once before any handle.
bool libraryReady() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

// libmpg123 hands back MPG123_OK with nothing written while it looks for frames; a run of calls
// that make no progress at all ends the decoding rather than trusting the library to end it.
constexpr int kMaxIdleReads = 64;

}  // namespace

Mp3Decoder::Mp3Decoder(const uint8_t *data, const uint8_t *end, int32_t channelCount,
                       int32_t skipFrames)
    : src(data),
      srcEnd(end && data && end > data ? end : data),
      channels(channelCount == 2 ? 2 : 1),
      skip(skipFrames > 0 ? skipFrames : 0) {}

int32_t Mp3Decoder::decompress(uint8_t *out, int32_t count) {
    if (!out || count <= 0 || src == srcEnd || !libraryReady()) return 0;
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> handle(mpg123_new(nullptr, &error));
    mpg123_handle *mh = handle.get();
    if (!mh) return 0;
    // Silent, and one output layout for every stream: 16-bit samples, our channel count.
    mpg123_param(mh, MPG123_ADD_FLAGS,
                 MPG123_QUIET | (channels == 1 ? MPG123_MONO_MIX : MPG123_FORCE_STEREO), 0);
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], channels == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh) != MPG123_OK) return 0;
    if (mpg123_feed(mh, src, static_cast<size_t>(srcEnd - src)) != MPG123_OK) return 0;

    const size_t frameBytes = static_cast<size_t>(channels) * 2;
    const size_t wanted = static_cast<size_t>(count) * frameBytes;
    size_t skipBytes = static_cast<size_t>(skip) * frameBytes;
    uint8_t scratch[4096];
    size_t filled = 0;
    int idle = 0;
    while (filled < wanted && idle < kMaxIdleReads) {
        size_t done = 0;
        int result;
        if (skipBytes > 0) {
            // Whole frames at a time, so that the skipping ends on a frame boundary.
            size_t n = std::min(skipBytes, sizeof scratch / frameBytes * frameBytes);
            result = mpg123_read(mh, scratch, n, &done);
            skipBytes -= std::min(done, skipBytes);
        } else {
            result = mpg123_read(mh, out + filled, wanted - filled, &done);
            filled += done;
        }
        if (result == MPG123_NEW_FORMAT) {
            long r = 0;
            int ch = 0, encoding = 0;
            mpg123_getformat(mh, &r, &ch, &encoding);
            // The samples so far have one rate; frames of another would play at the wrong
            // speed, so they end the sound.
            if (rate != 0 && r != rate) break;
            if (ch != channels || encoding != MPG123_ENC_SIGNED_16) break;
            rate = static_cast<int32_t>(r);
            continue;
        }
        if (result != MPG123_OK) break;  // the data is used up, or damaged beyond recovery
        idle = done ? 0 : idle + 1;
    }
    // A partial frame at the end does not count.
    return static_cast<int32_t>(filled / frameBytes);
}

Mp3StreamDecoder::Mp3StreamDecoder(int32_t channelCount) : channels(channelCount == 2 ? 2 : 1) {}

Mp3StreamDecoder::~Mp3StreamDecoder() {
    if (handle) mpg123_delete(handle);
}

void Mp3StreamDecoder::reset() {
    if (handle) mpg123_delete(handle);
    handle = nullptr;
    rate = 0;
}

bool Mp3StreamDecoder::open() {
    if (handle) return true;
    if (!libraryReady()) return false;
    int error = MPG123_OK;
    mpg123_handle *mh = mpg123_new(nullptr, &error);
    if (!mh) return false;
    mpg123_param(mh, MPG123_ADD_FLAGS,
                 MPG123_QUIET | (channels == 1 ? MPG123_MONO_MIX : MPG123_FORCE_STEREO), 0);
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], channels == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh) != MPG123_OK) {
        mpg123_delete(mh);
        return false;
    }
    handle = mh;
    return true;
}

int32_t Mp3StreamDecoder::decode(const uint8_t *data, uint32_t length, std::vector<int16_t> &out,
                                 int32_t maxFrames) {
    if (!data || length == 0 || maxFrames <= 0 || !open()) return 0;
    if (mpg123_feed(handle, data, length) != MPG123_OK) return 0;
    const size_t frameBytes = static_cast<size_t>(channels) * 2;
    int16_t scratch[4608 * 2];
    int32_t got = 0;
    int idle = 0;
    while (got < maxFrames && idle < kMaxIdleReads) {
        size_t room = std::min(sizeof scratch / frameBytes, static_cast<size_t>(maxFrames - got)) *
                      frameBytes;
        size_t done = 0;
        int result = mpg123_read(handle, reinterpret_cast<unsigned char *>(scratch), room, &done);
        if (result == MPG123_NEW_FORMAT) {
            long r = 0;
            int ch = 0, encoding = 0;
            mpg123_getformat(handle, &r, &ch, &encoding);
            if (ch != channels || encoding != MPG123_ENC_SIGNED_16) break;
            rate = static_cast<int32_t>(r);
            continue;
        }
        size_t frames = done / frameBytes;
        out.insert(out.end(), scratch, scratch + frames * static_cast<size_t>(channels));
        got += static_cast<int32_t>(frames);
        if (result != MPG123_OK) break;  // MPG123_NEED_MORE: the piece is used up
        idle = done ? 0 : idle + 1;
    }
    return got;
}
