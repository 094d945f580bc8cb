// FlashMovie: what a FlashHandle points at. Tools and tests include this to look inside a loaded
// movie; hosts use flash.h only.
#ifndef SWF_FLASHMOVIE_H
#define SWF_FLASHMOVIE_H

#include <memory>

#include "flash.h"
#include "graphic.h"
#include "moviebudget.h"
#include "script.h"
#include "sound.h"

struct FlashMovie {
    // The movie's limits and counters: first, so that it outlives the reader, the timelines and
    // the surface that spend it.
    explicit FlashMovie(const MovieLimits &limits = MovieLimits{}) : budget(limits) {}

    MovieBudget budget;
    std::unique_ptr<ScriptParser> movie;
    int32_t framePeriod = 0;  // milliseconds per frame
    std::unique_ptr<GraphicSurface> device;
    std::unique_ptr<SoundOutput> mixer;
    HAB clockContext = nullptr;
};

#endif
