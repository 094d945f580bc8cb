/*
 * Encodes RGBA pictures and 16-bit stereo sound through FFmpeg into MP4 (H.264, AAC) or WebM (VP9,
 * Opus). Pictures are converted to YUV and go straight to their encoder, while sound passes
 * through a resampler and a fifo that cuts it to the encoder's frame size. Both paths end in
 * encode, which hands packets to the one muxer. The order is open, then the writes, then finish,
 * which empties every stage before it renames the hidden file into place. After a failed open the
 * writes and finish return false.
 */
#include "videowriter.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "partialfile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The sound encoders' rates: AAC takes the movie's, Opus only its own few.
constexpr int kOpusRate = 48000;
constexpr int64_t kAacBitRate = 128000;
constexpr int64_t kOpusBitRate = 96000;
constexpr unsigned kMaxEncoderThreads = 8;

}  // namespace

// Holds all that one output needs, so a new open replaces the whole of it. The two streams belong
// to format and are freed with it; the other FFmpeg objects are freed one by one in the
// destructor.
struct VideoWriter::State {
    VideoSettings settings;
    PartialFile file;
    std::string path;
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    SwsContext *scaler = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVFrame *picture = nullptr;
    AVFrame *sound = nullptr;
    // Shared by both encoders, which works because encode writes out one packet before it asks for
    // the next.
    AVPacket *packet = nullptr;
    std::vector<uint8_t> padded;    // one picture at the encoded size, when a side is padded
    uint8_t **converted = nullptr;  // resampled sound, reused
    int convertedCapacity = 0;
    // Counts pictures, while soundPts counts samples per channel; each is in units of its own
    // encoder's time base.
    int64_t picturePts = 0;
    int64_t soundPts = 0;
    int encodedWidth = 0;
    int encodedHeight = 0;
    // Set at the very end of open. Until then writeFrame, writeAudio and finish refuse to run.
    bool headerWritten = false;
    bool finished = false;

    // This body runs before the members are destroyed, so the output is closed by the time
    // PartialFile removes it. Pointers may still be null if open stopped halfway.
    ~State() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(scaler);
        swr_free(&resampler);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        if (converted) av_freep(&converted[0]);
        av_freep(&converted);
        // An unfinished file is removed by PartialFile's destructor.
    }

    bool fail(const std::string &what, std::string *error) {
        if (error) *error = path + ": " + what;
        return false;
    }

    // Sends one frame (or the end, with nullptr) to an encoder and writes what comes out.
    bool encode(AVCodecContext *codec, AVStream *stream, AVFrame *frame, std::string *error) {
        // A null frame puts the encoder in its flushing state, after which it accepts no more
        // frames.
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0) return fail("the encoder refused a frame: " + avError(rc), error);
        for (;;) {
            rc = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, EOF that it is flushed. Reading until one
            // of them appears leaves room for the next frame sent.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return fail("the encoder failed: " + avError(rc), error);
            // The muxer may pick its own time base when the header is written. With 83 ms frames
            // and a stream counting milliseconds, picture 3 moves from pts 3 to 249.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so it needs no unref
            // before reuse. It may hold packets back to put sound and pictures in time order.
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0) return fail("cannot write: " + avError(rc), error);
        }
    }

    // Hands the sound waiting in the fifo to the encoder in its frame size; with last, what
    // is left as well.
    bool drainFifo(bool last, std::string *error) {
        // A frame size of zero means that the encoder takes any length, so 1024 is then just a
        // convenient portion.
        int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        // With 2500 samples waiting and a frame size of 1024, two frames go out and 452 samples
        // stay for the next call. Only with last do they leave as a short frame, which an encoder
        // accepts just at the end.
        while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
            int n = std::min(frameSize, av_audio_fifo_size(fifo));
            // Drops the previous buffer, which the encoder may still hold by its own reference.
            // The unref also clears the format fields, so they are set again before
            // av_frame_get_buffer, which sizes the new buffer from them.
            av_frame_unref(sound);
            sound->nb_samples = n;
            sound->format = audio->sample_fmt;
            sound->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
            int rc = av_frame_get_buffer(sound, 0);
            if (rc < 0) return fail("out of memory for the sound", error);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void **>(sound->data), n) != n) {
                return fail("cannot buffer the sound", error);
            }
            // The time base is one over the sample rate, so the count of samples sent before this
            // frame is its start time.
            sound->pts = soundPts;
            soundPts += n;
            if (!encode(audio, audioStream, sound, error)) return false;
        }
        return true;
    }

    // Resamples frames of interleaved stereo (nullptr: what the resampler still holds) into
    // the fifo.
    bool resample(const int16_t *samples, uint32_t frames, std::string *error) {
        // An upper bound that includes samples the resampler still holds from earlier calls, so
        // the output buffer can take all of it.
        int wanted = swr_get_out_samples(resampler, static_cast<int>(frames));
        if (wanted < 0) return fail("cannot resample the sound", error);
        if (wanted > convertedCapacity) {
            // The samples are one block held by converted[0], and the pointer array is a second
            // allocation; both must go, the block first.
            if (converted) av_freep(&converted[0]);
            av_freep(&converted);
            int lineSize = 0;
            if (av_samples_alloc_array_and_samples(&converted, &lineSize,
                                                   audio->ch_layout.nb_channels, wanted,
                                                   audio->sample_fmt, 0) < 0) {
                convertedCapacity = 0;
                return fail("out of memory for the sound", error);
            }
            convertedCapacity = wanted;
        }
        const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(samples)};
        // A null input asks the resampler for its delayed tail. The result counts samples per
        // channel and may be zero while it gathers input.
        int got = swr_convert(resampler, converted, convertedCapacity, samples ? in : nullptr,
                              static_cast<int>(frames));
        if (got < 0) return fail("cannot resample the sound: " + avError(got), error);
        if (got > 0 &&
            av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted), got) != got) {
            return fail("cannot buffer the sound", error);
        }
        return true;
    }

    bool openVideo(std::string *error);
    bool openAudio(std::string *error);
};

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

