#include "WebPWriter.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "BitstreamCopy.h"
#include "EncoderControls.h"
#include "ImagePreparation.h"
#include "InternalPluginLogger.h"
#include "MetadataChunks.h"
#include "MetadataSelection.h"
#include "OptionFlag.h"
#include "PluginIdentity.h"
#include "tessik/EncodedImageExtension.h"
#include "tessik/Error.h"
#include "tessik/ImageViewFactory.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/Exceptions.h"
#include "velmar/OptionKeys.h"

namespace velmar::webp {

using common::isSet;

namespace {

// Descriptions of libwebp's WebPEncodingError codes, by code.
constexpr std::array<const char*, 12> kEncodingErrors = {
    "Unknown error",
    "memory error allocating objects",
    "memory error while flushing bits",
    "a pointer parameter is NULL",
    "configuration is invalid",
    "picture has invalid width/height",
    "partition is bigger than 512k",
    " partition is bigger than 16M",
    "error while flushing bytes",
    "file is bigger than 4G",
    "abort request by user",
    "list terminator.always last",
};

const char* describeEncodingError(int code) {
    if (code <= 0 || code >= static_cast<int>(kEncodingErrors.size()))
        return kEncodingErrors[0];
    return kEncodingErrors[static_cast<std::size_t>(code)];
}

constexpr const char* kQualityText =
    "Quality should be between 0 (lossy: smallest, lossless: fastest) and 100 (lossy: largest, "
    "lossless: slowest/best)";
constexpr const char* kMethodText = "Method should be between 0 (fast) and 6 (slower-better)";
constexpr const char* kAlphaQualityText =
    "Alpha quality should be between 0 (smallest size) and 100 (lossless)";

// Rows read from the input at a time: even, so that every strip starts on a row that holds
// chroma samples.
constexpr std::uint64_t kStripRows = 16;

// Picture dimensions beyond int are made invalid for libwebp rather than wrapped around.
int pictureExtent(std::uint64_t extent) {
    return static_cast<int>(std::min<std::uint64_t>(extent, std::numeric_limits<int>::max()));
}

using Converter = tessik::VariantDataValueConverter;

// Creation keys of the writer itself, beside the encoder's (EncoderControls.h).
constexpr const char* kIgnoreAlphaKey = "webp.ignore_alpha";
constexpr const char* kCopyBitstreamKey = "webp.copy_bitstream";

// The coded picture of the file `image` was read from, when its reader offers it and the file
// is WebP; null otherwise.
std::shared_ptr<tessik::EncodedImageExtension> encodedWebPOf(const tessik::ImageView& image) {
    std::shared_ptr<tessik::Extension> extension;
    try {
        extension = image.extension(tessik::kEncodedImageExtensionId);
    } catch (const tessik::Error&) {
        return nullptr;
    }
    auto encoded = std::dynamic_pointer_cast<tessik::EncodedImageExtension>(extension);
    return encoded && encoded->format() == kFormatName ? encoded : nullptr;
}

}  // namespace

// One writer option: its key, how it is read from an option map, and how a value given
// to setOption is converted.
struct WebPWriter::Option {
    const char* key;
    void (*fromOptions)(WebPWriter&, const velmar::OptionMap&, const std::string&);
    void (*fromValue)(WebPWriter&, const std::shared_ptr<tessik::VariantDataValue>&);
};

const WebPWriter::Option WebPWriter::kOptions[] = {
    {"lossless",
     [](WebPWriter& w, const velmar::OptionMap& o, const std::string& k) {
         w.setLossless(o.getBool(k));
     },
     [](WebPWriter& w, const auto& v) { w.setLossless(Converter::toInt64(v) != 0); }},
    {"quality",
     [](WebPWriter& w, const velmar::OptionMap& o, const std::string& k) {
         w.setQuality(o.getFloat(k));
     },
     [](WebPWriter& w, const auto& v) { w.setQuality(Converter::toDouble(v)); }},
    {"method",
     [](WebPWriter& w, const velmar::OptionMap& o, const std::string& k) {
         w.setMethod(o.getInt(k));
     },
     [](WebPWriter& w, const auto& v) { w.setMethod(Converter::toInt64(v)); }},
    {"alpha_compression",
     [](WebPWriter& w, const velmar::OptionMap& o, const std::string& k) {
         w.setAlphaCompression(o.getBool(k));
     },
     [](WebPWriter& w, const auto& v) { w.setAlphaCompression(Converter::toInt64(v) != 0); }},
    {"alpha_quality",
     [](WebPWriter& w, const velmar::OptionMap& o, const std::string& k) {
         w.setAlphaQuality(o.getInt(k));
     },
     [](WebPWriter& w, const auto& v) { w.setAlphaQuality(Converter::toInt64(v)); }},
};

WebPWriter::WebPWriter(std::shared_ptr<tessik::View> view,
                       std::shared_ptr<tessik::StreamAccess> stream, const std::string&,
                       const velmar::OptionMap& options)
    : m_output(std::move(stream)) {
    if (!m_output || !m_output->support(tessik::StreamAccessCapability::WRITE)) {
        throw tessik::InvalidArgument("output stream must support WRITE capability");
    }
    accept(std::move(view), options);
}

WebPWriter::WebPWriter(std::shared_ptr<tessik::View> view, const std::string& path,
                       const std::string&, const velmar::OptionMap& options) {
    accept(std::move(view), options);
    // Opened last, and without truncating: the old content goes only when the first
    // encoded bytes arrive.
    m_output = tessik::StreamAccessFactory::openFileReplace(path);
    m_ownsOutput = true;
}

void WebPWriter::accept(std::shared_ptr<tessik::View> view, const velmar::OptionMap& options) {
    // An animation's first frame stands for it in the checks below.
    auto frames = AnimationEncoder::framesOf(view, options);
    m_inputImage =
        common::prepareImage(frames ? AnimationEncoder::firstFrameOf(*frames) : std::move(view));

    const tessik::DataType type = m_inputImage->dataType();
    if (type.primitiveType() != tessik::PrimitiveTypeId::UNSIGNED_INTEGER ||
        type.elementCount() > 4 || type.bitDepth() > 8) {
        throw velmar::UnsupportedFormat(
            fmt::format("Unsupported data type {}", type.toString()).c_str());
    }
    const auto properties = m_inputImage->properties();
    const auto interpretation = properties ? properties->imageInfo().interpretation()
                                           : tessik::ImageInterpretation::UNKNOWN;
    if (interpretation == tessik::ImageInterpretation::UNKNOWN && type.elementCount() >= 3) {
        throw tessik::Error("Cannot determine colorspace to apply");
    }

    if (!WebPConfigPreset(&m_config, presetOf(options), 60)) {
        throw tessik::Error("Error at Webp configuration preset");
    }
    m_config.lossless = 1;
    m_config.method = 3;
    m_config.alpha_compression = 1;
    m_config.alpha_quality = 100;
    applyOptions(options);
    m_ignoreAlpha = isSet(options, kIgnoreAlphaKey);
    if (isSet(options, kCopyBitstreamKey)) {
        m_copySource = encodedWebPOf(*m_inputImage);
        if (!m_copySource) {
            throw tessik::Error(
                "webp.copy_bitstream needs a view of a still WebP file whose reader offers its "
                "coded picture (file.encoded_image)");
        }
    }
    // The choice is checked now, and applied to the tree the view has when the file is written.
    if (options.has(velmar::keys::kMetadataWrite)) {
        m_metadataChoice.set(velmar::keys::kMetadataWrite,
                             options.getString(velmar::keys::kMetadataWrite));
        common::selectedMetadata(tessik::MetadataPayloads{}, m_metadataChoice);
    }
    if (frames) {
        m_animation = std::make_unique<AnimationEncoder>(
            std::move(frames), m_inputImage, options,
            [this](const velmar::OptionMap& frameOptions) { return configWith(frameOptions); });
    }
}

WebPWriter::~WebPWriter() {
    if (m_state != DONE) {
        // Without a logger (no setLogLevel yet) the record is dropped.
        if (auto logger = common::pluginLogger()) {
            logger->log(spdlog::source_loc{__FILE__, __LINE__, "WebPWriter::~WebPWriter"},
                        spdlog::level::warn, "WebPWriter not in DONE state, but will be destroyed");
        }
    }
    if (m_state == HEADER_WRITTEN || m_state == DATA_WRITTEN)
        WebPPictureFree(&m_picture);
}

void WebPWriter::applyOptions(const velmar::OptionMap& options) {
    for (const auto& option : kOptions) {
        if (options.has(option.key))
            option.fromOptions(*this, options, option.key);
    }
    applyEncoderControls(m_config, options);
}

// The writer's settings as they are now, with `options` applied over them.
WebPConfig WebPWriter::configWith(const velmar::OptionMap& options) {
    const WebPConfig current = m_config;
    try {
        applyOptions(options);
    } catch (...) {
        m_config = current;
        throw;
    }
    return std::exchange(m_config, current);
}

// The range tests are written so that NaN fails them too.
void WebPWriter::setLossless(bool value) {
    m_config.lossless = value ? 1 : 0;
}

void WebPWriter::setQuality(double value) {
    if (!(value >= 0.0 && value <= 100.0))
        throw tessik::Error(kQualityText);
    m_config.quality = static_cast<float>(value);
}

void WebPWriter::setMethod(std::int64_t value) {
    if (value < 0 || value > 6)
        throw tessik::Error(kMethodText);
    m_config.method = static_cast<int>(value);
}

void WebPWriter::setAlphaCompression(bool value) {
    m_config.alpha_compression = value ? 1 : 0;
}

void WebPWriter::setAlphaQuality(std::int64_t value) {
    if (value < 0 || value > 100)
        throw tessik::Error(kAlphaQualityText);
    m_config.alpha_quality = static_cast<int>(value);
}

void WebPWriter::setOption(const std::string& name,
                           std::shared_ptr<tessik::VariantDataValue> value) {
    if (m_state != CREATED) {
        throw velmar::EncodingError("Calling setOption whereas header has already been written.");
    }
    for (const auto& option : kOptions) {
        if (name == option.key) {
            option.fromValue(*this, value);
            return;
        }
    }
    throw tessik::Error("Unknown option parameter. Impossible to set option");
}

void WebPWriter::write() {
    writeInit();
    writeData();
    finish();
}

void WebPWriter::writeInit() {
    if (m_state != CREATED) {
        throw velmar::EncodingError("Calling writeInit() whereas header has already been written.");
    }
    requireOutput("Calling writeInit() whereas the output stream has been released.");
    if (!WebPValidateConfig(&m_config)) {
        throw tessik::Error("Webp Configuration not correctly initialized");
    }
    if (!WebPPictureInit(&m_picture))
        throw tessik::Error("Version Error - cannot initialize picture");
    m_image = m_inputImage;
    const tessik::VectorX& shape = m_image->shape();
    m_picture.width = pictureExtent(shape.size() > 0 ? shape[0] : 0);
    // An image of one axis (a row whose channel axis was assembled) is one pixel high.
    m_picture.height = pictureExtent(shape.size() > 1 ? shape[1] : 1);
    m_picture.writer = &WebPWriter::writeOutput;
    m_picture.custom_ptr = this;
    m_state = HEADER_WRITTEN;
}

void WebPWriter::writeData() {
    if (m_state != HEADER_WRITTEN) {
        throw velmar::EncodingError("Writing data whereas header has not been written yet.");
    }
    requireOutput("Writing data whereas the output stream has been released.");
    requireEncodableSize();
    startAttempt();

    const auto properties = m_image->properties();
    const auto interpretation = properties ? properties->imageInfo().interpretation()
                                           : tessik::ImageInterpretation::UNKNOWN;
    const bool colour = m_image->dataType().elementCount() >= 3;
    const bool grey = !(interpretation == tessik::ImageInterpretation::RGB && colour);
    tessik::MetadataPayloads metadata =
        common::selectedMetadata(m_inputImage->metadata().get(), m_metadataChoice);
    if (m_copySource) {
        writeCopy(metadata);
        m_state = DATA_WRITTEN;
        return;
    }
    if (metadata.exif)
        metadata.exif = common::exifWithoutHeader(*metadata.exif);
    if (m_animation) {
        m_encoded = m_animation->encode();
        writeWithMetadata(metadata);
        std::vector<std::uint8_t>().swap(m_encoded);
        m_state = DATA_WRITTEN;
        return;
    }
    if (interpretation == tessik::ImageInterpretation::YUV) {
        importYuvPlanes();
    } else {
        requireAlphaChannel(grey);
        // Where libwebp would convert packed pixels itself (sharp or dithered conversion to
        // luma and chroma), it gets them packed, as cwebp gives them.
        if (m_config.lossless || m_config.use_sharp_yuv || m_config.preprocessing > 0)
            importPacked(grey);
        else
            importColourAsPlanes(grey);
    }

    m_outputError = nullptr;
    m_holdEncoded = hasMetadataChunks(metadata);
    // Released on every path: the held file is no longer needed once written.
    struct ReleaseHeld {
        std::vector<std::uint8_t>& encoded;
        ~ReleaseHeld() { std::vector<std::uint8_t>().swap(encoded); }
    } release{m_encoded};
    if (!WebPEncode(&m_config, &m_picture)) {
        if (m_outputError)
            std::rethrow_exception(std::exchange(m_outputError, nullptr));
        throw tessik::Error(fmt::format("Error occured during encoding: '{}'",
                                        describeEncodingError(m_picture.error_code)));
    }
    if (m_holdEncoded)
        writeWithMetadata(metadata);
    m_state = DATA_WRITTEN;
}

// The encoded file, with its metadata chunks where there are any, written in one piece. A short
// write fails as the encoder's own output would.
void WebPWriter::writeWithMetadata(const tessik::MetadataPayloads& metadata) {
    const std::vector<std::uint8_t> file =
        hasMetadataChunks(metadata) ? withMetadataChunks(m_encoded, metadata) : m_encoded;
    // Until the stream answers, every byte may have gone out.
    m_bytesHandedOver = file.size();
    m_bytesHandedOver = m_output->write(file.size(), file.data());
    if (m_bytesHandedOver != file.size()) {
        throw tessik::Error(fmt::format("Error occured during encoding: '{}'",
                                        describeEncodingError(VP8_ENC_ERROR_BAD_WRITE)));
    }
}

// The file the view was read from, its coded picture (and any chunk this writer does not
// know) kept byte for byte, its metadata chunks made what `metadata` says.
void WebPWriter::writeCopy(const tessik::MetadataPayloads& metadata) {
    const std::vector<std::uint8_t> file = copiedWithMetadata(m_copySource->fileBytes(), metadata);
    m_bytesHandedOver = file.size();
    m_bytesHandedOver = m_output->write(file.size(), file.data());
    if (m_bytesHandedOver != file.size()) {
        throw tessik::Error(fmt::format("Error occured during encoding: '{}'",
                                        describeEncodingError(VP8_ENC_ERROR_BAD_WRITE)));
    }
}

void WebPWriter::requireOutput(const char* refusal) const {
    // A refused finish() released the stream: nothing can be written any more.
    if (!m_output)
        throw velmar::EncodingError(refusal);
}

// libwebp refuses a side of 0 or beyond WEBP_MAX_DIMENSION. Said here, with libwebp's own
// description, before the planes are copied: a refused picture costs no memory. An image
// with an empty further axis has no pixels to give, so it is refused alike.
void WebPWriter::requireEncodableSize() const {
    const auto encodable = [](int side) { return side > 0 && side <= WEBP_MAX_DIMENSION; };
    if (!encodable(m_picture.width) || !encodable(m_picture.height) ||
        m_inputImage->shape().product() == 0) {
        throw tessik::Error(fmt::format("Error occured during encoding: '{}'",
                                        describeEncodingError(VP8_ENC_ERROR_BAD_DIMENSION)));
    }
}

// Every attempt encodes the accepted input from the start: a failed one may have left
// converted planes in the picture and part of the file in the stream.
void WebPWriter::startAttempt() {
    if (m_bytesHandedOver > 0) {
        if (!m_output->support(tessik::StreamAccessCapability::SEEK)) {
            throw velmar::EncodingError(
                "Writing data again whereas a failed attempt left part of the file in a stream "
                "that cannot seek back.");
        }
        m_output->seek(static_cast<std::int64_t>(m_fileStart), tessik::SeekOrigin::BEGIN);
    } else if (m_output->support(tessik::StreamAccessCapability::SEEK)) {
        m_fileStart = m_output->tell();
    }
    m_bytesHandedOver = 0;
    WebPPictureFree(&m_picture);
    m_image = m_inputImage;
    m_planeY.reset();
    m_planeU.reset();
    m_planeV.reset();
    m_alphaPlane.reset();
}

void WebPWriter::finish() {
    if (m_state != DATA_WRITTEN) {
        m_output.reset();
        throw velmar::EncodingError("Finishing file whereas data have not been written yet.");
    }
    WebPPictureFree(&m_picture);
    auto output = std::move(m_output);
    m_image.reset();
    m_planeY.reset();
    m_planeU.reset();
    m_planeV.reset();
    m_state = DONE;
    // A file the writer opened itself is closed here, so that a failure to store it is
    // reported to the caller and not lost in a destructor.
    if (m_ownsOutput)
        output->close();
}

std::string WebPWriter::pluginName() const {
    return kPluginName;
}

std::string WebPWriter::pluginVersion() const {
    return kPluginVersion;
}

namespace {

// Turns `count` pixels of `PixelBytes` samples, read into the start of `bytes`, into packed
// words 0xAARRGGBB in the same memory. It goes from the last pixel back: a word is never
// written over samples of a pixel not yet turned, since pixel i's samples end before byte
// 4 × i. Grey pixels repeat their first sample; alpha is the sample after the colour ones.
template <std::uint32_t PixelBytes, bool Grey, bool Alpha>
void packInPlace(std::uint8_t* bytes, std::uint64_t count) {
    auto* words = reinterpret_cast<std::uint32_t*>(bytes);
    for (std::uint64_t i = count; i-- > 0;) {
        const std::uint8_t* s = bytes + i * PixelBytes;
        const std::uint32_t red = s[0];
        const std::uint32_t green = Grey ? s[0] : s[1];
        const std::uint32_t blue = Grey ? s[0] : s[2];
        const std::uint32_t alpha = Alpha ? s[Grey ? 1 : 3] : 255;
        words[i] = alpha << 24 | red << 16 | green << 8 | blue;
    }
}

// A picture of one strip of rows, its memory released on every path.
struct StripPicture {
    StripPicture(int width, int height) {
        WebPPictureInit(&picture);
        picture.width = width;
        picture.height = height;
    }
    ~StripPicture() { WebPPictureFree(&picture); }
    StripPicture(const StripPicture&) = delete;
    StripPicture& operator=(const StripPicture&) = delete;
    WebPPicture picture;
};

using PackInPlace = void (*)(std::uint8_t*, std::uint64_t);

// The packing for pixels of `pixelBytes` samples (grey: 1 to 4, colour: 3 or 4); alpha only
// where the pixel has the sample for it.
PackInPlace packingFor(std::uint32_t pixelBytes, bool grey, bool alpha) {
    if (grey) {
        constexpr PackInPlace opaque[] = {packInPlace<1, true, false>, packInPlace<2, true, false>,
                                          packInPlace<3, true, false>, packInPlace<4, true, false>};
        constexpr PackInPlace withAlpha[] = {packInPlace<2, true, true>, packInPlace<3, true, true>,
                                             packInPlace<4, true, true>};
        return alpha ? withAlpha[pixelBytes - 2] : opaque[pixelBytes - 1];
    }
    if (pixelBytes == 3)
        return packInPlace<3, false, false>;
    return alpha ? packInPlace<4, false, true> : packInPlace<4, false, false>;
}

}  // namespace

// The rows [firstRow, firstRow + rowCount) of the pixels the encoder reads: the first two
// axes of the image (an image of one axis is one row), further axes at index 0.
tessik::RegionX WebPWriter::rowStrip(std::uint64_t firstRow, std::uint64_t rowCount) const {
    const tessik::VectorX& shape = m_image->shape();
    tessik::VectorX origin(shape.size());
    tessik::VectorX size = tessik::VectorX::createUniform(shape.size(), 1);
    size[0] = shape[0];
    if (shape.size() > 1) {
        origin[1] = firstRow;
        size[1] = rowCount;
    }
    return tessik::RegionX(origin, size);
}

// Packed words (0xAARRGGBB) from the samples. Colour images take red, green and blue from
// the first three samples; grey images repeat their first sample, so that the encoder gets
// full-range samples and a lossless file gives them back exactly. Alpha comes from the
// sample after the colour ones, when the image has alpha and its pixels have that sample;
// otherwise it is opaque. Each strip of rows is read into the place of its own words and
// packed there, so no other buffer of the image's size is made.
void WebPWriter::importPacked(bool grey) {
    const std::uint32_t pixelBytes = m_image->dataType().byteCount();
    const PackInPlace pack = packingFor(pixelBytes, grey, hasAlphaSample(grey));

    const auto width = static_cast<std::uint64_t>(m_picture.width);
    const auto height = static_cast<std::uint64_t>(m_picture.height);
    auto packed = tessik::ImageViewFactory::allocate({width, height},
                                                     tessik::DataType(tessik::DataTypeId::UINT32));
    auto* words = static_cast<std::uint32_t*>(packed->buffer());
    for (std::uint64_t row = 0; row < height; row += kStripRows) {
        const std::uint64_t rows = std::min(kStripRows, height - row);
        auto* strip = reinterpret_cast<std::uint8_t*>(words + row * width);
        m_image->readRegion(rowStrip(row, rows), strip);
        pack(strip, rows * width);
    }
    m_image = std::move(packed);
    m_picture.use_argb = 1;
    m_picture.argb = words;
    m_picture.argb_stride = m_picture.width;
}

// A grey image that says it has alpha takes it from its second sample: one without that
// sample is refused as the data model refuses the channel (tessik::InvalidArgument). A colour
// image without its fourth sample is written opaque.
void WebPWriter::requireAlphaChannel(bool grey) const {
    const auto properties = m_image->properties();
    if (grey && !m_ignoreAlpha && properties && properties->imageInfo().hasAlpha())
        tessik::ImageViewFactory::extractChannel(m_image, 1);
}

// Whether the pixels carry alpha: the image says it has alpha and its pixels have the sample
// after the colour ones (grey: the second, colour: the fourth).
bool WebPWriter::hasAlphaSample(bool grey) const {
    const auto properties = m_image->properties();
    return !m_ignoreAlpha && properties && properties->imageInfo().hasAlpha() &&
           m_image->dataType().elementCount() > (grey ? 1u : 3u);
}

// Lossy coding of grey or colour pixels: the encoder reads luma, chroma and alpha planes, so
// the writer makes those, and no packed picture. Each strip of rows goes through libwebp's
// own RGB import, whose planes depend only on the strip's pixel pairs of rows, so the planes
// are those the encoder would make of the whole packed picture; the file is the same. The
// alpha plane exists once a pixel is not opaque, as the encoder decides for the whole.
void WebPWriter::importColourAsPlanes(bool grey) {
    const bool alpha = hasAlphaSample(grey);
    const std::uint32_t pixelBytes = m_image->dataType().byteCount();
    const auto width = static_cast<std::uint64_t>(m_picture.width);
    const auto height = static_cast<std::uint64_t>(m_picture.height);
    const std::uint64_t chromaWidth = (width + 1) / 2;

    using Factory = tessik::ImageViewFactory;
    const tessik::DataType sample(tessik::DataTypeId::UINT8);
    m_planeY = Factory::allocate({width, height}, sample);
    m_planeU = Factory::allocate({chromaWidth, (height + 1) / 2}, sample);
    m_planeV = Factory::allocate({chromaWidth, (height + 1) / 2}, sample);
    auto* y = static_cast<std::uint8_t*>(m_planeY->buffer());
    auto* u = static_cast<std::uint8_t*>(m_planeU->buffer());
    auto* v = static_cast<std::uint8_t*>(m_planeV->buffer());
    std::uint8_t* a = nullptr;

    // The strip as red, green, blue (and alpha) samples: colour pixels as read, grey ones
    // spread into a second strip.
    const std::uint64_t stripRows = std::min(kStripRows, height);
    std::vector<std::uint8_t> samples(stripRows * width * pixelBytes);
    const std::uint32_t rgbBytes = grey ? (alpha ? 4 : 3) : pixelBytes;
    std::vector<std::uint8_t> spread(grey ? stripRows * width * rgbBytes : 0);
    using Import = int (*)(WebPPicture*, const std::uint8_t*, int);
    const Import import = rgbBytes == 3 ? WebPPictureImportRGB
                          : alpha       ? WebPPictureImportRGBA
                                        : WebPPictureImportRGBX;
    for (std::uint64_t first = 0; first < height; first += kStripRows) {
        const std::uint64_t rows = std::min(kStripRows, height - first);
        m_image->readRegion(rowStrip(first, rows), samples.data());
        if (grey) {
            for (std::uint64_t i = 0; i < rows * width; ++i) {
                const std::uint8_t* s = samples.data() + i * pixelBytes;
                std::uint8_t* rgb = spread.data() + i * rgbBytes;
                rgb[0] = rgb[1] = rgb[2] = s[0];
                if (alpha)
                    rgb[3] = s[1];
            }
        }
        StripPicture strip(static_cast<int>(width), static_cast<int>(rows));
        if (!import(&strip.picture, grey ? spread.data() : samples.data(),
                    static_cast<int>(width * rgbBytes))) {
            throw tessik::Error(fmt::format("Error occured during encoding: '{}'",
                                            describeEncodingError(strip.picture.error_code)));
        }
        const WebPPicture& p = strip.picture;
        for (std::uint64_t r = 0; r < rows; ++r)
            std::memcpy(y + (first + r) * width, p.y + r * p.y_stride, width);
        for (std::uint64_t r = 0; r < (rows + 1) / 2; ++r) {
            std::memcpy(u + (first / 2 + r) * chromaWidth, p.u + r * p.uv_stride, chromaWidth);
            std::memcpy(v + (first / 2 + r) * chromaWidth, p.v + r * p.uv_stride, chromaWidth);
        }
        if (p.a != nullptr && a == nullptr) {
            // The first pixel that is not opaque: the rows above were.
            m_alphaPlane = Factory::allocate({width, height}, sample);
            a = static_cast<std::uint8_t*>(m_alphaPlane->buffer());
            std::memset(a, 255, first * width);
        }
        for (std::uint64_t r = 0; a != nullptr && r < rows; ++r) {
            std::uint8_t* row = a + (first + r) * width;
            if (p.a != nullptr)
                std::memcpy(row, p.a + r * p.a_stride, width);
            else
                std::memset(row, 255, width);
        }
    }
    m_picture.use_argb = 0;
    m_picture.y = y;
    m_picture.u = u;
    m_picture.v = v;
    m_picture.y_stride = m_picture.width;
    m_picture.uv_stride = static_cast<int>(chromaWidth);
    m_picture.colorspace = a != nullptr ? WEBP_YUV420A : WEBP_YUV420;
    m_picture.a = a;
    m_picture.a_stride = a != nullptr ? m_picture.width : 0;
}

// Luma and two chroma channels as planes, alpha from channel 3; chroma sub-sampled by two
// (the samples of even rows and columns), odd sizes rounded up, which is the (width + 1) / 2
// by (height + 1) / 2 the encoder reads. The input is read a strip of rows at a time.
void WebPWriter::importYuvPlanes() {
    using Factory = tessik::ImageViewFactory;
    m_picture.use_argb = 0;
    // The chroma channels, and the alpha channel of an image that says it has alpha, must
    // exist: the factory refuses a missing one, as it would a plane made from it.
    const auto properties = m_image->properties();
    const bool alpha = !m_ignoreAlpha && properties && properties->imageInfo().hasAlpha();
    Factory::extractChannel(m_image, 1);
    Factory::extractChannel(m_image, 2);
    if (alpha)
        Factory::extractChannel(m_image, 3);
    const std::uint32_t pixelBytes = m_image->dataType().byteCount();
    const auto width = static_cast<std::uint64_t>(m_picture.width);
    const auto height = static_cast<std::uint64_t>(m_picture.height);
    const std::uint64_t chromaWidth = (width + 1) / 2;

    const tessik::DataType sample(tessik::DataTypeId::UINT8);
    m_planeY = Factory::allocate({width, height}, sample);
    m_planeU = Factory::allocate({chromaWidth, (height + 1) / 2}, sample);
    m_planeV = Factory::allocate({chromaWidth, (height + 1) / 2}, sample);
    if (alpha)
        m_alphaPlane = Factory::allocate({width, height}, sample);
    auto* y = static_cast<std::uint8_t*>(m_planeY->buffer());
    auto* u = static_cast<std::uint8_t*>(m_planeU->buffer());
    auto* v = static_cast<std::uint8_t*>(m_planeV->buffer());
    auto* a = alpha ? static_cast<std::uint8_t*>(m_alphaPlane->buffer()) : nullptr;

    std::vector<std::uint8_t> strip(std::min(kStripRows, height) * width * pixelBytes);
    for (std::uint64_t first = 0; first < height; first += kStripRows) {
        const std::uint64_t rows = std::min(kStripRows, height - first);
        m_image->readRegion(rowStrip(first, rows), strip.data());
        for (std::uint64_t r = 0; r < rows; ++r) {
            const std::uint64_t row = first + r;
            const std::uint8_t* s = strip.data() + r * width * pixelBytes;
            for (std::uint64_t x = 0; x < width; ++x, s += pixelBytes) {
                y[row * width + x] = s[0];
                if (alpha)
                    a[row * width + x] = s[3];
                if (row % 2 == 0 && x % 2 == 0) {
                    u[row / 2 * chromaWidth + x / 2] = s[1];
                    v[row / 2 * chromaWidth + x / 2] = s[2];
                }
            }
        }
    }
    m_picture.y = y;
    m_picture.u = u;
    m_picture.v = v;
    m_picture.y_stride = m_picture.width;
    m_picture.uv_stride = static_cast<int>(chromaWidth);
    if (alpha) {
        m_picture.colorspace = WEBP_YUV420A;
        m_picture.a = a;
        m_picture.a_stride = m_picture.width;
    } else {
        m_picture.colorspace = WEBP_YUV420;
    }
}

int WebPWriter::writeOutput(const std::uint8_t* data, std::size_t size,
                            const WebPPicture* picture) {
    auto* writer = static_cast<WebPWriter*>(picture->custom_ptr);
    if (writer->m_holdEncoded) {
        try {
            writer->m_encoded.insert(writer->m_encoded.end(), data, data + size);
            return 1;
        } catch (...) {
            writer->m_outputError = std::current_exception();
            return 0;
        }
    }
    try {
        const auto stream = writer->m_output;
        if (!stream)
            return 0;
        const std::uint64_t written = stream->write(size, data);
        writer->m_bytesHandedOver += written;
        return written == size ? 1 : 0;
    } catch (...) {
        // Some bytes may have gone out before the stream failed.
        writer->m_bytesHandedOver += size;
        writer->m_outputError = std::current_exception();
        return 0;
    }
}

}  // namespace velmar::webp
