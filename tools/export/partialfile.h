// PartialFile: an output written under a hidden name beside its final one and renamed into place
// when complete, so that a failed or interrupted export never leaves a partial file under the
// name the user gave. An interrupt (SIGINT, SIGTERM) removes the hidden file too.
#ifndef SWF_TOOLS_EXPORT_PARTIALFILE_H
#define SWF_TOOLS_EXPORT_PARTIALFILE_H

#include <string>

class PartialFile {
  public:
    PartialFile() = default;
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // Chooses the hidden name for finalPath and checks that its folder can be written to by
    // creating it empty. False with a one-line reason naming finalPath.
    bool begin(const std::string &finalPath, std::string *error);
    const std::string &getTempPath() const { return tempPath; }
    const std::string &getFinalPath() const { return finalPath; }
    // Renames the hidden file into place.
    bool commit(std::string *error);
    // Removes the hidden file (also done by the destructor when not committed).
    void discard();

  private:
    std::string finalPath;
    std::string tempPath;
    bool active = false;
};

#endif
