/*
 * Plays a headless movie tick by tick and passes the wanted pictures, and for video their sound,
 * to a GIF or video writer. exportMovie picks the writer and sets up a Playback, whose run loop
 * serves both outputs and calls back into the writer and the progress report. A video takes one
 * pass. A GIF takes two, because its palette and its loop flag must be known before the file is
 * opened, and the second pass starts from a fresh player since the first one ends beyond the last
 * frame.
 */
#include "exporter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <vector>

#include "gifpalette.h"
#include "gifwriter.h"
#include "inspect.h"
#include "videowriter.h"

namespace {

double nowSeconds() {
    using namespace std::chrono;
    // A steady clock, so elapsed times stay right when the system time is changed during an
    // export.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Only text is lowered, so ending must be given in lower case. The strict size comparison means a
// bare ".gif" with no name before it does not match.
bool endsWith(const std::string &text, const char *ending) {
    std::string lower;
    // tolower is undefined for negative values, which a plain char holds for non-ASCII bytes,
    // hence the cast to unsigned char first.
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string e(ending);
    return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
}

// Plays ticks 1 to last + 1 and hands on the pictures of frames first..last and the sound of
// their ticks; what the ticks before play is mixed too and dropped, so the sound stays in step.
struct Playback {
    // Keeps references to the player and the script, so both must outlive every call of run.
    Playback(HeadlessPlayer &p, const EventScript &s, int32_t f, int32_t l)
        : player(p), script(s), first(f), last(l) {}

    HeadlessPlayer &player;
    const EventScript &script;
    int32_t first;
    int32_t last;
    bool pictures = true;
    bool sound = false;
    bool transparent = false;
    // Must be set before run while pictures is true, as onSound must while sound is true: run
    // calls them without a check. The other two callbacks may stay empty.
    std::function<bool(const RgbaView &, std::string *)> onPicture;
    std::function<bool(const int16_t *, uint32_t, std::string *)> onSound;
    std::function<void()> onFrameDone;
    std::function<void()> onTick;  // after every tick, kept or not

    bool run(std::string *error) {
        std::vector<DeliveredEvent> delivered;
        std::vector<uint8_t> rgb, rgba;
        std::vector<int16_t> samples;
        int64_t mixed = 0;
        // At least 1 ms, so that each tick moves the sound's end forward.
        const int32_t period = std::max(player.framePeriod(), 1);
        for (int32_t frame = 0; frame <= last; ++frame) {
            int32_t tick = frame + 1;
            player.tick();
            for (const ScriptedEvent &e : script.eventsAfterTick(tick))
                player.deliver(e, delivered);
            // The export reports neither delivered events nor requested URLs, so both are dropped
            // each tick and the list does not grow with the movie.
            delivered.clear();
            player.takeUrls();
            bool keep = frame >= first;
            if (onTick) onTick();
            if (keep && pictures) {
                if (!readRgba(player, transparent, rgb, rgba)) {
                    if (error) *error = "cannot read the window back";
                    return false;
                }
                // The view borrows rgba, which the next frame overwrites; a sink that needs the
                // pixels later must copy them.
                RgbaView view{rgba.data(), player.getWidth(), player.getHeight()};
                if (!onPicture(view, error)) return false;
            }
            if (sound) {
                // The end is worked out from the movie's start, not added up per tick, so rounding
                // never accumulates. With a 33 ms period the ends are 1455, 2910, 4365 and 5821:
                // the fourth tick gets 1456 sample frames where the others got 1455.
                int64_t end = int64_t{tick} * period * kExportAudioRate / 1000;
                while (mixed < end) {
                    uint32_t n = static_cast<uint32_t>(std::min<int64_t>(end - mixed, 4096));
                    // Two values per sample frame, left and right interleaved; n counts frames,
                    // not values.
                    samples.resize(size_t{n} * 2);
                    FlashMixAudio(player.getHandle(), samples.data(), n, kExportAudioRate);
                    mixed += n;
                    if (keep && !onSound(samples.data(), n, error)) return false;
                }
            }
            if (keep && onFrameDone) onFrameDone();
        }
        return true;
    }
};

// Gives 0 when the timeline cannot be inspected. Repeated failures thus look like a movie standing
// still, which exportMovie takes as not looping.
int32_t currentFrame(HeadlessPlayer &player) {
    TimelineInfo timeline{};
    return FlashInspectTimeline(player.getHandle(), &timeline) ? timeline.currentFrame : 0;
}

}  // namespace

bool readRgba(const HeadlessPlayer &player, bool transparent, std::vector<uint8_t> &rgb,
              std::vector<uint8_t> &rgba) {
    if (!player.readRgb(rgb)) return false;
    // No byte equals -1, so while the background stays unset no pixel matches and the picture
    // comes out opaque.
    int32_t r = -1, g = -1, b = -1;
    if (transparent) FlashInspectBackground(player.getHandle(), &r, &g, &b);
    size_t pixels = rgb.size() / 3;
    rgba.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t *p = &rgb[i * 3];
        uint8_t *q = &rgba[i * 4];
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        // The test is by exact colour alone: artwork drawn in the background colour turns
        // transparent too, while edge pixels blended with it stay opaque.
        q[3] = transparent && p[0] == r && p[1] == g && p[2] == b ? 0 : 255;
    }
    return true;
}

