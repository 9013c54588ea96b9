// A WebP file the input gives (after one byte that chooses the metadata kept) copied by the
// writer's "webp.copy_bitstream" from the extractor's coded picture: a copy that libwebp's mux
// library cannot read, of another size than the input, or that is not its own copy, is a
// finding. (Pixels are not compared: libwebp's decoder reads a VP8 bitstream past the end of
// its chunk when its partitions say so, so a file whose chunk lies decodes differently once
// the bytes after that chunk change.)
#include <webp/decode.h>
#include <webp/mux.h>

#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

namespace {

// The copy of `file` the writer makes, keeping `choice`; empty when refused.
std::vector<std::uint8_t> copied(const std::vector<std::uint8_t>& file, const char* choice) {
    const auto& webp = velmar::fuzz::webpPlugin();
    velmar::OptionMap readOptions;
    readOptions.set(velmar::keys::kMetadataPayloads, true);
    readOptions.set(velmar::keys::kEncodedImage, true);
    velmar::OptionMap writeOptions;
    writeOptions.set("webp.copy_bitstream", true);
    writeOptions.set(velmar::keys::kMetadataWrite, choice);
    auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    try {
        auto view = webp.extractor->createExtractor(tessik::StreamAccessFactory::fromMemory(file),
                                                    "WEBP", readOptions);
        webp.writer->createWriter(view, stream, "WEBP", writeOptions)->write();
    } catch (const tessik::Error&) {
        return {};  // refused: not a still WebP file, or one cut in its image data
    }
    return stream->bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmar::fuzz::InputReader input(data, size);
    static const char* const kChoices[] = {"all", "none", "icc", "exif,xmp"};
    const char* choice = kChoices[input.below(4)];
    const std::vector<std::uint8_t> file(input.rest(), input.rest() + input.restSize());
    const std::vector<std::uint8_t> copy = copied(file, choice);
    if (copy.empty())
        return 0;
    int width = 0, height = 0, copyWidth = 0, copyHeight = 0;
    const WebPData assembled = {copy.data(), copy.size()};
    WebPMux* mux = WebPMuxCreate(&assembled, 0);
    if (mux == nullptr)
        __builtin_trap();
    WebPMuxDelete(mux);
    if (!WebPGetInfo(file.data(), file.size(), &width, &height) ||
        !WebPGetInfo(copy.data(), copy.size(), &copyWidth, &copyHeight) || width != copyWidth ||
        height != copyHeight) {
        __builtin_trap();
    }
    if (copied(copy, "all") != copy)
        __builtin_trap();
    return 0;
}
