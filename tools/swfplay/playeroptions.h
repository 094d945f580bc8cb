// PlayerOptions: swfplay's command line.
#ifndef SWF_TOOLS_SWFPLAY_PLAYEROPTIONS_H
#define SWF_TOOLS_SWFPLAY_PLAYEROPTIONS_H

#include <string>
#include <vector>

extern const char kPlayerUsage[];

struct PlayerOptions {
    std::vector<std::string> files;  // movies and pages, in the order given
    std::string plugin;              // empty: libnpswf.so beside the binary
    int width = 0;                   // --size for movies given directly; 0: the movie's own
    int height = 0;
    bool trace = true;
    std::string traceDir;  // empty: the current folder
    bool openUrls = false;
    bool mute = false;  // the whole audio output muted
    bool loop = true;   // --no-loop: every movie stops at its last frame
    bool help = false;
    bool version = false;
};

// The version line of --version.
extern const char kPlayerVersion[];

// Parses argv. Returns 0 when the program should go on (or print the usage, with help set), 2
// with a one-line message in error for bad arguments.
int parsePlayerOptions(int argc, const char *const *argv, PlayerOptions &o, std::string &error);

#endif
