#include "WebPExtractor.h"

#include <fmt/format.h>
#include <webp/decode.h>
#include <algorithm>
#include <cstring>
#include <optional>

#include "ComposedAnimation.h"
#include "ContainerScan.h"
#include "DecodeWindow.h"
#include "MetadataSelection.h"
#include "OptionFlag.h"
#include "PluginIdentity.h"
#include "RgbProperties.h"
#include "ViewOriginExtensionImpl.h"
#include "WebPEncodedImage.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/ImageViewFactory.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

namespace velmar::webp {

using common::isSet;

namespace {

// Bytes read from the stream at a time, for the header and for decoding.
constexpr std::uint64_t kReadBlock = 1048576;

constexpr std::int32_t kOriginStream = 0;
constexpr std::int32_t kOriginFile = 2;

// An incremental decoder and the output buffer it fills, released together on every path.
class IncrementalDecoder {
public:
    IncrementalDecoder(WebPIDecoder* decoder, WebPDecBuffer* output)
        : m_decoder(decoder), m_output(output) {}
    ~IncrementalDecoder() {
        if (m_decoder != nullptr)
            WebPIDelete(m_decoder);
        WebPFreeDecBuffer(m_output);
    }
    IncrementalDecoder(const IncrementalDecoder&) = delete;
    IncrementalDecoder& operator=(const IncrementalDecoder&) = delete;

    WebPIDecoder* get() const { return m_decoder; }

private:
    WebPIDecoder* m_decoder;
    WebPDecBuffer* m_output;
};

// The namespaced creation options: a stream ending early is an error; decode with a
// second thread; lossy chroma upsampled as dwebp does by default.
constexpr const char* kRequireCompleteKey = "webp.require_complete";
constexpr const char* kThreadsKey = "webp.threads";
constexpr const char* kLenientContainerKey = "webp.lenient_container";
constexpr const char* kFancyUpsamplingKey = "webp.fancy_upsampling";

// The bitstream format WebPGetFeatures reports for a lossy picture.
constexpr int kLossyFormat = 1;

// Fields of the alpha chunk's header byte, and the values libwebp crops wrongly.
constexpr std::uint8_t kAlphaCompressionMask = 0x03;
constexpr int kAlphaFilterShift = 2;
constexpr std::uint8_t kAlphaFilterMask = 0x03;
constexpr std::uint8_t kLosslessAlpha = 1;
constexpr std::uint8_t kHorizontalFilter = 1;

// libwebp (1.2.4, and later releases alike) decodes lossless-coded alpha whose values are
// palette indices row by row, and for a crop skips the rows above it when the alpha filter is
// none or horizontal. But the horizontal filter predicts the first value of each row from the
// row above, so every alpha value of such a crop comes out shifted. Whether the alpha takes
// that path shows only deep in its bitstream, so every file with lossless-coded,
// horizontally filtered alpha is read from the top row down.
bool croppedAlphaNeedsRowsAbove(const std::optional<std::uint8_t>& alphaHeader) {
    if (!alphaHeader)
        return false;
    const std::uint8_t compression = *alphaHeader & kAlphaCompressionMask;
    const std::uint8_t filter = (*alphaHeader >> kAlphaFilterShift) & kAlphaFilterMask;
    return compression == kLosslessAlpha && filter == kHorizontalFilter;
}

void initializeConfig(WebPDecoderConfig& config) {
    if (!WebPInitDecoderConfig(&config))
        throw tessik::Error("WebP library cannot be initialized");
}

}  // namespace

WebPExtractor::WebPExtractor(std::shared_ptr<tessik::RandomAccess> source,
                             const std::string& format, const velmar::OptionMap& options)
    : WebPExtractor(tessik::StreamAccessFactory::fromRandomAccess(std::move(source)), format,
                    options) {}

WebPExtractor::WebPExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string&,
                             const velmar::OptionMap& options)
    : WebPExtractor(std::move(source), kOriginStream, options) {}

WebPExtractor::WebPExtractor(const std::string& filePath, const std::string&,
                             const velmar::OptionMap& options)
    : WebPExtractor(tessik::StreamAccessFactory::openFileRead(filePath), kOriginFile, options) {}

WebPExtractor::WebPExtractor(std::shared_ptr<tessik::StreamAccess> stream, std::int32_t originKind,
                             const velmar::OptionMap& options)
    : m_stream(std::move(stream)) {
    if (!m_stream)
        throw tessik::InvalidArgument("WebP source stream cannot be null");
    readOptions(options);
    readHeader();
    readGeometry(options);
    readMetadata();
    addExtension(tessik::kViewOriginExtensionId,
                 std::make_shared<common::ViewOriginExtensionImpl>(
                     fmt::format("{0} Extractor", kPluginName), originKind));
}

