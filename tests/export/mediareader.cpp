/*
 * Decodes a whole media file in one call and returns its measurements and pixels in a plain
 * struct, with failures to open or decode reported as text in the error field. The video path
 * opens the container and the decoders, then feeds packets one at a time: after each send, a
 * lambda drains that decoder, and a final null packet flushes what it held back. Both lambdas
 * share one frame and write into the same result. The GIF path loads the images at once and paints
 * them in order onto one screen, saving a copy after each.
 */
#include "mediareader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Owns the FFmpeg objects, so that an early return in decodeVideo releases whatever exists by
// then. The free functions accept pointers that are still null.
struct Reader {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    ~Reader() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(sws);
    }
};

// Returns null when no decoder is found or when opening fails: avcodec_free_context also resets c.
// A null codec means the default decoder for the stream's codec id.
AVCodecContext *openDecoder(AVStream *stream, const AVCodec *codec) {
    if (!codec) codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext *c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, stream->codecpar);
    c->pkt_timebase = stream->time_base;
    if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
    return c;
}

}  // namespace

DecodedVideo decodeVideo(const std::string &path, bool alphaDecoder) {
    DecodedVideo out;
    av_log_set_level(AV_LOG_ERROR);
    Reader r;
    if (avformat_open_input(&r.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(r.format, nullptr) < 0) {
        out.error = "cannot open " + path;
        return out;
    }
    int vi = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int ai = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (vi < 0) {
        out.error = "no video stream";
        return out;
    }
    AVStream *vs = r.format->streams[vi];
    // If FFmpeg was built without libvpx the lookup gives null, and openDecoder falls back to the
    // default decoder.
    const AVCodec *vcodec = alphaDecoder ? avcodec_find_decoder_by_name("libvpx-vp9") : nullptr;
    r.video = openDecoder(vs, vcodec);
    if (!r.video) {
        out.error = "no decoder";
        return out;
    }
    out.videoCodec = avcodec_get_name(vs->codecpar->codec_id);
    out.width = vs->codecpar->width;
    out.height = vs->codecpar->height;
    out.rateNum = vs->avg_frame_rate.num;
    out.rateDen = vs->avg_frame_rate.den;
    AVDictionaryEntry *alpha = av_dict_get(vs->metadata, "alpha_mode", nullptr, 0);
    out.alphaTagged = alpha && std::strcmp(alpha->value, "1") == 0;
    AVStream *as = ai >= 0 ? r.format->streams[ai] : nullptr;
    if (as) {
        r.audio = openDecoder(as, nullptr);
        out.audioCodec = avcodec_get_name(as->codecpar->codec_id);
        out.audioRate = as->codecpar->sample_rate;
    }
    int64_t samples = 0;
    // One packet can yield no picture or several, so this loops until the decoder wants more input
    // or has ended.
    auto takeVideo = [&]() {
        while (avcodec_receive_frame(r.video, r.frame) == 0) {
            ++out.frames;
            int w = r.frame->width, h = r.frame->height;
            // The context is reused while size and pixel format stay the same. Input and output
            // sizes are equal, so only the pixel format is converted.
            r.sws =
                sws_getCachedContext(r.sws, w, h, static_cast<AVPixelFormat>(r.frame->format), w, h,
                                     AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
            // swscale writes whole vectors: an aligned row and some slack, then packed rows.
            int stride = (w * 4 + 63) / 64 * 64;
            // For a width of 100, a row's 400 bytes are rounded up to a stride of 448.
            std::vector<uint8_t> wide(static_cast<size_t>(stride) * h + 64);
            uint8_t *planes[1] = {wide.data()};
            int strides[1] = {stride};
            sws_scale(r.sws, r.frame->data, r.frame->linesize, 0, h, planes, strides);
            std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
            for (int y = 0; y < h; ++y) {
                std::memcpy(&rgba[size_t(y) * w * 4], &wide[size_t(y) * stride], size_t(w) * 4);
            }
            // The copy has to come before the move below, which empties rgba. With a single
            // picture, first and last are equal.
            if (out.frames == 1) out.first = rgba;
            out.last = std::move(rgba);
            int64_t pts = r.frame->best_effort_timestamp;
            // Timestamps count time base units: 500 at 1/1000 is 0.5 seconds.
            double time = pts * av_q2d(vs->time_base);
            if (out.frames == 1) out.firstPictureTime = time;
            out.lastPictureTime = std::max(out.lastPictureTime, time);
        }
    };
    auto takeAudio = [&]() {
        while (avcodec_receive_frame(r.audio, r.frame) == 0) {
            // nb_samples counts per channel, so dividing the total by the rate gives seconds for
            // any number of channels.
            samples += r.frame->nb_samples;
            // Peak and onset are measured for float samples only; other formats still count
            // towards the length.
            if (r.frame->format == AV_SAMPLE_FMT_FLTP || r.frame->format == AV_SAMPLE_FMT_FLT) {
                int planes =
                    r.frame->format == AV_SAMPLE_FMT_FLTP ? r.frame->ch_layout.nb_channels : 1;
                int count = r.frame->format == AV_SAMPLE_FMT_FLTP
                                ? r.frame->nb_samples
                                : r.frame->nb_samples * r.frame->ch_layout.nb_channels;
                // Interleaved samples advance time once per channel group: in stereo, i = 5
                // belongs to sample 2.
                int step = planes == 1 ? r.frame->ch_layout.nb_channels : 1;
                double start = r.frame->best_effort_timestamp * av_q2d(as->time_base);
                for (int p = 0; p < planes; ++p) {
                    const float *f = reinterpret_cast<const float *>(r.frame->data[p]);
                    for (int i = 0; i < count; ++i) {
                        double a = std::fabs(f[i]);
                        out.audioPeak = std::max(out.audioPeak, a);
                        double at = start + double(i / step) / r.frame->sample_rate;
                        // Planes are scanned one after another, so a later channel may still hold
                        // an earlier onset. A negative value means none found yet.
                        if (a > 0.05 && (out.audioOnset < 0 || at < out.audioOnset)) {
                            out.audioOnset = at;
                        }
                    }
                }
            }
        }
    };
    while (av_read_frame(r.format, r.packet) >= 0) {
        if (r.packet->stream_index == vi) {
            avcodec_send_packet(r.video, r.packet);
            takeVideo();
        } else if (r.audio && r.packet->stream_index == ai) {
            avcodec_send_packet(r.audio, r.packet);
            takeAudio();
        }
        av_packet_unref(r.packet);
    }
    // A null packet starts draining: decoders may hold back pictures for reordering, and the last
    // ones would be lost without it.
    avcodec_send_packet(r.video, nullptr);
    takeVideo();
    if (r.audio) {
        avcodec_send_packet(r.audio, nullptr);
        takeAudio();
        if (out.audioRate) out.audioSeconds = double(samples) / out.audioRate;
    }
    return out;
}

DecodedGif decodeGif(const std::string &path) {
    DecodedGif out;
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) {
        out.error = "cannot open " + path;
        return out;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        out.error = "cannot decode " + path;
        DGifCloseFile(gif, &code);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // giflib files the extensions before an image with that image.
    auto findLoop = [&](const ExtensionBlock *blocks, int count) {
        for (int i = 0; i < count; ++i) {
            const ExtensionBlock &b = blocks[i];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
                out.loops = true;
            }
        }
    };
    // This list holds the extensions that follow the last image; a repeat extension normally
    // stands before the first one.
    findLoop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    if (gif->ImageCount > 0) {
        findLoop(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
    }
    // Starts black and is kept across images, so each one paints over the result of those before
    // it.
    std::vector<uint8_t> screen(static_cast<size_t>(out.width) * out.height * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        // Stays in force when the image has no graphics control block. The zeroed struct alone
        // would make colour index 0 transparent.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        out.delays.push_back(control.DelayTime);
        const ColorMapObject *map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc &d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                int index = image.RasterBits[y * d.Width + x];
                // Skipped pixels keep what earlier images left there.
                if (index == control.TransparentColor || !map || index >= map->ColorCount) continue;
                int sx = d.Left + x, sy = d.Top + y;
                if (sx >= out.width || sy >= out.height) continue;
                uint8_t *p = &screen[(static_cast<size_t>(sy) * out.width + sx) * 3];
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
            }
        }
        out.screens.push_back(screen);
    }
    // Frees the saved images and colour maps, so it must follow the last use of them.
    DGifCloseFile(gif, &code);
    return out;
}