int VideoWriter::encodedWidth() const {
    return state ? state->encodedWidth : 0;
}
int VideoWriter::encodedHeight() const {
    return state ? state->encodedHeight : 0;
}

// Needs format to exist already, because it reads the container's flags and adds a stream to it.
bool VideoWriter::State::openVideo(std::string *error) {
    bool h264 = settings.container == VideoContainer::Mp4;
    const AVCodec *codec =
        h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder_by_name("libvpx-vp9");
    // The named encoder is preferred because the options below are written for it; otherwise the
    // library's default for the same format is tried.
    if (!codec) codec = avcodec_find_encoder(h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_VP9);
    if (!codec) {
        return fail(
            std::string("the installed FFmpeg has no ") + (h264 ? "H.264" : "VP9") + " encoder",
            error);
    }
    video = avcodec_alloc_context3(codec);
    if (!video) return fail("out of memory for the encoder", error);
    encodedWidth = settings.width;
    encodedHeight = settings.height;
    if (h264) {
        // 4:2:0 colour shares one sample among two by two pixels, and H.264 needs even sides for
        // it: 551 becomes 552, 400 stays. VP9 keeps odd sizes.
        encodedWidth += encodedWidth & 1;
        encodedHeight += encodedHeight & 1;
    }
    video->width = encodedWidth;
    video->height = encodedHeight;
    // One unit is one picture, so pts can simply count 0, 1, 2. At 83 ms, picture 12 starts at 996
    // ms.
    video->time_base = AVRational{settings.framePeriodMs, 1000};
    video->framerate = AVRational{1000, settings.framePeriodMs};
    video->pix_fmt = settings.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    // These tags must agree with the pixels. The scaler's default matrix is BT.601 with limited
    // range, while primaries and transfer curve are those of sRGB pictures.
    video->colorspace = AVCOL_SPC_SMPTE170M;
    video->color_range = AVCOL_RANGE_MPEG;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_IEC61966_2_1;
    // The encoders' threads each hold pictures in flight: more than a few buy little speed and
    // cost memory at large sizes.
    video->thread_count =
        static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxEncoderThreads));
    // Such containers store the codec's headers once for the stream instead of in the packets. The
    // flag must be set before the encoder is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    if (h264) {
        av_dict_set(&options, "preset", "fast", 0);
        // A negative crf selects the default, here 23 and for VP9 31, as the two encoders use
        // different scales.
        av_dict_set_int(&options, "crf", settings.crf >= 0 ? settings.crf : 23, 0);
    } else {
        // Constant quality needs the bit rate at zero.
        video->bit_rate = 0;
        av_dict_set_int(&options, "crf", settings.crf >= 0 ? settings.crf : 31, 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        // libvpx cannot combine alternate reference frames with transparency.
        if (settings.alpha) av_dict_set(&options, "auto-alt-ref", "0", 0);
    }
    int rc = avcodec_open2(video, codec, &options);
    // Entries the encoder did not recognise are still in the dictionary; they are freed here and
    // do not count as an error.
    av_dict_free(&options);
    if (rc < 0)
        return fail(std::string("cannot open the ") + codec->name + " encoder: " + avError(rc),
                    error);
    videoStream = avformat_new_stream(format, nullptr);
    if (!videoStream) return fail("out of memory for the video stream", error);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    // Copied after the encoder is opened, since opening it fills in the headers that the muxer
    // needs.
    if (avcodec_parameters_from_context(videoStream->codecpar, video) < 0) {
        return fail("cannot describe the video stream", error);
    }
    picture = av_frame_alloc();
    if (!picture) return fail("out of memory for a picture", error);
    picture->format = video->pix_fmt;
    picture->width = encodedWidth;
    picture->height = encodedHeight;
    if (av_frame_get_buffer(picture, 0) < 0) return fail("out of memory for a picture", error);
    // Input and output have the same size, so this changes only the pixel format and point
    // sampling is enough.
    scaler = sws_getContext(encodedWidth, encodedHeight, AV_PIX_FMT_RGBA, encodedWidth,
                            encodedHeight, video->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler) return fail("cannot convert pictures for the encoder", error);
    // An empty padded buffer is how writeFrame knows that no side was enlarged.
    if (encodedWidth != settings.width || encodedHeight != settings.height) {
        padded.assign(static_cast<size_t>(encodedWidth) * encodedHeight * 4, 0);
    }
    return true;
}