WebPExtractor::~WebPExtractor() = default;

void WebPExtractor::readOptions(const velmar::OptionMap& options) {
    m_requireComplete = isSet(options, kRequireCompleteKey);
    m_useThreads = isSet(options, kThreadsKey);
    m_fancy = isSet(options, kFancyUpsamplingKey);
    m_payloads = isSet(options, velmar::keys::kMetadataPayloads);
    m_layout = isSet(options, velmar::keys::kFileLayout);
    m_animationFrames = isSet(options, velmar::keys::kAnimationFrames);
    m_topDownReads = isSet(options, velmar::keys::kReadTopDown);
    m_encodedImage = isSet(options, velmar::keys::kEncodedImage);
    m_lenientContainer = isSet(options, kLenientContainerKey);
}

void WebPExtractor::readHeader() {
    m_capabilities = tessik::ImageCapability::READ;

    WebPDecoderConfig config;
    initializeConfig(config);
    {
        // The probe decoder only proves that the library can make one.
        const IncrementalDecoder probe(WebPINewDecoder(&config.output), &config.output);
        if (probe.get() == nullptr)
            throw tessik::Error("WebP decoder cannot be initialized");
    }

    m_buffer.resize(kReadBlock);
    std::uint64_t total = 0;
    WebPBitstreamFeatures features;
    VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
    while (true) {
        if (m_buffer.size() < total + kReadBlock)
            m_buffer.resize(total + kReadBlock);
        const std::uint64_t n = m_stream->read(kReadBlock, m_buffer.data() + total);
        total += n;
        status = WebPGetFeatures(m_buffer.data(), total, &features);
        // A read that brings nothing ends the loop like the end of the stream: a stream
        // that never reports its end must not make this spin.
        if (status != VP8_STATUS_NOT_ENOUGH_DATA || m_stream->isEof() || n == 0)
            break;
    }
    if (status != VP8_STATUS_OK) {
        throw tessik::Error("Problem occured during retrieving image informations");
    }

    m_picture = {static_cast<std::uint64_t>(features.width),
                 static_cast<std::uint64_t>(features.height)};
    m_shape = m_picture;
    m_lossy = features.format == kLossyFormat;
    m_animated = features.has_animation != 0;
    // Frames as shown are RGBA: blending and disposal may leave any pixel transparent.
    m_hasAlpha = features.has_alpha != 0 || (m_animated && m_animationFrames);
    m_dataType =
        tessik::DataType(m_hasAlpha ? tessik::DataTypeId::UINT8X4 : tessik::DataTypeId::UINT8X3);
    m_properties = rgbProperties(m_dataType, m_hasAlpha);
}

void WebPExtractor::readGeometry(const velmar::OptionMap& options) {
    m_geometry = readViewGeometry({}, m_picture[0], m_picture[1]);
    if (!asksForGeometry(options))
        return;
    if (m_animated)
        throw tessik::Error("WebP animations have no cropped or scaled read");
    m_geometry = readViewGeometry(options, m_picture[0], m_picture[1]);
    m_shape = m_geometry.shape();
    // Reads of a crop's rows are not reads of the picture's rows: each decodes its own window.
    if (m_geometry.cropped && !m_geometry.scaled)
        m_topDownReads = false;
}

void WebPExtractor::readMetadata() {
    auto root = tessik::MetadataNodeFactory::create("root", nullptr);
    const bool animation = m_animated && m_animationFrames;
    // The demuxer's view of the whole file, from its chunk headers alone.
    ContainerScan scan = scanContainer(*m_stream, m_layout || animation);
    if (scan.state == WEBP_DEMUX_PARSE_ERROR) {
        if (!m_lenientContainer || animation)
            throw tessik::Error("Error during parsing");
        // The decoder reads what the demuxer refuses: the metadata chunks are found its way.
        scan.metadataChunks = walkMetadataChunks(*m_stream);
    }
    for (const auto& chunk : scan.metadataChunks) {
        std::shared_ptr<tessik::VariantDataValue> value;
        if (m_payloads) {
            std::string payload = readPayload(chunk.name, chunk.offset, chunk.size);
            if (chunk.name == tessik::kExifMetadataName)
                payload = common::exifWithoutHeader(std::move(payload));
            value = tessik::VariantDataValue::create(std::move(payload));
        }
        root->addChild(tessik::MetadataNodeFactory::create(chunk.name, std::move(value)));
    }
    m_metadata = std::move(root);
    m_decodeFromTopRow = croppedAlphaNeedsRowsAbove(scan.alphaHeader);
    if (m_layout) {
        addExtension(tessik::kFileLayoutExtensionId,
                     std::make_shared<tessik::FileLayoutExtension>(*scan.layout));
    }
    if (m_encodedImage && !m_animated) {
        addExtension(tessik::kEncodedImageExtensionId,
                     std::make_shared<WebPEncodedImage>(m_stream));
    }
    if (animation) {
        m_animation =
            std::make_shared<AnimationFrames>(m_stream, m_picture[0], m_picture[1], m_useThreads);
        addExtension(
            tessik::kAnimationExtensionId,
            std::make_shared<common::ComposedAnimation>(
                m_animation, m_picture, scan.layout->loopCount, scan.layout->frameDurations));
    }
}

