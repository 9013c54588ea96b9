#include "PictureInput.h"

#include <fmt/format.h>
#include <webp/decode.h>

#include "pictures/PictureKind.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "webp/WebPMetadataChunks.h"

namespace velmar::cli {

namespace {

Picture readWebP(const velmar::PluginLoader& plugins, std::vector<std::uint8_t> bytes,
                 const HeaderCheck& check) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK &&
        features.has_animation != 0) {
        throw tessik::Error(
            "an animated WebP file; encode takes one picture: take a frame with 'velmar decode "
            "IMAGE OUT.png --frame N' first");
    }
    const auto extractor = plugins.findExtractor("WEBP");
    if (!extractor)
        throw tessik::Error("No format plugin reads WebP files; see 'velmar plugins'");
    PictureMetadata metadata = metadataChunksOf(bytes);
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    const auto image = extractor->createExtractor(
        tessik::RandomAccessFactory::fromMemory(std::move(bytes)), "WEBP", options);
    const PictureHeader header{image->shape()[0], image->shape()[1],
                               image->dataType().elementCount()};
    if (check)
        check(header);
    Pixels pixels(header.width, header.height, header.channels);
    image->readRegion(tessik::RegionX::createFullRegion(image->shape()), pixels.data());
    return {std::move(pixels), std::move(metadata)};
}

}  // namespace

Picture readInputPicture(const velmar::PluginLoader& plugins, std::vector<std::uint8_t> bytes,
                         const HeaderCheck& check) {
    const PictureKind kind = pictureKindOf(bytes.data(), bytes.size());
    if (kind == PictureKind::WebP)
        return readWebP(plugins, std::move(bytes), check);
    if (kind == PictureKind::Png || kind == PictureKind::Jpeg || kind == PictureKind::Netpbm)
        return readPicture(bytes, check);
    if (kind == PictureKind::Unknown)
        throw tessik::Error("not a PNG, JPEG, WebP, PPM, PGM or PAM file");
    throw tessik::Error(fmt::format(
        "a {} file; only PNG, JPEG, WebP, PPM, PGM and PAM files are read", pictureKindName(kind)));
}

}  // namespace velmar::cli