OutputKind outputKindOf(const std::string &path) {
    if (endsWith(path, ".png")) return OutputKind::Png;
    if (endsWith(path, ".mp4")) return OutputKind::Mp4;
    if (endsWith(path, ".webm")) return OutputKind::WebM;
    if (endsWith(path, ".gif")) return OutputKind::Gif;
    return OutputKind::Unknown;
}

// Elapsed time counts from here. The verb is kept as a pointer, so it must outlive the object; a
// string literal does.
ExportProgress::ExportProgress(ProgressStyle s, int32_t n, const char *v)
    : style(s), frames(n), verb(v), startSeconds(nowSeconds()) {}

void ExportProgress::frameDone() {
    ++done;
    if (style == ProgressStyle::Json) {
        std::fprintf(stderr, "{\"frame\":%d,\"frames\":%d,\"elapsed\":%.3f}\n", done, frames,
                     nowSeconds() - startSeconds);
    } else if (style == ProgressStyle::Human && frames > 50 && (done % 50 == 0 || done == frames)) {
        // A run of 120 frames reports at 50, 100 and 120; one of 50 or fewer prints nothing in
        // this style.
        std::fprintf(stderr, "swfrender: %d of %d frames %s\n", done, frames, verb);
    }
}

bool exportMovie(const PlayerMaker &makePlayer, const EventScript &script, const ExportJob &job,
                 std::string *error) {
    std::unique_ptr<HeadlessPlayer> player = makePlayer(error);
    if (!player) return false;
    const int32_t period = std::max(player->framePeriod(), 1);
    const int width = player->getWidth(), height = player->getHeight();
    ExportProgress progress(job.progress, job.last - job.first + 1, "written");

    if (job.kind == OutputKind::Gif) {
        // A first run learns the colours of every picture (for the movie's palette) and
        // whether the movie goes round after the last frame, which the file says first.
        GifPalette palette;
        // This pass is needed even with a palette per frame, since the loop flag comes from it;
        // then pictures is off and no window is read back.
        Playback learn(*player, script, job.first, job.last);
        learn.pictures = job.moviePalette;
        learn.onPicture = [&](const RgbaView &v, std::string *) {
            palette.add(v.rgba, static_cast<size_t>(v.width) * v.height);
            return true;
        };
        // It goes round when the tick after the last shows a frame the export already showed
        // (a movie that stops stays where it is; an excerpt goes on to a new frame).
        std::vector<bool> seen;
        learn.onTick = [&] {
            // Ticks before job.first mark their frames as well, so a jump back to before an
            // excerpt also counts as going round.
            size_t f = static_cast<size_t>(std::max(currentFrame(*player), 0));
            if (f >= seen.size()) seen.resize(f + 1, false);
            seen[f] = true;
        };
        if (!learn.run(error)) return false;
        int32_t lastShown = currentFrame(*player);
        player->tick();
        int32_t next = currentFrame(*player);
        // If the run ended on frame 2 and the extra tick gives 0, the movie loops. Staying on 2,
        // or going on to an unseen 3, means it does not.
        bool loops = next != lastShown && next >= 0 && static_cast<size_t>(next) < seen.size() &&
                     seen[static_cast<size_t>(next)];
        // Must come before gif.open, which writes the palette's colours into the file. The writer
        // keeps a pointer to the palette, so the palette is declared first and outlives it.
        if (job.moviePalette) palette.build();
        // Destroys the first player, to which learn still holds a reference; learn must not run
        // again after this.
        player = makePlayer(error);
        if (!player) return false;

        GifWriter gif;
        GifSettings settings;
        settings.width = width;
        settings.height = height;
        settings.framePeriodMs = period;
        settings.moviePalette = job.moviePalette ? &palette : nullptr;
        settings.loop = loops;
        if (!gif.open(job.out, settings, error)) return false;
        Playback write(*player, script, job.first, job.last);
        write.onPicture = [&](const RgbaView &v, std::string *e) { return gif.writeFrame(v, e); };
        write.onFrameDone = [&] { progress.frameDone(); };
        return write.run(error) && gif.finish(error);
    }

    VideoWriter video;
    VideoSettings settings;
    // Every kind but GIF and WebM ends up as MP4 here, so callers have to sort out Png and Unknown
    // beforehand.
    settings.container = job.kind == OutputKind::WebM ? VideoContainer::WebM : VideoContainer::Mp4;
    settings.width = width;
    settings.height = height;
    settings.framePeriodMs = period;
    settings.crf = job.crf;
    settings.alpha = job.transparent;
    settings.audio = job.audio;
    settings.audioRate = kExportAudioRate;
    if (!video.open(job.out, settings, error)) return false;
    Playback write(*player, script, job.first, job.last);
    write.sound = job.audio;
    write.transparent = job.transparent;
    write.onPicture = [&](const RgbaView &v, std::string *e) { return video.writeFrame(v, e); };
    write.onSound = [&](const int16_t *s, uint32_t n, std::string *e) {
        return video.writeAudio(s, n, e);
    };
    write.onFrameDone = [&] { progress.frameDone(); };
    // finish is reached only when all frames were accepted; after a failure the writer is
    // destroyed unfinished.
    return write.run(error) && video.finish(error);
}