// Checked against the stream's length before anything is allocated: a chunk header may claim
// up to 4 GiB.
std::string WebPExtractor::readPayload(const std::string& name, std::uint64_t offset,
                                       std::uint64_t size) {
    m_stream->seek(0, tessik::SeekOrigin::END);
    const std::uint64_t length = m_stream->tell();
    std::string payload;
    if (offset + size <= length) {
        payload.resize(size);
        m_stream->seek(static_cast<std::int64_t>(offset), tessik::SeekOrigin::BEGIN);
        if (m_stream->read(size, payload.data()) == size)
            return payload;
    }
    throw tessik::Error(
        fmt::format("WebP {} chunk is cut short: its header claims {} bytes", name, size));
}

WebPDecoderOptions WebPExtractor::decoderOptions() const {
    WebPDecoderConfig config;
    initializeConfig(config);
    WebPDecoderOptions& options = config.options;
    options.bypass_filtering = 0;
    options.no_fancy_upsampling = m_fancy ? 0 : 1;
    options.use_threads = m_useThreads ? 1 : 0;
    if (m_geometry.scaled) {
        options.use_cropping = m_geometry.cropped ? 1 : 0;
        options.crop_left = static_cast<int>(m_geometry.cropX);
        options.crop_top = static_cast<int>(m_geometry.cropY);
        options.crop_width = static_cast<int>(m_geometry.cropWidth);
        options.crop_height = static_cast<int>(m_geometry.cropHeight);
        options.use_scaling = 1;
        options.scaled_width = static_cast<int>(m_geometry.scaledWidth);
        options.scaled_height = static_cast<int>(m_geometry.scaledHeight);
    }
    return options;
}

DecodeWindow WebPExtractor::windowOf(const tessik::RegionX& region) const {
    // libwebp scales the whole (cropped) picture: the window is all of it.
    if (m_geometry.scaled)
        return {tessik::VectorX(2), m_shape, region.origin()};
    // A rectangle of a cropped view lies in the picture where the crop puts it.
    const tessik::RegionX inPicture(
        region.origin() + tessik::VectorX{m_geometry.cropX, m_geometry.cropY}, region.size());
    return decodeWindow(inPicture, m_picture, {m_fancy && m_lossy, m_decodeFromTopRow});
}

void WebPExtractor::read(const tessik::VectorX& index, void* dst) {
    WebPExtractor::readRegion(
        tessik::RegionX(index, tessik::VectorX::createUniform(index.size(), 1)), dst);
}

