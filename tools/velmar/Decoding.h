#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tessik/Region.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// A size an image is scaled to while it is decoded: width and height, a 0 keeping the aspect
// ratio (dwebp's -resize); or, for a thumbnail, the longer side alone.
struct ScaledSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t longerSide = 0;  // when not 0, width and height follow from it
};

// The largest side a scaled image may have: WebP's own.
inline constexpr std::uint64_t kMaxScaledSide = 16383;

// What decode and thumbnail do: an image, a region, a frame or every frame of it, or a scaled
// image, written by the writer plugin of OUT's extension.
struct DecodeRequest {
    std::string input;
    std::string output;     // a path or URI, "-", or with everyFrame a pattern (FramePattern)
    std::string extension;  // the writer's: OUT's, or --to's
    std::optional<tessik::RegionX> region;
    std::optional<std::uint64_t> frame;  // from 1
    bool everyFrame = false;
    std::optional<ScaledSize> scaled;
    bool fancy = true;  // lossy chroma upsampled as dwebp does by default
    bool strip = false;
    bool threads = false;  // decode with a second thread
};

// The extension of the writer for `output` (or `to`, when given). UsageError naming the
// extensions the writer plugins claim when none claims it.
std::string writerExtensionFor(const velmar::PluginLoader& plugins, const std::string& output,
                               const std::optional<std::string>& to);

// "W,H": two integers from 0 to kMaxScaledSide, not both 0; UsageError naming `what`.
ScaledSize parseScaledSize(const std::string& text, const std::string& what);

// Runs the request; the exit status (0: everything was written).
int decodeImage(const velmar::PluginLoader& plugins, const DecodeRequest& request);

}  // namespace velmar::cli
