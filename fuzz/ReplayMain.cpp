// Runs a fuzz target over saved inputs without libFuzzer, so that the tests replay the
// seeds and every past finding. Arguments: files or folders of files, each required;
// "--optional PATH" names one that may be absent (the shared corpus). Files whose names
// start with "." (a folder's .keep) are not inputs. Exit status: 1 when a required path is
// missing; when nothing was replayed, 77 (a skip for the tests) if an optional path was
// missing and 1 otherwise; else 0 (an absent optional path is said on standard error).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr int kSkipped = 77;

bool isInput(const std::filesystem::path& path) {
    return path.filename().string().rfind('.', 0) != 0;
}

void replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 0;
    bool missingRequired = false, missingOptional = false;
    for (int i = 1; i < argc; ++i) {
        const bool optional = std::strcmp(argv[i], "--optional") == 0 && i + 1 < argc;
        const std::filesystem::path path = optional ? argv[++i] : argv[i];
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            std::fprintf(stderr, "%s: %s not found\n", optional ? "skipped" : "error",
                         path.c_str());
            (optional ? missingOptional : missingRequired) = true;
            continue;
        }
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file() && isInput(entry.path()))
                    files.push_back(entry.path());
            }
        } else {
            files.push_back(path);
        }
        for (const auto& file : files) {
            replay(file);
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    if (missingRequired)
        return 1;
    if (count == 0)
        return missingOptional ? kSkipped : 1;
    return 0;
}
