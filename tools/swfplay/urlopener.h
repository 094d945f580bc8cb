// UrlOpener: what swfplay does with a movie's URL requests. Every request is printed on standard
// output with its target. With opening switched on, an http or https URL is handed to the
// desktop's opener (xdg-open) as its one argument, started directly, never through a shell;
// every other scheme (javascript:, file:, mailto:, ...) is only printed.
#ifndef SWF_TOOLS_SWFPLAY_URLOPENER_H
#define SWF_TOOLS_SWFPLAY_URLOPENER_H

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// A movie can ask for a URL on every frame; at most this many openers run at once, and requests
// beyond them are only printed.
constexpr size_t kMaxRunningOpeners = 4;

class UrlOpener {
  public:
    UrlOpener(bool open, FILE *out);
    // Waits for the openers still running.
    ~UrlOpener();
    UrlOpener(const UrlOpener &) = delete;
    UrlOpener &operator=(const UrlOpener &) = delete;

    // Prints the request and, when allowed, opens it. Returns whether an opener was started.
    bool handle(std::string_view url, std::string_view target);
    // Collects openers that have ended (call now and then).
    void reap();

    // The line printed for a request: "url URL target TARGET", control characters and
    // backslashes written as \xNN so that a movie cannot drive the terminal.
    static std::string describe(std::string_view url, std::string_view target);
    // Whether the URL is one the desktop's opener may be given: http or https, nothing that
    // could not be a URL (no control characters or spaces).
    static bool mayOpen(std::string_view url);

  private:
    bool open;
    FILE *out;
    std::vector<pid_t> children;
};

#endif
