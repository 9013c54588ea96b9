// Bytes as a WebP file over an in-memory stream, then a few regions the input chooses. The
// trailing 4 bytes choose the regions; the rest is the file. A second oracle: the extractor's
// metadata scan, which reads chunk headers only, must agree with libwebp's demuxer run over
// the whole file in memory (state, format flags, metadata chunks, and the view's children or
// "Error during parsing"); any disagreement traps.
#include <string>
#include <vector>

#include "ContainerScan.h"
#include "FuzzSupport.h"
#include "WholeStreamScan.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"

// Images beyond this many pixels are skipped: a bogus header must not turn into an
// out-of-memory report.
constexpr std::uint64_t kMaxPixels = 4u << 20;

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += name + " ";
    return text;
}

// The chunk-header scan gives what the whole-file demuxer gives.
void requireScanAgrees(const std::vector<std::uint8_t>& file,
                       const velmar::test::WholeStreamScan& reference) {
    tessik::MemoryStreamAccess stream(file);
    const auto scan = velmar::webp::scanContainer(stream);
    if (scan.state != reference.state || scan.formatFlags != reference.formatFlags ||
        scan.metadataChunks != reference.metadataChunks) {
        __builtin_trap();
    }
}

std::vector<std::string> childNames(const tessik::ImageView& view) {
    std::vector<std::string> names;
    for (const auto& child : view.metadata()->children())
        names.push_back(child->name());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    velmar::fuzz::InputReader choices(data + size - 4, 4);
    const std::vector<std::uint8_t> file(data, data + size - 4);
    const auto reference = velmar::test::wholeStreamScan(file);
    requireScanAgrees(file, reference);
    try {
        auto view = velmar::fuzz::webpPlugin().extractor->createExtractor(
            tessik::StreamAccessFactory::fromMemory(file), "WEBP", velmar::OptionMap());
        if (reference.state == WEBP_DEMUX_PARSE_ERROR ||
            joined(childNames(*view)) != joined(reference.metadataChunks)) {
            __builtin_trap();
        }
        const std::uint64_t w = view->shape()[0], h = view->shape()[1];
        if (w * h > kMaxPixels || w == 0 || h == 0)
            return 0;
        std::vector<std::uint8_t> out(w * h * view->dataType().byteCount());
        for (int i = 0; i < 2; ++i) {
            const std::uint64_t x = choices.byte() % w, y = choices.byte() % h;  // every parity
            const tessik::RegionX region({x, y}, {w - x, h - y});                // to the far edges
            view->readRegion(region, out.data());
        }
        view->read({w - 1, h - 1}, out.data());
    } catch (const tessik::Error& error) {
        // Refusals with their fixed messages are the expected outcome for most inputs; the
        // parsing error only where the whole-file demuxer fails too.
        if (std::string(error.what()) == "Error during parsing" &&
            reference.state != WEBP_DEMUX_PARSE_ERROR) {
            __builtin_trap();
        }
    }
    return 0;
}
