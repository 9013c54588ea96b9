#pragma once

// Pictures handed to the PNG writer as a host hands them: views over memory, written into
// memory through the loaded plugin.
#include <memory>
#include <string>
#include <vector>

#include "PngTestFiles.h"
#include "tessik/ImageViewFactory.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"

namespace velmar::test {

// A view of `channels` 8-bit samples a pixel over `pixels`: grey (1, 2) or RGB (3, 4), with
// alpha when the count is even.
inline std::shared_ptr<tessik::ImageView> pictureView(Bytes& pixels, std::uint64_t width,
                                                      std::uint64_t height,
                                                      std::uint32_t channels) {
    const tessik::DataType type(tessik::PrimitiveTypeId::UNSIGNED_INTEGER, channels, 8);
    auto view =
        tessik::ImageViewFactory::fromBuffer({width, height}, type, pixels.data(), pixels.size());
    auto properties = tessik::ImageProperties::fromDataType(type);
    properties->imageInfo().setInterpretation(
        channels >= 3 ? tessik::ImageInterpretation::RGB : tessik::ImageInterpretation::GRAYSCALE);
    properties->imageInfo().setAlpha(channels % 2 == 0);
    view->setProperties(properties);
    return view;
}

// Varied samples: a noisy picture that compresses little.
inline Bytes noisySamples(std::size_t count) {
    Bytes samples(count);
    std::uint32_t state = 88172645u;
    for (auto& sample : samples) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        sample = static_cast<std::uint8_t>(state >> 3);
    }
    return samples;
}

struct Written {
    Bytes file;
    std::vector<std::string> notices;
};

inline Written writePng(std::shared_ptr<tessik::View> view, const velmar::OptionMap& options = {},
                        std::shared_ptr<tessik::MemoryStreamAccess> stream = nullptr) {
    if (!stream)
        stream = std::make_shared<tessik::MemoryStreamAccess>();
    const auto writer = pngPlugin().writer->createWriter(std::move(view), stream, "PNG", options);
    writer->write();
    return {stream->bytes(), writer->notices()};
}

inline velmar::OptionMap writingMetadata(const char* choice) {
    velmar::OptionMap options;
    options.set("metadata.write", choice);
    return options;
}

}  // namespace velmar::test
