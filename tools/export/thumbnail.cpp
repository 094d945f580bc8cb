/*
 * Plays a movie until a picture holds more than one colour or the tick limit is reached, and
 * separately works out the size that fits a box.
 */
#include "thumbnail.h"

#include <algorithm>
#include <cmath>

namespace {
bool singleColour(const std::vector<uint8_t> &rgb) {
    for (size_t i = 3; i < rgb.size(); i += 3) {
        if (rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] || rgb[i + 2] != rgb[2]) return false;
    }
    return true;
}
}  // namespace

void fitInto(int64_t width, int64_t height, int boxWidth, int boxHeight, int &outWidth,
             int &outHeight) {
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    // For 550 by 400 in a 320 by 240 box the ratios are 0.582 and 0.6; the smaller gives 320 by
    // 233. The box sides must be at least 1 for the clamps.
    double scale = std::min(double(boxWidth) / double(width), double(boxHeight) / double(height));
    outWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxWidth);
    outHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxHeight);
}

int32_t thumbnailTicks(int32_t framePeriodMs) {
    int32_t period = std::max(framePeriodMs, 1);
    // Rounds up: at 83 ms, 10082 / 83 gives 121 ticks.
    return std::max<int32_t>(1, (kThumbnailSearchMs + period - 1) / period);
}

bool captureThumbnail(HeadlessPlayer &player, RgbImage &image, std::string *error,
                      int32_t *tickOut) {
    int32_t ticks = thumbnailTicks(player.framePeriod());
    image.width = player.getWidth();
    image.height = player.getHeight();
    for (int32_t tick = 1; tick <= ticks; ++tick) {
        player.tick();
        player.takeUrls();
        if (!player.readRgb(image.rgb)) {
            if (error) *error = "cannot read the window back";
            return false;
        }
        if (tickOut) *tickOut = tick;
        // Each read replaces image.rgb, so if no tick breaks the loop the last picture stays.
        if (!singleColour(image.rgb)) break;
    }
    return true;
}
