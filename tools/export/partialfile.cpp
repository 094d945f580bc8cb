/*
 * Creates an empty hidden file beside the wanted output, lets the caller fill it by name, then
 * renames it to the final name or deletes it. The hidden path is also copied into a process-wide
 * buffer that the signal handler reads. Call begin first: without it commit fails and discard does
 * nothing.
 */
#include "partialfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The hidden file an interrupt removes; one export writes one file at a time.
char gPending[4096];

extern "C" void removePendingAndExit(int signal) {
    // A fixed char array and unlink can be used inside a signal handler, where a std::string that
    // allocates cannot.
    if (gPending[0]) ::unlink(gPending);
    // Default action again, so that the exit status says which signal ended the run.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchInterrupts(const std::string &path) {
    if (path.size() >= sizeof gPending) return;
    std::memcpy(gPending, path.c_str(), path.size() + 1);
    std::signal(SIGINT, removePendingAndExit);
    std::signal(SIGTERM, removePendingAndExit);
}

// The handlers stay installed; with the first byte zero they skip the unlink and just end the
// process.
void stopWatching() {
    gPending[0] = 0;
}

}  // namespace

PartialFile::~PartialFile() {
    discard();
}

bool PartialFile::begin(const std::string &path, std::string *error) {
    discard();
    finalPath = path;
    std::filesystem::path p(path);
    std::filesystem::path folder = p.parent_path();
    if (p.filename().empty()) {
        if (error) *error = path + ": names a folder, not a file";
        return false;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
        if (error) *error = path + ": is a folder";
        return false;
    }
    // The same folder keeps both names on one file system, which rename needs: out/a.mp4 in
    // process 42 becomes out/.a.mp4.partial-42.
    std::string name = "." + p.filename().string() + ".partial-" + std::to_string(::getpid());
    tempPath = (folder / name).string();
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = path + ": cannot write: " + std::strerror(errno);
        tempPath.clear();
        return false;
    }
    ::close(fd);
    active = true;
    watchInterrupts(tempPath);
    return true;
}

bool PartialFile::commit(std::string *error) {
    if (!active) {
        if (error) *error = finalPath + ": nothing was written";
        return false;
    }
    if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        if (error) *error = finalPath + ": cannot write: " + std::strerror(errno);
        discard();
        return false;
    }
    active = false;
    stopWatching();
    return true;
}

void PartialFile::discard() {
    if (!active) return;
    ::unlink(tempPath.c_str());
    active = false;
    stopWatching();
}
