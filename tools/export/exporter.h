// The export of a movie's frames to a video or GIF file: plays the movie headless, hands each
// picture and the sound of its tick to the writer as soon as it is drawn, and reports progress.
#ifndef SWF_TOOLS_EXPORT_EXPORTER_H
#define SWF_TOOLS_EXPORT_EXPORTER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eventscript.h"
#include "headlessplayer.h"

enum class OutputKind { Png, Mp4, WebM, Gif, Unknown };

// By the name's ending, in any case: ".png", ".mp4", ".webm", ".gif".
OutputKind outputKindOf(const std::string &path);

enum class ProgressStyle {
    Quiet,
    Human,  // "swfrender: K of N frames written" every 50 frames and at the end
    Json,   // {"frame":K,"frames":N,"elapsed":SECONDS} a line, every frame
};

// Reports how far a run of frames has come, on standard error.
class ExportProgress {
  public:
    ExportProgress(ProgressStyle style, int32_t frames, const char *verb);
    void frameDone();

  private:
    ProgressStyle style;
    int32_t frames;
    int32_t done = 0;
    const char *verb;
    double startSeconds;
};

struct ExportJob {
    std::string out;
    OutputKind kind = OutputKind::Mp4;
    int32_t first = 0;  // frames first..last, frame N the picture after tick N+1
    int32_t last = 0;
    int crf = -1;
    bool moviePalette = true;  // GIF: one palette for the movie, else one per frame
    bool audio = true;         // video: a sound track
    bool transparent = false;  // WebM: the stage background left transparent
    ProgressStyle progress = ProgressStyle::Human;
};

// Makes a fresh player, loaded and attached at the export's size; the GIF export with the
// movie's palette plays the movie twice, once to learn its colours.
using PlayerMaker = std::function<std::unique_ptr<HeadlessPlayer>(std::string *error)>;

// False with a one-line reason; nothing is left under job.out then.
bool exportMovie(const PlayerMaker &makePlayer, const EventScript &script, const ExportJob &job,
                 std::string *error);

// The window's picture as RGBA; with transparent, the pixels of the stage's background colour
// get alpha 0 (the colour is kept), all others 255.
bool readRgba(const HeadlessPlayer &player, bool transparent, std::vector<uint8_t> &rgb,
              std::vector<uint8_t> &rgba);

// The rate of the sound the exports mix.
constexpr uint32_t kExportAudioRate = 44100;

#endif
