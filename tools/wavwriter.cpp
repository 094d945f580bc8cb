/*
 * Streams 16-bit stereo samples to disk behind a header whose sizes are unknown until the end.
 * open writes a header for zero data bytes, write appends samples and counts their bytes, and
 * finish seeks back to rewrite the header with the total. A failed write or finish closes the
 * file, so later calls return false until open succeeds again.
 */
#include "wavwriter.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kHeaderBytes = 44;
// The RIFF size field is 32 bits and counts everything after it.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

void put16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The canonical 44-byte header of 16-bit stereo PCM.
void header(uint8_t *h, uint32_t rate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The size leaves out the first 8 bytes, the tag and this field: 400 data bytes give 436.
    put32(h + 4, dataBytes + kHeaderBytes - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);        // format chunk size
    put16(h + 20, 1);         // PCM
    put16(h + 22, 2);         // channels
    put32(h + 24, rate);      // frames per second
    put32(h + 28, rate * 4);  // bytes per second
    put16(h + 32, 4);         // bytes per frame
    put16(h + 34, 16);        // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

}  // namespace

WavWriter::~WavWriter() {
    // Without finish, the header still declares zero data bytes.
    if (file) std::fclose(file);
}

bool WavWriter::fail(const std::string &what, std::string *error) {
    // The message is built before fclose, which may change errno.
    if (error) *error = path + ": " + what + ": " + std::strerror(errno);
    if (file) std::fclose(file);
    file = nullptr;
    return false;
}

bool WavWriter::open(const std::string &where, uint32_t frameRate, std::string *error) {
    path = where;
    rate = frameRate;
    dataBytes = 0;
    file = std::fopen(path.c_str(), "wb");
    if (!file) return fail("cannot write", error);
    uint8_t h[kHeaderBytes];
    header(h, rate, 0);
    if (std::fwrite(h, 1, sizeof h, file) != sizeof h) return fail("cannot write", error);
    return true;
}

bool WavWriter::write(const int16_t *samples, size_t frames, std::string *error) {
    if (!file) return false;
    // Dividing the room left avoids overflow in frames * 4; an empty file accepts up to 1073741814
    // frames.
    if (frames > (kMaxDataBytes - dataBytes) / 4) {
        if (error) *error = path + ": the sound is longer than a WAV file can hold";
        std::fclose(file);
        file = nullptr;
        return false;
    }
    // Little-endian whatever the host's order.
    std::vector<uint8_t> bytes(frames * 4);
    // A sample of -2 becomes 0xFFFE and is stored as FE FF.
    for (size_t i = 0; i < frames * 2; ++i) put16(&bytes[i * 2], static_cast<uint16_t>(samples[i]));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return fail("cannot write", error);
    dataBytes += bytes.size();
    return true;
}

bool WavWriter::finish(std::string *error) {
    if (!file) return false;
    uint8_t h[kHeaderBytes];
    // The cast loses nothing, since write keeps dataBytes within kMaxDataBytes.
    header(h, rate, static_cast<uint32_t>(dataBytes));
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file) != sizeof h)
        return fail("cannot write", error);
    // Closing flushes buffered data, so a full disk may only show here; file is cleared first so
    // fail won't close it twice.
    int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0) return fail("cannot write", error);
    return true;
}
