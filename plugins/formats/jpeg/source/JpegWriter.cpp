/*
 * Encodes a view to JPEG through libjpeg. The constructors read the options, and applyOption can
 * change only the quality afterwards. encode checks the alpha, metadata sizes and dimensions
 * before touching libjpeg. It then creates, sets up and starts a compression and writes the EXIF,
 * XMP and ICC markers. Only after those does it feed rows in strips of 16 and finish. Each libjpeg
 * step runs inside runJpeg, and a false result goes to failed(errors).
 */
#include "JpegWriter.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "JpegDestination.h"
#include "JpegErrors.h"
#include "JpegLibrary.h"
#include "JpegWriterPlugin.h"
#include "tessik/Error.h"
#include "tessik/VariantDataValue.h"

namespace velmar::jpeg {

namespace {

using namespace std::string_view_literals;

constexpr const char* kQualityText =
    "Quality should be between 0 (smallest file) and 100 (best quality)";
constexpr const char* kQualityKey = "quality";
constexpr const char* kProgressiveKey = "jpeg.progressive";
constexpr const char* kOptimizeKey = "jpeg.optimize";
constexpr int kDefaultQuality = 75;

// The string_view literals keep their embedded NULs: the EXIF header is 6 bytes and the XMP header
// 29.
constexpr std::string_view kExifHeader = "Exif\0\0"sv;
constexpr std::string_view kXmpHeader = "http://ns.adobe.com/xap/1.0/\0"sv;
// Bytes a marker segment carries after its length field.
constexpr std::size_t kSegmentBytes = 65533;
// 65533 - 6 = 65527 bytes of EXIF.
constexpr std::size_t kMaxExifBytes = kSegmentBytes - kExifHeader.size();
// The most XMP one APP1 segment may hold, as Adobe's XMP standard for JPEG files sets it.
constexpr std::size_t kMaxXmpBytes = 65502;
// An ICC profile goes in up to 255 APP2 segments, each behind a 14-byte header.
constexpr std::size_t kMaxIccBytes = 255 * (kSegmentBytes - 14);

// Rows read from the input and handed to libjpeg at a time.
constexpr std::uint64_t kStripRows = 16;

}  // namespace

// One compression, released on every path.
struct JpegWriter::Compression {
    // created is set only after jpeg_create_compress returns, so the destructor never destroys a
    // struct that was never created.
    jpeg_compress_struct info{};
    JpegErrors errors{};
    JpegDestination destination{};
    bool created = false;

    Compression() = default;
    Compression(const Compression&) = delete;
    Compression& operator=(const Compression&) = delete;
    ~Compression() {
        if (created)
            jpeg_destroy_compress(&info);
    }
};

namespace {

// What the steps below need to know of the picture and the settings.
struct Settings {
    JDIMENSION width, height;
    bool grey;
    int quality;
    bool progressive, optimize;
};

// The steps below run under runJpeg: libjpeg calls only, no object with a destructor.

void createCompress(JpegWriter::Compression& c) {
    jpeg_create_compress(&c.info);
    c.created = true;
}

// in_color_space must be set before jpeg_set_defaults, which picks its defaults from it.
// Progression and optimize_coding come after, since jpeg_set_defaults resets them.
void startCompress(JpegWriter::Compression& c, const Settings& s) {
    c.info.image_width = s.width;
    c.info.image_height = s.height;
    c.info.input_components = s.grey ? 1 : 3;
    c.info.in_color_space = s.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c.info);
    // TRUE limits the quantization table values to baseline range.
    jpeg_set_quality(&c.info, s.quality, TRUE);
    if (s.progressive)
        jpeg_simple_progression(&c.info);
    c.info.optimize_coding = s.optimize ? TRUE : FALSE;
    // TRUE writes all tables, so the file is complete by itself.
    jpeg_start_compress(&c.info, TRUE);
}

void writeMarker(JpegWriter::Compression& c, int marker, const std::string& data) {
    jpeg_write_marker(&c.info, marker, reinterpret_cast<const JOCTET*>(data.data()),
                      static_cast<unsigned int>(data.size()));
}

void writeIcc(JpegWriter::Compression& c, const std::string& icc) {
    jpeg_write_icc_profile(&c.info, reinterpret_cast<const JOCTET*>(icc.data()),
                           static_cast<unsigned int>(icc.size()));
}

void writeScanlines(JpegWriter::Compression& c, JSAMPROW* rows, JDIMENSION count) {
    jpeg_write_scanlines(&c.info, rows, count);
}

void finishCompress(JpegWriter::Compression& c) {
    jpeg_finish_compress(&c.info);
}

}  // namespace

JpegWriter::JpegWriter(std::shared_ptr<tessik::View> view,
                       std::shared_ptr<tessik::StreamAccess> stream, const std::string&,
                       const velmar::OptionMap& options)
    : PictureWriter(kWriterIdentity, std::move(view), options) {
    readOptions(options);
    useStream(std::move(stream));
}

JpegWriter::JpegWriter(std::shared_ptr<tessik::View> view, const std::string& path,
                       const std::string&, const velmar::OptionMap& options)
    : PictureWriter(kWriterIdentity, std::move(view), options) {
    readOptions(options);
    usePath(path);
}

JpegWriter::~JpegWriter() = default;

void JpegWriter::readOptions(const velmar::OptionMap& options) {
    // The quality starts at the default, so an option map without "quality" gives 75.
    m_quality = kDefaultQuality;
    if (options.has(kQualityKey))
        setQuality(options.getFloat(kQualityKey));
    if (options.has(kProgressiveKey))
        m_progressive = options.getBool(kProgressiveKey);
    if (options.has(kOptimizeKey))
        m_optimize = options.getBool(kOptimizeKey);
}

