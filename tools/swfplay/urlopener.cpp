/*
 * Prints a movie's URL requests and, where allowed, starts the desktop's opener for them as a
 * child process. handle runs the whole path: it prints the line from describe, reaps openers that
 * have ended, asks mayOpen, and starts one if fewer than the limit are running. children holds the
 * process ids not yet waited for; reap and the destructor wait for them, so that ended openers do
 * not stay behind as zombies.
 */
#include "urlopener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>

extern char **environ;

namespace {

// The desktop's opener, looked up on PATH.
const char kOpener[] = "xdg-open";

void appendEscaped(std::string &out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        // The backslash is escaped as well, or a URL holding the four characters \x1b would print
        // the same as one holding the ESC byte. ESC is 0x1B, which picks hex[1] and hex[11].
        if (c < 0x20 || c == 0x7F || c == '\\') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
}

// prefix has to be given in lower case, as only the characters of s are lowered.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

UrlOpener::UrlOpener(bool open, FILE *out) : open(open), out(out) {}

UrlOpener::~UrlOpener() {
    for (pid_t pid : children) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string UrlOpener::describe(std::string_view url, std::string_view target) {
    std::string line = "url ";
    appendEscaped(line, url);
    line += " target ";
    appendEscaped(line, target);
    return line;
}

bool UrlOpener::mayOpen(std::string_view url) {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) return false;
    size_t rest = url.find("//") + 2;
    if (rest >= url.size()) return false;  // no host
    for (char ch : url) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool UrlOpener::handle(std::string_view url, std::string_view target) {
    std::string line = describe(url, target);
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
    // Comes before the count below, so that openers that have ended no longer take up a place.
    reap();
    if (!open || !mayOpen(url)) return false;
    if (children.size() >= kMaxRunningOpeners) {
        std::fprintf(stderr, "swfplay: not opening it: %zu openers are still running\n",
                     children.size());
        return false;
    }
    // The URL is the opener's one argument: no shell ever sees it.
    std::string arg(url);
    char *argv[] = {const_cast<char *>(kOpener), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, kOpener, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        std::fprintf(stderr, "swfplay: cannot start %s: %s\n", kOpener, std::strerror(rc));
        return false;
    }
    children.push_back(pid);
    return true;
}

void UrlOpener::reap() {
    for (size_t i = 0; i < children.size();) {
        // waitpid gives 0 while the child runs; its pid or -1 means there is nothing left to wait
        // for. The last entry fills the gap, so i stays put to look at that one next.
        if (waitpid(children[i], nullptr, WNOHANG) != 0) {
            children[i] = children.back();
            children.pop_back();
        } else {
            ++i;
        }
    }
}
