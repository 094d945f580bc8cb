/*
 * Reads the start or the whole of a regular file into memory and turns anything else away with a
 * message. The path is checked before it is opened and the descriptor once more afterwards; then a
 * loop reads until it has the wanted count or meets the end of the file. Unless the result is
 * Read, out is left empty.
 */
#include "filereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes the descriptor on each way out of readRegularFile; a negative fd means none was opened.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

const char *kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

}  // namespace

FileRead readRegularFile(const std::string &path, uint64_t limit, bool whole,
                         std::vector<uint8_t> &out, std::string &error) {
    out.clear();
    // Looked at before opening, so that nothing opens a pipe at all (its writer would see a
    // reader); O_NONBLOCK covers one put in the file's place between the two.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return FileRead::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is " + kindOf(st.st_mode) + ", not a movie or page";
        return FileRead::Failed;
    }
    Fd f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (f.fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return FileRead::Failed;
    }
    // Asked of the descriptor, so type and size belong to the file that was really opened.
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is " + kindOf(st.st_mode) + ", not a movie or page";
        return FileRead::Failed;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // With a limit of 4096, a file of 10000 bytes is TooLarge if whole is set; otherwise its first
    // 4096 bytes are read.
    if (whole && size > limit) {
        error = path + " is larger than " + std::to_string(limit) + " bytes, too large to play";
        return FileRead::TooLarge;
    }
    uint64_t want = size < limit ? size : limit;
    out.resize(static_cast<size_t>(want));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(f.fd, out.data() + got, out.size() - got);
        // A signal came before any byte was read, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            out.clear();
            return FileRead::Failed;
        }
        if (n == 0) break;  // shorter than it said: what is there
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return FileRead::Read;
}