void JpegWriter::setQuality(double quality) {
    // Written negated so that NaN fails as well; 82.5 becomes 83, since lround rounds halves away
    // from zero.
    if (!(quality >= 0 && quality <= 100))
        throw tessik::Error(kQualityText);
    m_quality = static_cast<int>(std::lround(quality));
}

bool JpegWriter::applyOption(const std::string& name,
                             const std::shared_ptr<tessik::VariantDataValue>& value) {
    // Only the quality can be changed after creation; any other name returns false, left to the
    // caller.
    if (name != kQualityKey)
        return false;
    setQuality(tessik::VariantDataValueConverter::toDouble(value));
    return true;
}

tessik::MetadataPayloads JpegWriter::metadataThatFits() {
    tessik::MetadataPayloads payloads = metadataToWrite();
    struct Limit {
        std::optional<std::string>* block;
        std::size_t maxBytes;
        const char* notice;
    };
    const Limit limits[] = {
        {&payloads.icc, kMaxIccBytes, "ICC profile left out: larger than 255 JPEG segments hold"},
        {&payloads.exif, kMaxExifBytes, "EXIF left out: larger than one JPEG segment holds"},
        {&payloads.xmp, kMaxXmpBytes, "XMP left out: larger than one JPEG segment holds"}};
    for (const Limit& limit : limits) {
        if (!*limit.block)
            continue;
        // For example, a 70000-byte EXIF gets the notice "EXIF left out: larger than one JPEG
        // segment holds (65527 bytes)".
        if ((*limit.block)->size() > limit.maxBytes)
            addNotice(fmt::format("{} ({} bytes)", limit.notice, limit.maxBytes));
        // An empty block has nothing to write.
        if ((*limit.block)->size() > limit.maxBytes || (*limit.block)->empty())
            limit.block->reset();
    }
    return payloads;
}

void JpegWriter::encode(tessik::StreamAccess& output) {
    if (alpha())
        addNotice("alpha left out: JPEG has no alpha");
    const tessik::MetadataPayloads metadata = metadataThatFits();
    // This is checked before the Compression exists, so a picture too large throws without any
    // libjpeg state.
    if (width() > JPEG_MAX_DIMENSION || height() > JPEG_MAX_DIMENSION) {
        throw tessik::Error(fmt::format("JPEG files hold at most {0} x {0} pixels, not {1} x {2}",
                                        JPEG_MAX_DIMENSION, width(), height()));
    }
    // Once created, its destructor releases the libjpeg state on every exit from encode.
    Compression c;
    // The error handler must be in place before jpeg_create_compress, which reports through it.
    useJpegErrors(reinterpret_cast<j_common_ptr>(&c.info), c.errors);
    if (!runJpeg(c.errors, [&] { createCompress(c); }))
        failed(c.errors);
    useJpegDestination(&c.info, c.destination, output);
    // Everything the start step needs is gathered here into a plain struct, so the lambda only
    // passes it on.
    const Settings settings{static_cast<JDIMENSION>(width()),
                            static_cast<JDIMENSION>(height()),
                            grey(),
                            m_quality,
                            m_progressive,
                            m_optimize};
    if (!runJpeg(c.errors, [&] { startCompress(c, settings); }))
        failed(c.errors);

    // The segment lives outside the lambdas, which capture it by reference, and is reused for XMP.
    std::string segment;
    // Markers must be written after jpeg_start_compress and before the first scanline. This gives,
    // in order, EXIF and XMP in APP1 (JPEG_APP0 + 1) and then the ICC profile.
    if (metadata.exif) {
        segment = std::string(kExifHeader) + *metadata.exif;
        if (!runJpeg(c.errors, [&] { writeMarker(c, JPEG_APP0 + 1, segment); }))
            failed(c.errors);
    }
    if (metadata.xmp) {
        segment = std::string(kXmpHeader) + *metadata.xmp;
        if (!runJpeg(c.errors, [&] { writeMarker(c, JPEG_APP0 + 1, segment); }))
            failed(c.errors);
    }
    if (metadata.icc && !runJpeg(c.errors, [&] { writeIcc(c, *metadata.icc); }))
        failed(c.errors);

    const std::uint32_t channels = grey() ? 1 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(width()) * channels;
    // The strip holds min(16, height) rows: width 1000 RGB and height 10 gives 3000-byte rows and
    // 30000 bytes.
    std::vector<std::uint8_t> strip(rowBytes * std::min(kStripRows, height()));
    std::vector<JSAMPROW> rows(kStripRows);
    for (std::uint64_t first = 0; first < height(); first += kStripRows) {
        // Height 40 gives strips of 16, 16 and 8 rows; the row pointers past count stay unused.
        const std::uint64_t count = std::min(kStripRows, height() - first);
        readRows(first, count, channels, strip.data());
        for (std::uint64_t r = 0; r < count; ++r)
            rows[r] = strip.data() + r * rowBytes;
        if (!runJpeg(c.errors,
                     [&] { writeScanlines(c, rows.data(), static_cast<JDIMENSION>(count)); }))
            failed(c.errors);
    }
    // Finishing writes the end-of-image marker and flushes the destination.
    if (!runJpeg(c.errors, [&] { finishCompress(c); }))
        failed(c.errors);
}

}  // namespace velmar::jpeg
