#include "ImageInput.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "Failure.h"
#include "InputBytes.h"
#include "pictures/PictureKind.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/ImageOpening.h"

namespace velmar::cli {

namespace {

// The extractor options of the tool; plugins read only the keys they know.
velmar::OptionMap extractorOptions(bool threads) {
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    if (threads)
        options.set("webp.threads", true);
    return options;
}

// The kind of file `bytes` holds, by its first bytes; Unknown when they cannot be read.
PictureKind kindOf(tessik::RandomAccess& bytes) {
    std::uint8_t head[12];
    try {
        return pictureKindOf(head, bytes.readAt(0, sizeof head, head));
    } catch (const std::exception&) {
        return PictureKind::Unknown;  // the extractor's own message says what went wrong
    }
}

// Runs `create`; when the extractor refuses a file of another known kind (`kind()`), the
// message says what it is: "... (this is a PNG file, not a WebP file)".
template <typename Create, typename Kind>
std::shared_ptr<tessik::ImageView> withKindHint(const std::string& name, Create create, Kind kind) {
    try {
        return create();
    } catch (const std::exception& error) {
        const PictureKind found = kind();
        if (found == PictureKind::Unknown || found == PictureKind::WebP)
            throw;
        throw Failure(name, fmt::format("{} (this is a {} file, not a WebP file)", error.what(),
                                        pictureKindName(found)));
    }
}

// A local path that names something other than a regular file: a pipe, a device.
bool isSpecialFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Opens the bytes and the image, the image from the same source where there is one.
void open(const velmar::PluginLoader& plugins, const std::string& text, bool threads,
          InputImage& input) {
    const velmar::ImageLocation location(text);
    const auto extractor = velmar::findImageExtractor(plugins, location);
    const std::string format = velmar::imageFormatOf(*extractor, location);
    if (location.isUri()) {
        const auto protocol = plugins.findProtocol(location.scheme());
        if (!protocol)
            throw tessik::Error(fmt::format("No protocol plugin for {} URIs", location.scheme()));
        input.bytes = protocol->openRead(location.text(), {});
    } else if (text == "-" || isSpecialFile(location.path())) {
        // Standard input, a pipe or a device: read once, held in memory.
        input.bytes = tessik::RandomAccessFactory::fromMemory(readWebPStream(text));
    } else {
        // The plugin opens the path itself, as a host does; the bytes are read apart.
        const std::string& path = location.path();
        input.image = withKindHint(
            input.name,
            [&] { return extractor->createExtractor(path, format, extractorOptions(threads)); },
            [&] { return pictureKindOfFile(path); });
        input.bytes = tessik::RandomAccessFactory::fromStream(
            tessik::StreamAccessFactory::openFileRead(path));
        return;
    }
    input.image = withKindHint(
        input.name,
        [&] { return extractor->createExtractor(input.bytes, format, extractorOptions(threads)); },
        [&] { return kindOf(*input.bytes); });
}

}  // namespace

InputImage openInputImage(const velmar::PluginLoader& plugins, const std::string& image,
                          bool threads) {
    InputImage input;
    input.name = inputName(image);
    about(input.name, [&] {
        open(plugins, image, threads, input);
        input.container = readWebPContainer(*input.bytes);
    });
    return input;
}

}  // namespace velmar::cli
