// Bytes as a JPEG file, opened by the JPEG plugin with its metadata payloads and file layout
// (so that the marker walk and the metadata reading are fuzzed too), then a few regions the
// input chooses and the whole picture. The trailing 4 bytes choose the regions; the rest is
// the file. An oracle: a file whose every row decoded reached its end marker, so its layout
// must say it is complete, with a coding.
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

// Pictures beyond this many pixels are only opened: a bogus header must not turn into an
// out-of-memory report, nor the scan bounds' worth of work into timeouts.
constexpr std::uint64_t kMaxPixels = 1u << 20;

namespace {

const velmar::PluginLibrary& jpegPlugin() {
    static velmar::PluginLoader loader;
    static const auto library = loader.load(VELMAR_JPEG_PLUGIN);
    return *library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    velmar::fuzz::InputReader choices(data + size - 4, 4);
    const std::vector<std::uint8_t> file(data, data + size - 4);
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    options.set(velmar::keys::kFileLayout, true);
    try {
        const auto view = jpegPlugin().extractor->createExtractor(
            tessik::RandomAccessFactory::fromMemory(file), "JPEG", options);
        const auto layout = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
            view->extension(tessik::kFileLayoutExtensionId));
        const std::uint64_t w = view->shape()[0], h = view->shape()[1];
        if (w * h > kMaxPixels || w == 0 || h == 0)
            return 0;
        std::vector<std::uint8_t> out(w * h * view->dataType().byteCount());
        for (int i = 0; i < 2; ++i) {
            const std::uint64_t x = choices.byte() % w, y = choices.byte() % h;
            const tessik::RegionX region({x, y}, {w - x, h - y});  // to the far edges
            view->readRegion(region, out.data());
        }
        view->readRegion(tessik::RegionX::createFullRegion(view->shape()), out.data());
        if (!layout || !layout->layout().complete || layout->layout().coding.empty())
            __builtin_trap();
    } catch (const tessik::Error&) {
        // Refusals are the expected outcome for most inputs.
    }
    return 0;
}
