// Reads exported videos and GIFs back through the libraries' own decoders (libavformat and
// libavcodec, giflib), for the export tests.
#ifndef SWF_TESTS_EXPORT_MEDIAREADER_H
#define SWF_TESTS_EXPORT_MEDIAREADER_H

#include <cstdint>
#include <string>
#include <vector>

struct DecodedVideo {
    std::string error;  // empty when read
    std::string videoCodec;
    std::string audioCodec;  // empty without a sound track
    int width = 0;
    int height = 0;
    int rateNum = 0;  // the stream's average frame rate
    int rateDen = 1;
    int frames = 0;  // pictures decoded
    // Seconds; a muxer may shift the whole file so that no packet starts before 0.
    double firstPictureTime = 0;
    double lastPictureTime = 0;
    double audioSeconds = 0;  // decoded samples over the rate
    int audioRate = 0;
    double audioPeak = 0;    // largest absolute sample, 0..1
    double audioOnset = -1;  // seconds: the first sample above a twentieth of full scale
    bool alphaTagged = false;
    // RGBA of the first and last pictures (alpha from the stream when it has one).
    std::vector<uint8_t> first;
    std::vector<uint8_t> last;
};

// alphaDecoder: decode VP9 with libvpx, which reads the alpha the WebM muxer stores beside.
DecodedVideo decodeVideo(const std::string &path, bool alphaDecoder = false);

struct DecodedGif {
    std::string error;
    int width = 0;
    int height = 0;
    bool loops = false;       // a NETSCAPE2.0 repeat extension
    std::vector<int> delays;  // hundredths, per image
    // The screen after each image, composited as a viewer shows it, RGB.
    std::vector<std::vector<uint8_t>> screens;
};

DecodedGif decodeGif(const std::string &path);

#endif
