// SoundStream: a timeline's soundtrack, the blocks of SoundStreamBlock tags, one per frame, in the
// format its SoundStreamHead names. As the timeline shows its frames, each frame's block is
// decoded and queued on one stream voice of the sound output, so the blocks play as one
// continuous sound; a frame that does not follow the one before restarts the voice at its block.
#ifndef SWF_SOUNDSTREAM_H
#define SWF_SOUNDSTREAM_H

#include <cstdint>
#include <memory>
#include <vector>

class Mp3StreamDecoder;
class SoundOutput;

// Keeps a timeline that plays a soundtrack in step with it: the frames are due at the stream's
// own pace (frame k at k frame periods, exactly, from the frame it started on) on the engine's
// clock, so a host that calls late gets the frames it missed played without their drawing, and
// its wake-ups follow the soundtrack rather than whole milliseconds.
class StreamTimer {
  public:
    // The most frames one call catches up; further behind, the timer starts again from now.
    static constexpr int32_t kMaxCatchUp = 60;

    // How many frames the tick at now shows (the last one drawn): 1 when on time, more when the
    // host is late. The first call after a reset starts the count.
    int32_t framesDue(uint32_t now, int32_t frameRate);
    // The frames were shown: counts them.
    void shown(int32_t frames) { shownFrames += frames; }
    // When the next frame is due.
    uint32_t nextFrameAt(int32_t frameRate) const;
    void reset() { running = false; }
    bool isRunning() const { return running; }

  private:
    bool running = false;
    uint32_t start = 0;
    int64_t shownFrames = 0;
};

class SoundStream {
  public:
    // The head's stream format byte (laid out as DefineSound's), its samples per block, the
    // MP3 encoder delay it names (samples skipped when the stream starts at its first block),
    // the movie's frame rate (frames a second; 0 is taken as 1) and the timeline's frame count.
    SoundStream(uint8_t format, uint16_t samplesPerBlock, int32_t latencySeek, int32_t frameRate,
                int32_t frameCount);
    ~SoundStream();
    SoundStream(const SoundStream &) = delete;
    SoundStream &operator=(const SoundStream &) = delete;

    // A stream of the same blocks and format for another instance of the timeline, with a
    // playback of its own; the blocks are shared, and must all have been added.
    std::unique_ptr<SoundStream> instance() const;

    // By the reader: a block's bytes (borrowed from the movie buffer) for a frame. Blocks come
    // in frame order; a frame may hold more than one, which then play one after the other.
    void addBlock(int32_t frame, const uint8_t *data, uint32_t length);

    // The timeline shows a frame: its blocks are decoded and queued; a frame other than the one
    // after the frame shown last restarts the voice there. Nothing without an output.
    void frameShown(SoundOutput *output, int32_t frame);
    // The timeline stopped: what is queued plays out, then the voice is quiet.
    void stop();

    bool isPlaying() const { return playing; }
    int32_t getCoding() const { return coding; }
    int32_t getChannels() const { return channels; }
    int32_t getBlockCount() const { return static_cast<int32_t>(blocks->size()); }
    // Sample frames of the stream's rate one movie frame lasts (rounded up).
    int32_t samplesPerFrame() const;
    // The most sample frames the stream's queue may hold: four frames' worth, at least 2048,
    // never more than the output's kMaxStreamQueue.
    uint32_t queueBound() const;
    // Sample frames decoded and taken by the output since the stream was made.
    int64_t getQueuedFrames() const { return queuedFrames; }

  private:
    struct Block {
        int32_t frame;
        const uint8_t *data;
        uint32_t length;
    };

    void restart(int32_t frame);
    void queueBlock(const Block &block);
    // The rate in half-hertz of what was decoded last (the format's, or the MP3 frames' own).
    uint32_t rateHalfHz() const;

    int32_t coding;
    int32_t channels;
    int32_t sampleBytes;
    int32_t formatRate;  // 5500, 11000, 22000 or 44000
    int32_t latencySeek;
    int32_t frameRate;
    int32_t frameCount;
    uint16_t samplesPerBlock;
    std::shared_ptr<std::vector<Block>> blocks;  // frame order; shared by the instances

    SoundOutput *output = nullptr;
    int32_t slot = -1;
    bool playing = false;
    bool restartPending = false;  // the next block queued starts the voice afresh
    bool seekPending = false;     // and drops the block's leading samples (MP3)
    int32_t lastFrame = -1;
    int32_t queuedThrough = -1;  // the last frame whose blocks are queued
    int64_t shownEnd = 0;        // where the sound of the frame shown ends on the output
    int32_t mp3Rate = 0;
    uint32_t outputRate = 0;  // half-hertz the output was last restarted with
    std::unique_ptr<Mp3StreamDecoder> mp3;
    std::vector<int16_t> pcm;
    int64_t queuedFrames = 0;
};

#endif
