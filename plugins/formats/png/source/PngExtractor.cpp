/*
 * Opens a PNG as a read-only, row-streamed image view. Each public constructor turns its source
 * into a RandomAccess and hands it to the private constructor, together with an origin kind. The
 * private constructor walks the chunks, builds a PngDecoder for the pixel format, and rejects
 * image data too short for the header. It may also build an APNG animation, then sets the shape,
 * data type, metadata and extensions. Finally it gives RowStreamExtractor a factory for row
 * decoders and a first decoder. Reads refuse a file cut short, send APNG reads to the composed
 * frames, and leave the rest to RowStreamExtractor.
 */
#include "PngExtractor.h"

#include <fmt/format.h>
#include <optional>

#include "ApngAnimation.h"
#include "ApngFrames.h"
#include "CheckedSource.h"
#include "ComposedAnimation.h"
#include "MetadataTree.h"
#include "OptionFlag.h"
#include "PluginIdentity.h"
#include "PngChunkWalk.h"
#include "PngDecoder.h"
#include "PngMetadataChunks.h"
#include "PngRows.h"
#include "ViewOriginExtensionImpl.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

namespace velmar::png {

using common::isSet;

namespace {

// Origin kinds given to ViewOriginExtensionImpl. The stream value is used for both source
// constructors, and the file value for a path.
constexpr std::int32_t kOriginStream = 0;
constexpr std::int32_t kOriginFile = 2;

// The metadata tree of the blocks the walk found: presence only, or their bytes.
std::shared_ptr<tessik::MetadataNode> metadataOf(tessik::RandomAccess& source,
                                                 const PngChunkWalk& walk, bool payloads) {
    // Each entry pairs a metadata name with the chunk the walk found, which may be absent, and the
    // reader for its payload. `payloads` is passed on to common::metadataTree with the entries.
    const common::MetadataBlock blocks[] = {{tessik::kIccMetadataName, walk.icc, readIccProfile},
                                            {tessik::kExifMetadataName, walk.exif, readExif},
                                            {tessik::kXmpMetadataName, walk.xmp, readXmp}};
    return common::metadataTree(source, blocks, payloads);
}

}  // namespace

PngExtractor::PngExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string&,
                           const velmar::OptionMap& options)
    : PngExtractor(common::requireSource(std::move(source), "PNG"), options, kOriginStream) {}

PngExtractor::PngExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string&,
                           const velmar::OptionMap& options)
    : PngExtractor(tessik::RandomAccessFactory::fromStream(std::move(source)), options,
                   kOriginStream) {}

PngExtractor::PngExtractor(const std::string& filePath, const std::string&,
                           const velmar::OptionMap& options)
    : PngExtractor(tessik::RandomAccessFactory::fromStream(
                       tessik::StreamAccessFactory::openFileRead(filePath)),
                   options, kOriginFile) {}