void WebPExtractor::readRegion(const tessik::RegionX& region, void* dst) {
    WebPDecoderConfig config;
    initializeConfig(config);

    if (!tessik::RegionX::createFullRegion(m_shape).contains(region))
        throw tessik::InvalidArgument("Required region out of image bounds");
    if (m_animation) {
        if (region.elementCount() > 0)
            m_animation->read(0, region, dst);
        return;
    }
    if (m_topDownReads && readRowsInOrder(region, dst))
        return;
    // A scaled picture is decoded whole, never cropped: a region without pixels reads nothing.
    if (m_geometry.scaled && region.elementCount() == 0)
        return;

    // Where libwebp decodes (origin, size) and where the region lies in that rectangle
    // (offset); the requested part is copied out afterwards unless they are the same.
    const DecodeWindow window = windowOf(region);
    const tessik::VectorX& size = window.size;
    const tessik::VectorX& offset = window.offset;
    config.options = decoderOptions();
    if (!m_geometry.scaled &&
        tessik::RegionX(window.origin, size) != tessik::RegionX::createFullRegion(m_picture)) {
        config.options.use_cropping = 1;
        config.options.crop_left = static_cast<int>(window.origin[0]);
        config.options.crop_top = static_cast<int>(window.origin[1]);
        config.options.crop_width = static_cast<int>(size[0]);
        config.options.crop_height = static_cast<int>(size[1]);
    }
    const bool direct = offset[0] == 0 && offset[1] == 0 && size == region.size();
    const std::uint32_t pixelBytes = m_dataType.byteCount();
    if (direct) {
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = static_cast<std::uint8_t*>(dst);
        config.output.u.RGBA.stride = static_cast<int>(size[0] * pixelBytes);
        config.output.u.RGBA.size = static_cast<std::size_t>(region.elementCount() * pixelBytes);
    }
    config.output.colorspace = m_hasAlpha ? MODE_RGBA : MODE_RGB;

    m_stream->seek(0, tessik::SeekOrigin::BEGIN);
    const IncrementalDecoder decoder(WebPIDecode(nullptr, 0, &config), &config.output);
    if (decoder.get() == nullptr)
        throw tessik::Error("Error at WEBP decoder initialization");

    // The incremental decoder decodes every row it has data for, even below the region, so
    // each block is handed over in slices and feeding stops once the region's last row is out.
    const int rowsWanted = static_cast<int>(offset[1] + region.size()[1]);
    bool complete = false;
    while (!complete) {
        const std::uint64_t n = m_stream->read(kReadBlock, m_buffer.data());
        if (n == 0)
            break;  // no more bytes, whatever the end flag says
        for (std::uint64_t at = 0; at < n && !complete; at += kAppendSlice) {
            const std::size_t slice = static_cast<std::size_t>(std::min(kAppendSlice, n - at));
            const VP8StatusCode status = WebPIAppend(decoder.get(), m_buffer.data() + at, slice);
            if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) {
                throw tessik::Error("Error occured during WEBP decoding");
            }
            int rowsDone = 0;
            complete = status == VP8_STATUS_OK || (WebPIDecGetRGB(decoder.get(), &rowsDone, nullptr,
                                                                  nullptr, nullptr) != nullptr &&
                                                   rowsDone >= rowsWanted);
        }
        if (m_stream->isEof())
            break;
    }
    // Rows of the window libwebp has produced; there are none before it has made an output
    // buffer.
    int producedRows = 0;
    if (WebPIDecGetRGB(decoder.get(), &producedRows, nullptr, nullptr, nullptr) == nullptr)
        producedRows = 0;
    const std::uint64_t produced =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(producedRows), size[1]);
    const std::uint64_t rows =
        produced > offset[1] ? std::min(region.size()[1], produced - offset[1]) : 0;

    // Intermediate path: copy only rows libwebp has decoded, so a stream cut short leaves the
    // rest of the caller's buffer as it was.
    if (!direct && rows > 0 && config.output.u.RGBA.rgba != nullptr) {
        const auto decoded = tessik::ImageViewFactory::fromBuffer(
            size, m_dataType, config.output.u.RGBA.rgba, config.output.u.RGBA.size);
        decoded->readRegion(tessik::RegionX(offset, {region.size()[0], rows}), dst);
    }
    if (!complete && m_requireComplete) {
        throw tessik::Error(
            fmt::format("Image data ends early: {} of {} rows", rows, region.size()[1]));
    }
}

bool WebPExtractor::readRowsInOrder(const tessik::RegionX& region, void* dst) {
    const std::uint64_t width = m_shape[0], height = m_shape[1];
    const std::uint64_t first = region.origin()[1], count = region.size()[1];
    const bool wholeRows = region.origin()[0] == 0 && region.size()[0] == width && count > 0;
    const bool continues = wholeRows && m_topDown && first == m_topDown->nextRow();
    // A read of every row is decoded straight into the caller's memory.
    const bool starts = wholeRows && first == 0 && count < height;
    if (!continues && !starts) {
        m_topDown.reset();
        return false;
    }
    if (!continues)
        m_topDown = std::make_unique<TopDownDecoder>(m_hasAlpha, decoderOptions());
    // A decoding that failed or ran out of data is dropped: the next read starts afresh.
    struct DropUnlessKept {
        std::unique_ptr<TopDownDecoder>& decoder;
        bool keep = false;
        ~DropUnlessKept() {
            if (!keep)
                decoder.reset();
        }
    } guard{m_topDown};
    const std::uint64_t rows =
        m_topDown->readRows(*m_stream, count, static_cast<std::uint8_t*>(dst));
    guard.keep = rows == count && m_topDown->nextRow() < height;
    // The rows are counted over the whole picture the host is reading down: how far it got.
    if (rows < count && m_requireComplete) {
        throw tessik::Error(
            fmt::format("Image data ends early: {} of {} rows", first + rows, height));
    }
    return true;
}

}  // namespace velmar::webp
