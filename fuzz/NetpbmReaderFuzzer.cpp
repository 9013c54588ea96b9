// Bytes as a Netpbm file in memory, opened with "metadata.payloads" and "file.layout", then a
// few regions the input chooses. The trailing 4 bytes choose the format name the file is
// opened as and the regions; the rest is the file. Oracles: the layout agrees with the file's
// size and with whether the whole picture reads; a region reads as the same part of the
// whole; the metadata tree stays empty. Any disagreement traps.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

// Images beyond this many pixels are skipped: a bogus header must not turn into an
// out-of-memory report.
constexpr std::uint64_t kMaxPixels = 4u << 20;

namespace {

const velmar::PluginLibrary& netpbmPlugin() {
    static velmar::PluginLoader loader;
    static const auto library = loader.load(VELMAR_NETPBM_PLUGIN);
    return *library;
}

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The layout's chunks follow one another from the start of the file; a complete file holds
// every sample.
const tessik::FileLayout& checkedLayout(const tessik::ImageView& view, std::uint64_t fileSize) {
    const auto extension = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
        view.extension(tessik::kFileLayoutExtensionId));
    require(extension != nullptr);
    const tessik::FileLayout& layout = extension->layout();
    require(layout.fileSize == fileSize && layout.chunks.size() == 2 && layout.coding == "raw");
    const auto& header = layout.chunks[0];
    const auto& samples = layout.chunks[1];
    require(header.offset == 0 && samples.offset == header.size && header.size <= fileSize);
    require(layout.complete == (samples.size <= fileSize - samples.offset));
    return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    velmar::fuzz::InputReader choices(data + size - 4, 4);
    const std::vector<std::uint8_t> file(data, data + size - 4);
    static const char* const kFormats[] = {"PGM", "PPM", "PAM"};
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    options.set(velmar::keys::kFileLayout, true);
    std::shared_ptr<tessik::ImageView> view;
    try {
        view = netpbmPlugin().extractor->createExtractor(
            tessik::RandomAccessFactory::fromMemory(file), kFormats[choices.below(3)], options);
    } catch (const tessik::Error&) {
        return 0;  // a refused header, with its message
    }
    require(view->metadata()->childCount() == 0);
    const tessik::FileLayout& layout = checkedLayout(*view, file.size());
    const std::uint64_t w = view->shape()[0], h = view->shape()[1];
    require(w > 0 && h > 0);
    if (w * h > kMaxPixels)
        return 0;
    const std::uint64_t pixelBytes = view->dataType().byteCount();
    std::vector<std::uint8_t> whole(w * h * pixelBytes);
    bool wholeRead = false;
    try {
        view->readRegion(tessik::RegionX::createFullRegion(view->shape()), whole.data());
        wholeRead = true;
    } catch (const tessik::Error& error) {
        // Missing samples only where the layout says the file is cut short.
        require(!layout.complete || std::string(error.what()) != "pixel data cut short");
    }
    require(!wholeRead || layout.complete);
    std::vector<std::uint8_t> part(w * h * pixelBytes);
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t x = choices.byte() % w, y = choices.byte() % h;
        const std::uint64_t rw = w - x, rh = h - y;  // to the far edges
        try {
            view->readRegion(tessik::RegionX({x, y}, {rw, rh}), part.data());
        } catch (const tessik::Error&) {
            require(!wholeRead);
            continue;
        }
        if (!wholeRead)
            continue;
        for (std::uint64_t row = 0; row < rh; ++row) {
            require(std::memcmp(part.data() + row * rw * pixelBytes,
                                whole.data() + ((y + row) * w + x) * pixelBytes,
                                rw * pixelBytes) == 0);
        }
    }
    return 0;
}
