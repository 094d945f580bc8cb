// swfdemo: writes the project's own demo movie: filled shapes, curves and lines moving over a
// few frames, then two buttons on the last one: one rings a chime and plays the movie again, the
// other asks for a URL.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "swfwriter.h"

using namespace swftest;

namespace {

const char kUsage[] =
    "usage: swfdemo OUT.swf\n"
    "\n"
    "Writes the demo movie (version 4, 550 x 400 pixels, 12 frames per second, 24 frames).\n"
    "From the frame labelled \"start\" a disc drawn with curves rolls across the stage under a\n"
    "framed rectangle and over a zigzag line, a spinning star comes and goes, and the sky\n"
    "darkens. The movie then waits on its last frame, labelled \"end\", with two buttons that\n"
    "light up under the pointer and sink when pressed: the round play button rings a two-note\n"
    "chime (a sound of 16-bit samples made here) and plays the movie again from \"start\"; the\n"
    "square link button asks for the URL https://example.org/ in a new window (\"_blank\").\n";

// A disc of radius r around (cx, cy) from eight quadratic curves.
Bytes disc(uint16_t id, int32_t r) {
    ShapeBuilder s(1);
    int fill = s.solidFill(40, 160, 60);
    int line = s.lineStyle(60, 10, 60, 20);
    // Control points at r / cos(22.5 degrees) on the bisectors, anchors on the circle.
    const int32_t k = r * 1000 / 924;  // control radius
    const int32_t d = r * 707 / 1000;  // anchor at 45 degrees
    const int32_t kd = k * 383 / 1000, kc = k * 924 / 1000;
    s.moveTo(r, 0, -1, fill, line);
    s.curveTo(kc, kd, d, d).curveTo(kd, kc, 0, r);
    s.curveTo(-kd, kc, -d, d).curveTo(-kc, kd, -r, 0);
    s.curveTo(-kc, -kd, -d, -d).curveTo(-kd, -kc, 0, -r);
    s.curveTo(kd, -kc, d, -d).curveTo(kc, -kd, r, 0);
    return s.define(id, -r - 30, r + 30, -r - 30, r + 30);
}

// A pale bar that turns with the disc, so that its roll shows.
Bytes spoke(uint16_t id, int32_t half) {
    ShapeBuilder s(1);
    int fill = s.solidFill(250, 250, 230);
    s.moveTo(-half, -40, -1, fill, -1).lineTo(half, -40).lineTo(half, 40).lineTo(-half, 40);
    s.lineTo(-half, -40);
    return s.define(id, -half, half, -40, 40);
}

Bytes framedRect(uint16_t id) {
    ShapeBuilder s(2);
    int fill = s.solidFill(220, 60, 50);
    int line = s.lineStyle(100, 30, 30, 30);
    s.moveTo(1000, 1000, -1, fill, line).lineTo(5000, 1000).lineTo(5000, 3600).lineTo(1000, 3600);
    s.lineTo(1000, 1000);
    return s.define(id, 950, 5050, 950, 3650);
}

Bytes zigzag(uint16_t id) {
    ShapeBuilder s(1);
    int line = s.lineStyle(40, 20, 20, 160);
    s.moveTo(600, 7200, -1, -1, line);
    for (int i = 1; i <= 10; ++i) s.lineTo(600 + i * 980, i % 2 ? 6400 : 7200);
    return s.define(id, 580, 10420, 6380, 7220);
}

// A five-pointed star: ten points clockwise on screen, so the fill is on the right of each edge.
Bytes star(uint16_t id) {
    ShapeBuilder s(3);
    int fill = s.solidFill(250, 200, 30, 255);
    static const int32_t pts[10][2] = {{0, -1200},    {282, -388}, {1141, -371}, {457, 148},
                                       {705, 971},    {0, 480},    {-705, 971},  {-457, 148},
                                       {-1141, -371}, {-282, -388}};
    s.moveTo(pts[0][0], pts[0][1], -1, fill, -1);
    for (int i = 1; i <= 10; ++i) s.lineTo(pts[i % 10][0], pts[i % 10][1]);
    return s.define(id, -1141, 1141, -1200, 971);
}

struct Rgb {
    uint8_t r, g, b;
};

// A disc of radius r around the origin in one colour, with no outline.
Bytes plainDisc(uint16_t id, Rgb c, int32_t r) {
    ShapeBuilder s(1);
    int fill = s.solidFill(c.r, c.g, c.b);
    const int32_t k = r * 1000 / 924;
    const int32_t d = r * 707 / 1000;
    const int32_t kd = k * 383 / 1000, kc = k * 924 / 1000;
    s.moveTo(r, 0, -1, fill, -1);
    s.curveTo(kc, kd, d, d).curveTo(kd, kc, 0, r);
    s.curveTo(-kd, kc, -d, d).curveTo(-kc, kd, -r, 0);
    s.curveTo(-kc, -kd, -d, -d).curveTo(-kd, -kc, 0, -r);
    s.curveTo(kd, -kc, d, -d).curveTo(kc, -kd, r, 0);
    return s.define(id, -r - 20, r + 20, -r - 20, r + 20);
}

// A square of half side a around the origin with corners rounded by curves.
Bytes roundedSquare(uint16_t id, Rgb c, int32_t a) {
    ShapeBuilder s(1);
    int fill = s.solidFill(c.r, c.g, c.b);
    const int32_t k = a / 4;
    s.moveTo(-a + k, -a, -1, fill, -1).lineTo(a - k, -a).curveTo(a, -a, a, -a + k);
    s.lineTo(a, a - k).curveTo(a, a, a - k, a).lineTo(-a + k, a);
    s.curveTo(-a, a, -a, a - k).lineTo(-a, -a + k).curveTo(-a, -a, -a + k, -a);
    return s.define(id, -a - 20, a + 20, -a - 20, a + 20);
}

// The play sign: a white triangle pointing right, of half height t.
Bytes playSign(uint16_t id, int32_t t) {
    ShapeBuilder s(1);
    int fill = s.solidFill(255, 255, 255);
    s.moveTo(-t * 2 / 3, -t, -1, fill, -1).lineTo(t, 0).lineTo(-t * 2 / 3, t);
    s.lineTo(-t * 2 / 3, -t);
    return s.define(id, -t - 20, t + 20, -t - 20, t + 20);
}

// The link sign: a box open at its top-right corner and an arrow leaving it there (the usual
// sign of a link that opens elsewhere), in white lines, with a filled arrow head.
Bytes linkSign(uint16_t id, int32_t b) {
    ShapeBuilder s(1);
    int line = s.lineStyle(70, 255, 255, 255);
    s.moveTo(0, -b, -1, -1, line).lineTo(-b, -b).lineTo(-b, b).lineTo(b, b).lineTo(b, 0);
    const int32_t e = b * 3 / 2;
    s.moveTo(-b / 4, b / 4).lineTo(e - 160, -e + 160);
    return s.define(id, -b - 60, e + 60, -e - 60, b + 60);
}

Bytes arrowHead(uint16_t id, int32_t b) {
    ShapeBuilder s(1);
    int fill = s.solidFill(255, 255, 255);
    const int32_t e = b * 3 / 2;
    s.moveTo(e, -e, -1, fill, -1).lineTo(e, -e + 330).lineTo(e - 330, -e).lineTo(e, -e);
    return s.define(id, e - 350, e + 20, -e - 20, -e + 350);
}

// A PlaceObject2 that places or moves a character turned by the angle (degrees, clockwise on
// screen) and scaled, at (tx, ty).
Bytes placeTurned(uint16_t depth, int32_t id, double degrees, double scale, int32_t tx, int32_t ty,
                  bool move) {
    const double a = degrees * 3.14159265358979323846 / 180;
    const double c = std::cos(a) * scale, s = std::sin(a) * scale;
    Writer w;
    w.u8(0x04 | (id >= 0 ? 0x02 : 0) | (move ? 0x01 : 0)).u16(depth);
    if (id >= 0) w.u16(static_cast<uint32_t>(id));
    w.matrix(c, -s, s, c, tx, ty);
    return tag(TagPlaceObject2, w);
}

// The chime: two bell-like notes (E6, then C6) of decaying sines with a softer octave partial,
// 16-bit mono samples at 11025 Hz, half a second in all.
constexpr uint32_t kChimeRate = 11025;
Bytes chime(uint32_t *frames) {
    struct Note {
        double hz, start, length;
    };
    const Note notes[] = {{1318.51, 0.0, 0.5}, {1046.50, 0.16, 0.34}};
    const uint32_t n = kChimeRate / 2;
    Writer w;
    for (uint32_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kChimeRate;
        double v = 0;
        for (const Note &note : notes) {
            const double u = t - note.start;
            if (u < 0 || u >= note.length) continue;
            const double attack = u < 0.004 ? u / 0.004 : 1;
            const double release = note.length - u < 0.02 ? (note.length - u) / 0.02 : 1;
            const double env = attack * release * std::exp(-u * 9);
            const double w1 = 2 * 3.14159265358979323846 * note.hz * u;
            v += env * (std::sin(w1) + 0.3 * std::sin(2 * w1));
        }
        const long sample = std::lround(v * 9000);
        w.u16(static_cast<uint16_t>(static_cast<int16_t>(sample)));
    }
    *frames = n;
    return w.data();
}

}  // namespace