// Like openVideo it needs format. The frame size, fifo and resampler depend on the opened encoder,
// so they come after avcodec_open2.
bool VideoWriter::State::openAudio(std::string *error) {
    bool aac = settings.container == VideoContainer::Mp4;
    const AVCodec *codec =
        aac ? avcodec_find_encoder(AV_CODEC_ID_AAC) : avcodec_find_encoder_by_name("libopus");
    if (!codec) {
        return fail(std::string("the installed FFmpeg has no ") + (aac ? "AAC" : "Opus (libopus)") +
                        " encoder",
                    error);
    }
    audio = avcodec_alloc_context3(codec);
    if (!audio) return fail("out of memory for the encoder", error);
    // Takes the encoder's first listed sample format; the resampler then converts to whatever that
    // is.
    audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = aac ? static_cast<int>(settings.audioRate) : kOpusRate;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->bit_rate = aac ? kAacBitRate : kOpusBitRate;
    audio->time_base = AVRational{1, audio->sample_rate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(audio, codec, nullptr);
    if (rc < 0)
        return fail(std::string("cannot open the ") + codec->name + " encoder: " + avError(rc),
                    error);
    audioStream = avformat_new_stream(format, nullptr);
    if (!audioStream) return fail("out of memory for the sound stream", error);
    audioStream->time_base = audio->time_base;
    if (avcodec_parameters_from_context(audioStream->codecpar, audio) < 0) {
        return fail("cannot describe the sound stream", error);
    }
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // Output settings come first, input settings second. The input is the movie's 16-bit
    // interleaved sound; for Opus at 44100 Hz, 441 samples become about 480.
    rc = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, audio->sample_rate,
                             &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(settings.audioRate), 0,
                             nullptr);
    if (rc < 0 || swr_init(resampler) < 0) return fail("cannot resample the sound", error);
    // Only a starting size, as the fifo grows when written to. For a frame size of 1024 or less it
    // is 2048 samples.
    fifo = av_audio_fifo_alloc(audio->sample_fmt, audio->ch_layout.nb_channels,
                               std::max(audio->frame_size, 1024) * 2);
    sound = av_frame_alloc();
    if (!fifo || !sound) return fail("out of memory for the sound", error);
    return true;
}

