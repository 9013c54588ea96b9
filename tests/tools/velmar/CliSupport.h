#pragma once

// Running the built tool as a person runs it: a process, its exit status, its output and the
// files it writes.
#include <sys/stat.h>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "TempDir.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"

namespace velmar::test {

// Runs the built tool with `args`.
inline ProcessResult runTool(std::vector<std::string> args, ProcessOptions options = {}) {
    args.insert(args.begin(), VELMAR_TOOL);
    return runProcess(args, options);
}

// The options the tool's decode gives the WebP extractor by default that change pixels:
// lossy chroma upsampled as dwebp does.
inline velmar::OptionMap asTheToolDecodes() {
    velmar::OptionMap options;
    options.set("webp.fancy_upsampling", true);
    return options;
}

// The pixels of a WebP file as the plugin decodes the whole of it (RGB or RGBA) with the
// tool's default options.
inline Bytes decodedPixels(const std::string& path) {
    WebPPlugin webp;
    return readAll(*webp.extractor().createExtractor(path, "WEBP", asTheToolDecodes()));
}

// The samples of a PAM file written by the tool: what follows its "ENDHDR\n".
inline Bytes pamSamples(const Bytes& pam) {
    static const std::string end = "ENDHDR\n";
    const auto at = std::search(pam.begin(), pam.end(), end.begin(), end.end());
    if (at == pam.end())
        return {};
    return Bytes(at + static_cast<long>(end.size()), pam.end());
}

// The file's permission bits; -1 when it does not exist.
inline int modeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An extended-format (VP8X) header declaring a canvas of `width` x `height`, as the first 30
// bytes of a file the RIFF header says is 4 KiB long: a download cut after its header.
inline Bytes vp8xHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes bytes = {'R', 'I', 'F', 'F', 0,  0x10, 0, 0, 'W', 'E', 'B', 'P',
                   'V', 'P', '8', 'X', 10, 0,    0, 0, 0,   0,   0,   0};
    for (const std::uint32_t side : {width - 1, height - 1}) {
        for (int shift : {0, 8, 16})
            bytes.push_back(static_cast<std::uint8_t>(side >> shift));
    }
    return bytes;
}

}  // namespace velmar::test