int main(int argc, char **argv) {
    const char *path = nullptr;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!optionsDone && std::strcmp(arg, "--") == 0) {
            optionsDone = true;  // what follows is the file name, even one starting with '-'
        } else if (!optionsDone &&
                   (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!optionsDone && std::strcmp(arg, "--version") == 0) {
            std::puts("swfdemo " SWF_VERSION);
            return 0;
        } else if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "swfdemo: unknown option %s (see --help)\n", arg);
            return 2;
        } else if (path) {
            std::fputs("swfdemo: give one file to write (see --help)\n", stderr);
            return 2;
        } else {
            path = arg;
        }
    }
    if (!path) {
        std::fputs("swfdemo: give the file to write (see --help)\n", stderr);
        return 2;
    }
    MovieHeader header;
    header.version = 4;
    header.rate = 12 << 8;
    header.frames = 24;
    const int32_t kLast = 23;

    // Characters: the shapes, the sound, the looks of the two buttons and the buttons.
    enum : uint16_t {
        Rect = 1,
        Disc,
        Zigzag,
        Star,
        Chime,
        PlayRing,
        PlayFaceUp,
        PlayFaceOver,
        PlayFaceDown,
        PlayArrow,
        PlayButton,
        LinkEdge,
        LinkFaceUp,
        LinkFaceOver,
        LinkFaceDown,
        LinkBox,
        LinkHead,
        LinkButton,
        Spoke,
    };
    std::vector<Bytes> tags;
    tags.push_back(setBackgroundColor(200, 220, 255));
    tags.push_back(framedRect(Rect));
    tags.push_back(disc(Disc, 900));
    tags.push_back(zigzag(Zigzag));
    tags.push_back(star(Star));
    tags.push_back(spoke(Spoke, 700));
    uint32_t chimeFrames = 0;
    Bytes chimeSamples = chime(&chimeFrames);
    // Uncompressed, 11025 Hz, 16-bit, mono.
    tags.push_back(defineSound(Chime, 0x06, chimeFrames, chimeSamples));
    // The play button: a dark ring, a green face and a white triangle, each a shape of its own
    // on its own layer; the face lights up under the pointer, face and triangle sink while it is
    // pressed. The hit area is the ring.
    const int32_t kPlayR = 1000, kFaceR = 900, kSink = 40;
    tags.push_back(plainDisc(PlayRing, {20, 90, 30}, kPlayR));
    tags.push_back(plainDisc(PlayFaceUp, {40, 160, 60}, kFaceR));
    tags.push_back(plainDisc(PlayFaceOver, {90, 210, 100}, kFaceR));
    tags.push_back(plainDisc(PlayFaceDown, {30, 120, 45}, kFaceR));
    tags.push_back(playSign(PlayArrow, 450));
    tags.push_back(ButtonBuilder(PlayButton)
                       .record(0x01 | 0x02 | 0x04 | 0x08, PlayRing, 1)
                       .record(0x01, PlayFaceUp, 2)
                       .record(0x02, PlayFaceOver, 2)
                       .record(0x04, PlayFaceDown, 2, 0, kSink)
                       .record(0x01 | 0x02, PlayArrow, 3)
                       .record(0x04, PlayArrow, 3, 0, kSink)
                       .onTransitions(0x008,
                                      [] {  // released over the button
                                          Bytes a = actionGoToLabel("start");
                                          a.push_back(0x06);  // ActionPlay
                                          return a;
                                      }())
                       .define());
    // The chime rings on the release.
    tags.push_back(defineButtonSound(PlayButton, 0, 0, 0, Chime));
    // The link button: the same three looks in blue, a rounded square with the link sign.
    const int32_t kLinkH = 600, kLinkFace = 510;
    tags.push_back(roundedSquare(LinkEdge, {20, 40, 110}, kLinkH));
    tags.push_back(roundedSquare(LinkFaceUp, {50, 90, 200}, kLinkFace));
    tags.push_back(roundedSquare(LinkFaceOver, {100, 140, 240}, kLinkFace));
    tags.push_back(roundedSquare(LinkFaceDown, {40, 70, 160}, kLinkFace));
    tags.push_back(linkSign(LinkBox, 260));
    tags.push_back(arrowHead(LinkHead, 260));
    tags.push_back(ButtonBuilder(LinkButton)
                       .record(0x01 | 0x02 | 0x04 | 0x08, LinkEdge, 1)
                       .record(0x01, LinkFaceUp, 2)
                       .record(0x02, LinkFaceOver, 2)
                       .record(0x04, LinkFaceDown, 2, 0, kSink)
                       .record(0x01 | 0x02, LinkBox, 3)
                       .record(0x04, LinkBox, 3, 0, kSink)
                       .record(0x01 | 0x02, LinkHead, 4)
                       .record(0x04, LinkHead, 4, 0, kSink)
                       .onTransitions(0x008, actionGetURL("https://example.org/", "_blank"))
                       .define());

    // Frame 0: the rectangle, the zigzag and the disc at the left.
    const int32_t kDiscY = 5300, kDiscX0 = 1500, kDiscStep = 380;
    tags.push_back(frameLabel("start"));
    tags.push_back(placeObject2(1, Rect));
    tags.push_back(placeTurned(2, Disc, 0, 1, kDiscX0, kDiscY, false));
    tags.push_back(placeTurned(7, Spoke, 0, 1, kDiscX0, kDiscY, false));
    tags.push_back(placeObject2(3, Zigzag));
    tags.push_back(showFrame());
    // Frames 1 to 22: the disc rolls right (a turn of 360 / (2 pi r) degrees per twip), the star
    // comes in on frame 4 and spins while it grows, the sky darkens from frame 12.
    for (int32_t f = 1; f < kLast; ++f) {
        const int32_t x = kDiscX0 + f * kDiscStep;
        const double turn = f * kDiscStep * 360.0 / (2 * 3.14159265358979323846 * 900);
        tags.push_back(placeTurned(2, -1, turn, 1, x, kDiscY, true));
        tags.push_back(placeTurned(7, -1, turn, 1, x, kDiscY, true));
        if (f >= 4) {
            const double grow = f < 10 ? 0.4 + 0.1 * (f - 4) : 1.0;
            tags.push_back(
                placeTurned(4, f == 4 ? Star : -1, (f - 4) * 15.0, grow, 8200, 2300, f > 4));
        }
        if (f == 12) tags.push_back(setBackgroundColor(160, 180, 230));
        if (f == 16) tags.push_back(setBackgroundColor(120, 140, 200));
        tags.push_back(showFrame());
    }
    // The last frame: the star gives its place to the play button, the link button comes in
    // below it, and the movie waits here for a click.
    tags.push_back(frameLabel("end"));
    tags.push_back(removeObject2(4));
    tags.push_back(placeObject2(5, PlayButton, 8200, 2300));
    tags.push_back(placeObject2(6, LinkButton, 8200, 4300));
    tags.push_back(doAction(actionSimple(0x07)));  // ActionStop
    tags.push_back(showFrame());
    tags.push_back(end());

    Bytes file = movie(header, tags);
    FILE *f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    int reason = errno;
    if (f && std::fclose(f) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        std::fprintf(stderr, "swfdemo: cannot write %s: %s\n", path, std::strerror(reason));
        return 1;
    }
    return 0;
}
