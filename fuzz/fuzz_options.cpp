// swfplay's command line: the input, split at NUL bytes, is argv after the program name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "playeroptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words = {"swfplay"};
    std::string word;
    // Stops at 256 words, program name included. Two NULs in a row give an empty argument.
    for (size_t i = 0; i < size && words.size() < 256; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (!word.empty()) words.push_back(word);
    // The pointers are collected only once words is complete, since growing it could move the
    // strings.
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    // Ends argv as main's does; argc does not count it.
    argv.push_back(nullptr);
    PlayerOptions options;
    std::string error;
    int rc = parsePlayerOptions(static_cast<int>(words.size()), argv.data(), options, error);
    // The parser may return only 0 or 2, and 2 needs a message.
    if (rc != 0 && rc != 2) __builtin_trap();
    if (rc == 2 && error.empty()) __builtin_trap();
    if (rc == 0 && (options.width < 0 || options.height < 0)) __builtin_trap();
    return 0;
}