// Does the steps that can fail without touching the disk first. A failure leaves the state in
// place with headerWritten false, and its destructor frees whatever was built.
bool VideoWriter::open(const std::string &path, const VideoSettings &settings, std::string *error) {
    state = std::make_unique<State>();
    State &s = *state;
    s.settings = settings;
    s.path = path;
    if (settings.width < 1 || settings.height < 1 || settings.framePeriodMs < 1) {
        return s.fail("no picture size or frame period", error);
    }
    if (settings.alpha && settings.container != VideoContainer::WebM) {
        return s.fail("only WebM keeps transparency", error);
    }
    // This level applies to the whole process, not just to this writer.
    av_log_set_level(AV_LOG_ERROR);
    const char *name = settings.container == VideoContainer::Mp4 ? "mp4" : "webm";
    if (avformat_alloc_output_context2(&s.format, nullptr, name, nullptr) < 0 || !s.format) {
        return s.fail(std::string("the installed FFmpeg cannot write ") + name, error);
    }
    s.packet = av_packet_alloc();
    if (!s.packet) return s.fail("out of memory", error);
    if (!s.openVideo(error)) return false;
    if (settings.audio && !s.openAudio(error)) return false;
    // The encoders are ready: only now is a file made, under its hidden name.
    std::string why;
    if (!s.file.begin(path, &why)) {
        // The reason already names the path, so it is passed on without fail, which would put the
        // path in front again.
        if (error) *error = why;
        return false;
    }
    // The muxer reads the file back by this name to move the MP4 index to the front.
    av_freep(&s.format->url);
    s.format->url = av_strdup(s.file.getTempPath().c_str());
    int rc = avio_open(&s.format->pb, s.file.getTempPath().c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return s.fail("cannot write: " + avError(rc), error);
    AVDictionary *options = nullptr;
    // The index at the front, so that a player can start before the whole file is there.
    if (settings.container == VideoContainer::Mp4)
        av_dict_set(&options, "movflags", "+faststart", 0);
    // Both streams must have been added by now, because the header describes them.
    rc = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (rc < 0) return s.fail("cannot write: " + avError(rc), error);
    s.headerWritten = true;
    return true;
}

bool VideoWriter::writeFrame(const RgbaView &view, std::string *error) {
    if (!state || !state->headerWritten || state->finished) return false;
    State &s = *state;
    // The scaler and padding buffer were made for one size, so a different picture would be read
    // with the wrong row length.
    if (view.width != s.settings.width || view.height != s.settings.height || !view.rgba) {
        return s.fail("a picture of another size", error);
    }
    // The encoder may still hold the last picture's buffer; this gives the frame a new one in that
    // case instead of changing pixels in use.
    if (av_frame_make_writable(s.picture) < 0) return s.fail("out of memory for a picture", error);
    const uint8_t *source = view.rgba;
    if (!s.padded.empty()) {
        // The padding repeats the last column and row, so that the encoder sees no edge.
        size_t inRow = static_cast<size_t>(view.width) * 4;
        size_t outRow = static_cast<size_t>(s.encodedWidth) * 4;
        for (int y = 0; y < s.encodedHeight; ++y) {
            // Rows past the end reuse the last one: with height 401 encoded as 402, row 401 is
            // read from row 400.
            const uint8_t *from = view.rgba + std::min(y, view.height - 1) * inRow;
            uint8_t *to = s.padded.data() + y * outRow;
            std::memcpy(to, from, inRow);
            // For width 551 the copied row is 2204 bytes and the padded one 2208, so one pixel is
            // repeated.
            for (size_t x = inRow; x < outRow; x += 4) std::memcpy(to + x, from + inRow - 4, 4);
        }
        source = s.padded.data();
    }
    const uint8_t *planes[1] = {source};
    // Rows are taken as tightly packed RGBA. Without padding the encoded width equals the view's,
    // so this stride fits both sources.
    int strides[1] = {s.encodedWidth * 4};
    sws_scale(s.scaler, planes, strides, 0, s.encodedHeight, s.picture->data, s.picture->linesize);
    s.picture->pts = s.picturePts++;
    return s.encode(s.video, s.videoStream, s.picture, error);
}

bool VideoWriter::writeAudio(const int16_t *samples, uint32_t frames, std::string *error) {
    if (!state || !state->headerWritten || state->finished) return false;
    State &s = *state;
    // A movie opened without sound accepts and drops it, so callers need not check.
    if (!s.audio || frames == 0) return true;
    // Samples short of a full encoder frame stay in the fifo until more arrive or finish is
    // called.
    return s.resample(samples, frames, error) && s.drainFifo(false, error);
}

bool VideoWriter::finish(std::string *error) {
    if (!state || !state->headerWritten || state->finished) return false;
    State &s = *state;
    // Set before the work, so a failed finish cannot be repeated; the hidden file then goes when
    // the state is destroyed.
    s.finished = true;
    if (!s.encode(s.video, s.videoStream, nullptr, error)) return false;
    if (s.audio) {
        // The order follows the sound's path: the resampler's tail goes into the fifo, the fifo is
        // emptied, and only then is the encoder flushed. Flushing it earlier would make it refuse
        // the last samples.
        if (!s.resample(nullptr, 0, error) || !s.drainFifo(true, error)) return false;
        if (!s.encode(s.audio, s.audioStream, nullptr, error)) return false;
    }
    // Writes the packets the muxer still holds and completes the index, so both encoders must be
    // empty first.
    int rc = av_write_trailer(s.format);
    if (rc < 0) return s.fail("cannot write: " + avError(rc), error);
    // Closing writes out buffered bytes and can report an error such as a full disk, so it comes
    // before the rename. It also clears pb, which keeps the destructor from closing it again.
    rc = avio_closep(&s.format->pb);
    if (rc < 0) return s.fail("cannot write: " + avError(rc), error);
    return s.file.commit(error);
}
