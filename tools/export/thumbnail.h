// Thumbnails: one picture that shows what a movie holds. Many movies open on blank frames, so
// the picture is the first one within the first seconds of ticks that is not a single colour
// (the background alone), else the last of those ticks.
#ifndef SWF_TOOLS_EXPORT_THUMBNAIL_H
#define SWF_TOOLS_EXPORT_THUMBNAIL_H

#include <cstdint>
#include <string>

#include "headlessplayer.h"
#include "pngio.h"

// How much of a movie's start a thumbnail looks at.
constexpr int32_t kThumbnailSearchMs = 10000;
constexpr int kThumbnailWidth = 320;
constexpr int kThumbnailHeight = 240;

// The largest size of the stage's shape (width by height, any unit) that fits the box.
void fitInto(int64_t width, int64_t height, int boxWidth, int boxHeight, int &outWidth,
             int &outHeight);

// The number of ticks the search plays at the given frame period.
int32_t thumbnailTicks(int32_t framePeriodMs);

// Plays the attached player tick by tick (at most thumbnailTicks) and keeps the picture by the
// rule above. tickOut (when given) receives the tick of the picture, from 1.
bool captureThumbnail(HeadlessPlayer &player, RgbImage &image, std::string *error,
                      int32_t *tickOut = nullptr);

#endif
