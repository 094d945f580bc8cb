// Replays inputs through a fuzz target without libFuzzer: each argument is a file, or a folder
// whose files (but for dot files) are all replayed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {
bool replay(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.string().c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}
}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
        return 2;
    }
    int failures = 0, count = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p, ec)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(p, ec)) {
                // Dot files (.gitkeep holds an empty folder in git) are not inputs.
                if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.')
                    continue;
                failures += !replay(entry.path());
                ++count;
            }
        } else {
            failures += !replay(p);
            ++count;
        }
    }
    std::fprintf(stderr, "replay: %d inputs run\n", count - failures);
    return failures ? 1 : 0;
}