PngExtractor::PngExtractor(std::shared_ptr<tessik::RandomAccess> source,
                           const velmar::OptionMap& options, std::int32_t originKind)
    : m_source(std::move(source)) {
    const bool layout = isSet(options, velmar::keys::kFileLayout);
    const bool frames = isSet(options, velmar::keys::kAnimationFrames);
    // Chunks are listed only with "file.layout", and frame chunks are collected only with
    // "animation.frames".
    PngChunkWalk walk = walkPngChunks(*m_source, layout, frames);
    m_cutShort = walk.cutShort;

    // The decoder reads up to the image data now, so a header libpng refuses fails the opening. It
    // is then kept as the first row decoder below.
    auto decoder = std::make_unique<PngDecoder>(m_source);
    PngPixelFormat format = decoder->format();
    // A header that claims more than its file can hold costs nothing: no view of its size.
    if (walk.layout.complete && !walk.header.fitsIn(walk.imageDataBytes)) {
        throw tessik::Error(
            fmt::format("PNG file damaged: {} bytes of image data cannot hold a {} x {} picture",
                        walk.imageDataBytes, format.width, format.height));
    }

    std::optional<ApngAnimation> animation;
    // Both conditions are required. Without the option, an APNG is shown as its default image in
    // the format libpng gives.
    if (frames && walk.announcedFrames)
        animation = apngAnimationOf(walk);
    // Frames as shown are RGBA: blending and disposal may leave any pixel transparent.
    const std::uint32_t channels = animation ? 4 : format.channels;
    m_shape = {format.width, format.height};
    m_dataType = tessik::DataType(tessik::PrimitiveTypeId::UNSIGNED_INTEGER, channels, 8);
    m_properties = tessik::ImageProperties::fromDataType(m_dataType);
    auto& info = m_properties->imageInfo();
    // One and two channels are grey and three and four are RGB. Two and four carry alpha.
    info.setInterpretation(channels >= 3 ? tessik::ImageInterpretation::RGB
                                         : tessik::ImageInterpretation::GRAYSCALE);
    info.setAlpha(channels == 2 || channels == 4);
    info.setAxesInterpretation(tessik::ImageTypeId::IMAGE);
    m_capabilities = tessik::ImageCapability::READ;
    m_metadata = metadataOf(*m_source, walk, isSet(options, velmar::keys::kMetadataPayloads));
    if (animation) {
        // The durations are copied out before the frames are moved into ApngFrames, because
        // ComposedAnimation takes them as a separate list.
        std::vector<std::uint32_t> durations;
        for (const ApngFrame& frame : animation->frames)
            durations.push_back(frame.duration);
        m_animation = std::make_shared<ApngFrames>(m_source, walk, std::move(animation->frames));
        addExtension(tessik::kAnimationExtensionId,
                     std::make_shared<common::ComposedAnimation>(
                         m_animation, m_shape, animation->loopCount, std::move(durations)));
    }
    if (layout) {
        addExtension(tessik::kFileLayoutExtensionId,
                     std::make_shared<tessik::FileLayoutExtension>(std::move(walk.layout)));
    }
    addExtension(tessik::kViewOriginExtensionId,
                 std::make_shared<common::ViewOriginExtensionImpl>(
                     fmt::format("{0} Extractor", kPluginName), originKind));

    // Every InterlacedPngRows the factory makes shares one InterlacedPngPicture. For a file that
    // is not interlaced, the factory opens a new PngDecoder on the source whenever
    // RowStreamExtractor asks for one, and the decoder built above serves first.
    if (format.interlaced) {
        auto picture =
            std::make_shared<InterlacedPngPicture>(m_source, std::move(decoder), std::move(format));
        setDecoder([picture] { return std::make_unique<InterlacedPngRows>(picture); },
                   std::make_unique<InterlacedPngRows>(picture));
    } else {
        setDecoder(
            [source = m_source] {
                return std::make_unique<StreamedPngRows>(std::make_unique<PngDecoder>(source));
            },
            std::make_unique<StreamedPngRows>(std::move(decoder)));
    }
}

PngExtractor::~PngExtractor() = default;

void PngExtractor::read(const tessik::VectorX& index, void* dst) {
    // A single element is read as a region one element wide on every axis, through this class's
    // own checks.
    PngExtractor::readRegion(
        tessik::RegionX(index, tessik::VectorX::createUniform(index.size(), 1)), dst);
}

void PngExtractor::readRegion(const tessik::RegionX& region, void* dst) {
    // Out-of-bounds and empty regions are answered as by every row extractor.
    if (!m_cutShort.empty() && tessik::RegionX::createFullRegion(m_shape).contains(region) &&
        region.elementCount() > 0) {
        throw tessik::Error(fmt::format("PNG file cut short: {}", m_cutShort));
    }
    // An APNG view bypasses RowStreamExtractor, so it checks bounds itself and reads frame 0 as
    // shown.
    if (m_animation) {
        if (!tessik::RegionX::createFullRegion(m_shape).contains(region))
            throw tessik::InvalidArgument("Required region out of image bounds");
        if (region.elementCount() > 0)
            m_animation->read(0, region, dst);
        return;
    }
    RowStreamExtractor::readRegion(region, dst);
}

}  // namespace velmar::png
