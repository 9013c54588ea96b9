/*
 * Opens a GIF by walking its blocks, then sizes the canvas from the logical screen or the first
 * image. It picks RGB or RGBA from the first frame and builds the metadata tree and the extensions
 * the options ask for. Pixels come from a shared GifFrames holding the source and the frame list,
 * which also backs the animation extension. readRegion reads frame 0 from it: directly for RGBA,
 * and row by row with alpha dropped for RGB. The three public constructors differ only in how they
 * obtain a random-access source.
 */
#include "GifExtractor.h"

#include <fmt/format.h>

#include "CheckedSource.h"
#include "ComposedAnimation.h"
#include "GifBlockWalk.h"
#include "GifMetadata.h"
#include "MetadataTree.h"
#include "OptionFlag.h"
#include "PluginIdentity.h"
#include "ViewOriginExtensionImpl.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

namespace velmar::gif {

using common::isSet;

namespace {

constexpr std::int32_t kOriginStream = 0;
constexpr std::int32_t kOriginFile = 2;

// The metadata tree of the blocks the walk found: presence only, or their bytes.
std::shared_ptr<tessik::MetadataNode> metadataOf(tessik::RandomAccess& source,
                                                 const GifBlockWalk& walk, bool payloads) {
    const common::MetadataBlock blocks[] = {{tessik::kIccMetadataName, walk.icc, readIccProfile},
                                            {tessik::kXmpMetadataName, walk.xmp, readXmp}};
    return common::metadataTree(source, blocks, payloads);
}

// The first frame covers the canvas with colours: every pixel of it is opaque.
bool opaqueAtFirst(const GifFrame& frame, std::uint32_t width, std::uint32_t height) {
    // The frame must start at the canvas corner, reach at least its size and have no transparent
    // index; failing any of these makes the output RGBA.
    return frame.left == 0 && frame.top == 0 && frame.width >= width && frame.height >= height &&
           frame.transparent < 0;
}

}  // namespace

GifExtractor::GifExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string&,
                           const velmar::OptionMap& options)
    : GifExtractor(common::requireSource(std::move(source), "GIF"), options, kOriginStream) {}

GifExtractor::GifExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string&,
                           const velmar::OptionMap& options)
    : GifExtractor(tessik::RandomAccessFactory::fromStream(std::move(source)), options,
                   kOriginStream) {}

GifExtractor::GifExtractor(const std::string& filePath, const std::string&,
                           const velmar::OptionMap& options)
    : GifExtractor(tessik::RandomAccessFactory::fromStream(
                       tessik::StreamAccessFactory::openFileRead(filePath)),
                   options, kOriginFile) {}

GifExtractor::GifExtractor(std::shared_ptr<tessik::RandomAccess> source,
                           const velmar::OptionMap& options, std::int32_t originKind)
    : m_source(std::move(source)) {
    const bool layout = isSet(options, velmar::keys::kFileLayout);
    GifBlockWalk walk = walkGifBlocks(*m_source, layout);
    // No frame and no cut-short means a complete file without images, which is an error. A
    // cut-short file without frames still opens, and reads report where it ends.
    if (walk.frames.empty()) {
        if (walk.cutShort.empty())
            throw tessik::Error("GIF file holds no image");
        m_cutShort = walk.cutShort;
    }
    std::uint32_t width = walk.width, height = walk.height;
    // A logical screen without pixels takes the first image's size, and that image its place.
    if ((width == 0 || height == 0) && !walk.frames.empty()) {
        GifFrame& first = walk.frames.front();
        first.left = 0;
        first.top = 0;
        width = first.width;
        height = first.height;
    }
    const bool opaque = !walk.frames.empty() && opaqueAtFirst(walk.frames.front(), width, height);

    m_shape = {width, height};
    // The element count of this type, 3 or 4, is what readRegion checks to choose its path.
    m_dataType =
        tessik::DataType(opaque ? tessik::DataTypeId::UINT8X3 : tessik::DataTypeId::UINT8X4);
    m_properties = tessik::ImageProperties::fromDataType(m_dataType);
    auto& info = m_properties->imageInfo();
    info.setInterpretation(tessik::ImageInterpretation::RGB);
    info.setAlpha(!opaque);
    info.setAxesInterpretation(tessik::ImageTypeId::IMAGE);
    m_capabilities = tessik::ImageCapability::READ;
    m_metadata = metadataOf(*m_source, walk, isSet(options, velmar::keys::kMetadataPayloads));

    // Durations, loop count and frame count are taken before walk.frames is moved into GifFrames.
    std::vector<std::uint32_t> durations;
    for (const GifFrame& frame : walk.frames)
        durations.push_back(frameDuration(frame));
    const std::uint32_t loops = loopCount(walk);
    const std::size_t frames = walk.frames.size();
    m_frames = std::make_shared<GifFrames>(m_source, std::move(walk.frames), width, height);
    // walk.layout is moved only here, after everything else has been read from walk.
    if (layout) {
        addExtension(tessik::kFileLayoutExtensionId,
                     std::make_shared<tessik::FileLayoutExtension>(std::move(walk.layout)));
    }
    if (isSet(options, velmar::keys::kAnimationFrames) && frames > 1) {
        addExtension(tessik::kAnimationExtensionId,
                     std::make_shared<common::ComposedAnimation>(m_frames, m_shape, loops,
                                                                 std::move(durations)));
    }
    addExtension(tessik::kViewOriginExtensionId,
                 std::make_shared<common::ViewOriginExtensionImpl>(
                     fmt::format("{0} Extractor", kPluginName), originKind));
}

GifExtractor::~GifExtractor() = default;

void GifExtractor::read(const tessik::VectorX& index, void* dst) {
    // A qualified call: a single-pixel read goes through this class's readRegion as a 1 x 1
    // region.
    GifExtractor::readRegion(
        tessik::RegionX(index, tessik::VectorX::createUniform(index.size(), 1)), dst);
}

void GifExtractor::readRegion(const tessik::RegionX& region, void* dst) {
    if (!tessik::RegionX::createFullRegion(m_shape).contains(region))
        throw tessik::InvalidArgument("Required region out of image bounds");
    if (region.elementCount() == 0)
        return;
    // Reached only for a file that opened cut short without any frame.
    if (m_frames->frameCount() == 0)
        throw tessik::Error(fmt::format("GIF file cut short: {}", m_cutShort));
    if (m_dataType.elementCount() == 4) {
        m_frames->read(0, region, dst);
        return;
    }
    // RGB: each row as composed, its alpha (all opaque) left out.
    const std::uint64_t x = region.origin()[0], y = region.origin()[1];
    const std::uint64_t width = region.size()[0];
    m_rgbaRow.resize(width * 4);
    auto* out = static_cast<std::uint8_t*>(dst);
    for (std::uint64_t row = 0; row < region.size()[1]; ++row) {
        m_frames->read(0, tessik::RegionX({x, y + row}, {width, 1}), m_rgbaRow.data());
        for (std::uint64_t i = 0; i < width; ++i, out += 3) {
            out[0] = m_rgbaRow[i * 4];
            out[1] = m_rgbaRow[i * 4 + 1];
            out[2] = m_rgbaRow[i * 4 + 2];
        }
    }
}

}  // namespace velmar::gif
