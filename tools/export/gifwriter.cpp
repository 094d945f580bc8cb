/*
 * Writes pictures as an animated GIF in which each image after the first covers just the rectangle
 * that changed, with unchanged pixels inside it transparent. The calls go open, writeFrame per
 * picture, finish. writeFrame compares a picture with the previous one and holds the resulting
 * image back in State, since its delay is unknown until a different picture arrives; flushPending
 * then writes it through emitImage. The data goes to a temporary path, and finish commits it once
 * the library has closed the file.
 */
#include "gifwriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "partialfile.h"

namespace {

// The largest delay one image can carry, in hundredths.
constexpr int64_t kMaxDelay = 65535;

// GifErrorString gives null for codes it does not know, 0 among them, so the number is shown
// instead.
std::string gifError(int code) {
    const char *text = GifErrorString(code);
    return text ? text : "giflib error " + std::to_string(code);
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A colour map of at least colours + 1 entries (the one after the colours is the transparent
// index), rounded up to the power of two GIF needs.
ColorMapObject *makeMap(const std::vector<uint32_t> &colours) {
    // 3 colours need 4 entries and give a map of 4; 4 colours need 5 and give 8; the full 255 give
    // 256. Spare entries stay black.
    int size = 2;
    while (size < static_cast<int>(colours.size()) + 1) size *= 2;
    std::vector<GifColorType> entries(size, GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i) {
        entries[i].Red = static_cast<GifByteType>(colours[i] >> 16);
        entries[i].Green = static_cast<GifByteType>(colours[i] >> 8);
        entries[i].Blue = static_cast<GifByteType>(colours[i]);
    }
    // The library copies the entries, so the local vector may go; the caller frees the returned
    // map.
    return GifMakeMapObject(size, entries.data());
}

}  // namespace

int GifWriter::delayOf(int64_t startMs, int64_t endMs) {
    // Rounds points in time rather than durations, so the delays add up to the true length. At 83
    // ms a frame the ends round to 8, 17, 25 and 33 hundredths, giving delays of 8, 9, 8 and 8.
    auto hundredths = [](int64_t ms) { return (ms + 5) / 10; };
    return static_cast<int>(hundredths(endMs) - hundredths(startMs));
}

struct GifWriter::State {
    GifSettings settings;
    PartialFile file;
    std::string path;
    GifFileType *gif = nullptr;
    GifPalette framePalette;        // for a palette per frame
    std::vector<uint8_t> previous;  // the last picture, RGBA
    // False until the first picture is taken in: that one is written whole and without a
    // transparent index.
    bool havePrevious = false;
    // The image waiting for its delay to be known: a picture equal to it may follow.
    bool pending = false;
    Rect pendingRect;
    std::vector<uint8_t> pendingIndices;
    std::vector<uint32_t> pendingColours;  // its own palette; empty with the movie's
    int pendingTransparent = -1;
    int64_t pendingStartMs = 0;
    int64_t pendingEndMs = 0;
    // Counts pictures received, unchanged ones included, and so gives the time; images counts what
    // was written, fillers included.
    int64_t frames = 0;
    int images = 0;

    // Runs before the members are destroyed, so the library's handle on the file is closed before
    // the PartialFile goes.
    ~State() {
        if (gif) {
            int ignored = 0;
            EGifCloseFile(gif, &ignored);
        }
    }

    bool fail(const std::string &what, std::string *error) {
        if (error) *error = path + ": " + what;
        return false;
    }

    bool gifFail(std::string *error) {
        return fail("cannot write: " + gifError(gif ? gif->Error : 0), error);
    }

    bool emitImage(const Rect &r, const std::vector<uint8_t> &indices,
                   const std::vector<uint32_t> &colours, int transparent, int delay,
                   std::string *error) {
        GraphicsControlBlock control{};
        // Leaves the image on screen when the next one comes. The transparent pixels rely on this:
        // they show what earlier images drew.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delay;
        control.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // The control extension applies to the image that follows it, so it has to be written
        // before the descriptor.
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) {
            return gifFail(error);
        }
        // Without colours of its own the image gets no local map and readers use the global one.
        ColorMapObject *map = colours.empty() ? nullptr : makeMap(colours);
        if (!colours.empty() && !map) return fail("out of memory for a palette", error);
        int rc = EGifPutImageDesc(gif, r.x, r.y, r.w, r.h, false, map);
        GifFreeMapObject(map);
        if (rc == GIF_ERROR) return gifFail(error);
        for (int y = 0; y < r.h; ++y) {
            // Rows lie packed at the rectangle's width, not the picture's. The cast is there
            // because EGifPutLine takes a non-const pointer.
            auto *row = const_cast<GifPixelType *>(indices.data() + static_cast<size_t>(y) * r.w);
            if (EGifPutLine(gif, row, r.w) == GIF_ERROR) return gifFail(error);
        }
        ++images;
        return true;
    }

    // Writes the waiting image with its delay; a delay longer than one image carries is
    // continued by single transparent pixels.
    bool flushPending(std::string *error) {
        if (!pending) return true;
        pending = false;
        int64_t delay = delayOf(pendingStartMs, pendingEndMs);
        int first = static_cast<int>(std::min(delay, kMaxDelay));
        if (!emitImage(pendingRect, pendingIndices, pendingColours, pendingTransparent, first,
                       error)) {
            return false;
        }
        // A delay of 70000 hundredths puts 65535 on the image and leaves 4465 for one filler.
        delay -= first;
        while (delay > 0) {
            int part = static_cast<int>(std::min(delay, kMaxDelay));
            std::vector<uint32_t> colours{0};
            // One black entry makes a map of two, so index 1 is the spare one and serves as
            // transparent: the filler changes nothing on screen.
            if (!emitImage(Rect{0, 0, 1, 1}, std::vector<uint8_t>{1}, colours, 1, part, error)) {
                return false;
            }
            delay -= part;
        }
        return true;
    }
};

GifWriter::GifWriter() = default;
GifWriter::~GifWriter() = default;

int GifWriter::imageCount() const {
    return state ? state->images : 0;
}

bool GifWriter::open(const std::string &path, const GifSettings &settings, std::string *error) {
    // A repeated open drops the earlier State and closes its file if that was left unfinished.
    state = std::make_unique<State>();
    State &s = *state;
    s.settings = settings;
    s.path = path;
    // GIF stores sides in 16 bits. The check runs before a file is begun, so bad settings leave
    // nothing on disk.
    if (settings.width < 1 || settings.height < 1 || settings.width > 65535 ||
        settings.height > 65535 || settings.framePeriodMs < 1) {
        return s.fail("a GIF holds pictures of 1 to 65535 pixels a side", error);
    }
    std::string why;
    if (!s.file.begin(path, &why)) {
        if (error) *error = why;
        return false;
    }
    int code = 0;
    // false lets the library overwrite a file that already exists at the temporary path.
    s.gif = EGifOpenFileName(s.file.getTempPath().c_str(), false, &code);
    if (!s.gif) return s.fail("cannot write: " + gifError(code), error);
    // Chooses GIF89a, which the delay, transparency and loop extensions need. The screen
    // descriptor writes the version, so this has to come first.
    EGifSetGifVersion(s.gif, true);
    ColorMapObject *global =
        settings.moviePalette ? makeMap(settings.moviePalette->getColours()) : nullptr;
    int rc = EGifPutScreenDesc(s.gif, settings.width, settings.height, 8, 0, global);
    GifFreeMapObject(global);
    if (rc == GIF_ERROR) return s.gifFail(error);
    if (settings.loop) {
        // The application extension browsers read as "repeat forever" (a count of 0).
        static const GifByteType name[] = "NETSCAPE2.0";
        // A sub-block number of 1, then the repeat count in two bytes, low byte first.
        static const GifByteType forever[] = {1, 0, 0};
        if (EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(s.gif, 11, name) == GIF_ERROR ||
            EGifPutExtensionBlock(s.gif, 3, forever) == GIF_ERROR ||
            EGifPutExtensionTrailer(s.gif) == GIF_ERROR) {
            return s.gifFail(error);
        }
    }
    s.previous.assign(static_cast<size_t>(settings.width) * settings.height * 4, 0);
    return true;
}

bool GifWriter::writeFrame(const RgbaView &view, std::string *error) {
    // False without a reason when open has not succeeded or finish has already closed the file.
    if (!state || !state->gif) return false;
    State &s = *state;
    const int w = s.settings.width, h = s.settings.height;
    if (view.width != w || view.height != h || !view.rgba) {
        return s.fail("a picture of another size", error);
    }
    const GifPalette *moviePalette = s.settings.moviePalette;
    int64_t startMs = s.frames * s.settings.framePeriodMs;
    int64_t endMs = startMs + s.settings.framePeriodMs;
    ++s.frames;
    // What changed since the last picture; with the movie's palette, what maps to another
    // index (two colours of one index look the same in the file).
    auto same = [&](size_t i) {
        const uint8_t *a = view.rgba + i * 4, *b = s.previous.data() + i * 4;
        // Alpha is not compared, since the GIF does not store it.
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return true;
        // In an exact palette different colours have different indices, and a palette per frame
        // gives no common indices, so in both cases a different colour is a change.
        if (!moviePalette || moviePalette->isExact()) return false;
        return moviePalette->indexOf(a[0], a[1], a[2]) == moviePalette->indexOf(b[0], b[1], b[2]);
    };
    Rect r{0, 0, w, h};
    if (s.havePrevious) {
        // The limits start inverted; x1 still at -1 after the scan means that no pixel changed.
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y) {
            size_t row = static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                if (same(row + x)) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        if (x1 < 0) {
            // Nothing changed: the frame before is shown for longer.
            s.pendingEndMs = endMs;
            return true;
        }
        r = Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    // Has to come before the pending fields are filled again below, or the waiting image would be
    // lost.
    if (!s.flushPending(error)) return false;

    std::vector<uint32_t> colours;
    const GifPalette *palette = moviePalette;
    if (!palette) {
        // This frame's own palette, from the pixels it changes.
        s.framePalette.reset();
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                size_t i = static_cast<size_t>(y) * w + x;
                // Pixels that will be transparent are left out, so all the palette's colours go to
                // what is really drawn.
                if (!s.havePrevious || !same(i)) s.framePalette.add(view.rgba + i * 4, 1);
            }
        }
        s.framePalette.build();
        palette = &s.framePalette;
        colours = palette->getColours();
    }
    // The index just after the colours, for which makeMap leaves room: with 3 colours the pixels
    // use 0 to 2 and 3 is transparent. At most 255 colours keep it within a byte.
    int transparent = s.havePrevious ? static_cast<int>(palette->getColours().size()) : -1;
    s.pendingIndices.resize(static_cast<size_t>(r.w) * r.h);
    uint8_t *out = s.pendingIndices.data();
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            size_t i = static_cast<size_t>(y) * w + x;
            const uint8_t *p = view.rgba + i * 4;
            *out++ = transparent >= 0 && same(i) ? static_cast<uint8_t>(transparent)
                                                 : palette->indexOf(p[0], p[1], p[2]);
        }
    }
    s.pending = true;
    s.pendingRect = r;
    s.pendingColours = std::move(colours);
    s.pendingTransparent = transparent;
    s.pendingStartMs = startMs;
    s.pendingEndMs = endMs;
    // Only now, because same reads the previous picture up to the last index. The copy also means
    // the caller's buffer is not needed after the return.
    std::memcpy(s.previous.data(), view.rgba, s.previous.size());
    s.havePrevious = true;
    return true;
}

bool GifWriter::finish(std::string *error) {
    if (!state || !state->gif) return false;
    State &s = *state;
    if (!s.havePrevious) return s.fail("no picture to write", error);
    // The last image is still waiting at this point; its delay ends with the last picture
    // received.
    if (!s.flushPending(error)) return false;
    int code = 0;
    int rc = EGifCloseFile(s.gif, &code);
    // Cleared before the result is checked, so the destructor does not close the file a second
    // time.
    s.gif = nullptr;
    if (rc == GIF_ERROR) return s.fail("cannot write: " + gifError(code), error);
    // The last step, after the library has closed the file; each earlier failure returns without
    // committing.
    return s.file.commit(error);
}
