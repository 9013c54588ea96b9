#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginFiles.h"
#include "tessik/ImageView.h"
#include "tessik/ImageViewFactory.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionMap.h"
#include "velmar/PluginLoader.h"

namespace velmar::test {

using Bytes = std::vector<std::uint8_t>;

// The built Netpbm library, loaded through the loader as the host loads it.
struct NetpbmPlugin {
    NetpbmPlugin() : library(loader.load(pluginPath("velmar-PNM"))) {}

    velmar::ExtractorPlugin& extractor() const { return *library->extractor; }
    velmar::WriterPlugin& writer() const { return *library->writer; }

    // `file` opened from memory as `format`.
    std::shared_ptr<tessik::ImageView> open(Bytes file, const std::string& format = "PPM",
                                            const velmar::OptionMap& options = {}) const {
        return extractor().createExtractor(tessik::RandomAccessFactory::fromMemory(std::move(file)),
                                           format, options);
    }

    // `view` written as `format` into memory.
    Bytes write(std::shared_ptr<tessik::View> view, const std::string& format,
                const velmar::OptionMap& options = {}) const {
        const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        writer().createWriter(std::move(view), stream, format, options)->write();
        return stream->bytes();
    }

    velmar::PluginLoader loader;
    std::shared_ptr<const velmar::PluginLibrary> library;
};

// A header's text followed by samples.
inline Bytes fileOf(const std::string& header, const Bytes& samples = {}) {
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

inline Bytes readAll(tessik::ImageView& view) {
    Bytes out(view.byteCount());
    view.readRegion(tessik::RegionX::createFullRegion(view.shape()), out.data());
    return out;
}

// `count` samples in which every value 0..255 appears in turn, shifted by `seed`.
inline Bytes everyValue(std::size_t count, std::uint32_t seed = 0) {
    Bytes samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::uint8_t>((i * 7 + seed + i / 256) & 0xff);
    return samples;
}

// An in-memory picture of `channels` samples a pixel: 1 grey, 2 grey and alpha, 3 RGB,
// 4 RGBA. The view reads `pixels` in place.
inline std::shared_ptr<tessik::ImageView> pictureOf(Bytes& pixels, std::uint64_t width,
                                                    std::uint64_t height, std::uint32_t channels) {
    const tessik::DataType type(tessik::PrimitiveTypeId::UNSIGNED_INTEGER, channels, 8);
    auto view =
        tessik::ImageViewFactory::fromBuffer({width, height}, type, pixels.data(), pixels.size());
    auto properties = tessik::ImageProperties::fromDataType(type);
    properties->imageInfo().setInterpretation(
        channels >= 3 ? tessik::ImageInterpretation::RGB : tessik::ImageInterpretation::GRAYSCALE);
    properties->imageInfo().setAlpha(channels == 2 || channels == 4);
    view->setProperties(properties);
    return view;
}

}  // namespace velmar::test
