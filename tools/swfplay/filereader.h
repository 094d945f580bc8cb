// Reading the files a user names or drops: only regular files, opened without blocking, so a
// FIFO, a device or a socket is refused with a message instead of hanging the player in open()
// or read().
#ifndef SWF_TOOLS_SWFPLAY_FILEREADER_H
#define SWF_TOOLS_SWFPLAY_FILEREADER_H

#include <cstdint>
#include <string>
#include <vector>

enum class FileRead {
    Read,      // the bytes are in out
    TooLarge,  // larger than the cap; nothing read
    Failed,    // missing, unreadable or not a regular file; error says which
};

// Reads at most `limit` bytes from the start of the file (all of it when it holds fewer). With
// `whole`, a file larger than `limit` is TooLarge instead. error is one line naming the path.
FileRead readRegularFile(const std::string &path, uint64_t limit, bool whole,
                         std::vector<uint8_t> &out, std::string &error);

#endif
