// swfdemo: writes the project's own demo movie: filled shapes, curves and lines over a few
// frames, with background colours, frame labels and a stop action at the end.
#include <cerrno>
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
    "Writes the demo movie (version 4, 550 x 400 pixels, 12 frames per second, 8 frames):\n"
    "a framed rectangle, a disc drawn with curves that rolls across the stage, a zigzag line\n"
    "and a star, frame labels \"start\" and \"end\", a change of background colour, and a\n"
    "stop action on the last frame.\n";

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
    header.frames = 8;

    std::vector<Bytes> tags;
    tags.push_back(setBackgroundColor(200, 220, 255));
    tags.push_back(framedRect(1));
    tags.push_back(disc(2, 900));
    tags.push_back(zigzag(3));
    tags.push_back(star(4));
    // Frame 0: everything on stage.
    tags.push_back(frameLabel("start"));
    tags.push_back(placeObject2(1, 1));
    tags.push_back(placeObject2(2, 2, 1500, 5000));
    tags.push_back(placeObject2(3, 3));
    tags.push_back(showFrame());
    // Frames 1 to 6: the disc rolls right; the star appears on frame 2, the sky darkens on 4.
    for (int f = 1; f <= 6; ++f) {
        tags.push_back(placeObject2(2, -1, 1500 + f * 1200, 5000, true));
        if (f == 2) tags.push_back(placeObject2(4, 4, 8200, 2200));
        if (f == 4) tags.push_back(setBackgroundColor(120, 140, 200));
        tags.push_back(showFrame());
    }
    // Frame 7: the star leaves, and the movie stops here.
    tags.push_back(frameLabel("end"));
    tags.push_back(removeObject2(4));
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
