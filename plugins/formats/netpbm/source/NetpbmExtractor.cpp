/*
 * Opens a binary PGM, PPM or PAM source given as random access, stream or file path, and funnels
 * all three into one private constructor that reads the header, builds the sample converter from
 * its maximum value and describes the picture as 8-bit samples of one to four channels. The format
 * name argument goes unused; the header's magic number decides. A region read becomes file
 * offsets: full-width regions take one contiguous read, narrower ones one read per row.
 * readSamples then brings each run of stored samples to 8 bits through NetpbmSamples.
 */
#include "NetpbmExtractor.h"

#include <fmt/format.h>
#include <algorithm>
#include <vector>

#include "CheckedSource.h"
#include "OptionFlag.h"
#include "PluginIdentity.h"
#include "ViewOriginExtensionImpl.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

namespace velmar::netpbm {

using common::isSet;

namespace {

// Handed to the view-origin extension: random-access and stream sources share this value, file
// paths get kOriginFile.
constexpr std::int32_t kOriginStream = 0;
constexpr std::int32_t kOriginFile = 2;

// Two-byte samples are read this many at a time before they are scaled.
constexpr std::uint64_t kWideSamplesPerRead = 32768;

[[noreturn]] void cutShort() {
    throw tessik::Error("pixel data cut short");
}

}  // namespace

NetpbmExtractor::NetpbmExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string&,
                                 const velmar::OptionMap& options)
    : NetpbmExtractor(std::move(source), kOriginStream, options) {}

NetpbmExtractor::NetpbmExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string&,
                                 const velmar::OptionMap& options)
    : NetpbmExtractor(common::randomAccessOf(std::move(source), "Netpbm"), kOriginStream, options) {
}

NetpbmExtractor::NetpbmExtractor(const std::string& filePath, const std::string&,
                                 const velmar::OptionMap& options)
    : NetpbmExtractor(
          common::randomAccessOf(tessik::StreamAccessFactory::openFileRead(filePath), "Netpbm"),
          kOriginFile, options) {}

// Members initialise in declaration order, so m_source is checked before the header is read from
// it, and m_header.maxval exists before m_samples is built from it; reordering the fields in the
// class would break this.
NetpbmExtractor::NetpbmExtractor(std::shared_ptr<tessik::RandomAccess> source,
                                 std::int32_t originKind, const velmar::OptionMap& options)
    : m_source(common::requireSource(std::move(source), "Netpbm")),
      m_header(readNetpbmHeader(*m_source)),
      m_samples(m_header.maxval) {
    describe();
    if (isSet(options, velmar::keys::kFileLayout))
        addLayout();
    addExtension(tessik::kViewOriginExtensionId,
                 std::make_shared<common::ViewOriginExtensionImpl>(
                     fmt::format("{0} Extractor", kPluginName), originKind));
}

NetpbmExtractor::~NetpbmExtractor() = default;

void NetpbmExtractor::describe() {
    static constexpr tessik::DataTypeId kTypes[] = {
        tessik::DataTypeId::UINT8, tessik::DataTypeId::UINT8X2, tessik::DataTypeId::UINT8X3,
        tessik::DataTypeId::UINT8X4};
    m_capabilities = tessik::ImageCapability::READ;
    m_shape = {m_header.width, m_header.height};
    // The header reader only yields 1 to 4 channels (P5 1, P6 3, P7 depth 1 to 4), so the index
    // stays in range; 3 channels gives UINT8X3.
    m_dataType = tessik::DataType(kTypes[m_header.channels - 1]);
    m_properties = tessik::ImageProperties::fromDataType(m_dataType);
    auto& info = m_properties->imageInfo();
    // Two channels are grey with alpha, so they stay GRAYSCALE and the alpha flag marks the second
    // sample.
    info.setInterpretation(m_header.channels >= 3 ? tessik::ImageInterpretation::RGB
                                                  : tessik::ImageInterpretation::GRAYSCALE);
    info.setAlpha(m_header.alpha());
    info.setAxesInterpretation(tessik::ImageTypeId::IMAGE);
    m_metadata = tessik::MetadataNodeFactory::create("root", nullptr);
}

void NetpbmExtractor::addLayout() {
    tessik::FileLayout layout;
    layout.fileSize = m_source->size();
    layout.chunks = {{"header", 0, m_header.dataOffset},
                     {"samples", m_header.dataOffset, m_header.dataBytes()}};
    layout.coding = "raw";
    layout.bitDepth = m_header.bitDepth();
    // The size is compared with dataOffset first, so the unsigned subtraction cannot wrap on a
    // file cut inside its header: a 100-byte file, header 15, 10 x 3 grey 8-bit has 85 >= 30 and
    // is complete.
    layout.complete = layout.fileSize >= m_header.dataOffset &&
                      layout.fileSize - m_header.dataOffset >= m_header.dataBytes();
    addExtension(tessik::kFileLayoutExtensionId,
                 std::make_shared<tessik::FileLayoutExtension>(std::move(layout)));
}

void NetpbmExtractor::readSamples(std::uint64_t offset, std::uint64_t count,
                                  std::uint8_t* dst) const {
    if (m_samples.storedBytes() == 1) {
        // One byte a sample: read in place, then scaled in place where needed.
        if (m_source->readAt(offset, count, dst) != count)
            cutShort();
        if (!m_samples.asTheyAre())
            m_samples.convert(dst, count, dst);
        return;
    }
    // The buffer is bounded to 32768 two-byte samples (64 KiB) whatever the region size; 70000
    // samples go through it as 32768, 32768 and 4464.
    std::vector<std::uint8_t> wide(std::min(count, kWideSamplesPerRead) * 2);
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t n = std::min(count - done, kWideSamplesPerRead);
        // Each stored sample takes two bytes here, so both the file offset and the byte count are
        // doubled, while dst advances by one byte a sample.
        if (m_source->readAt(offset + done * 2, n * 2, wide.data()) != n * 2)
            cutShort();
        m_samples.convert(wide.data(), n, dst + done);
        done += n;
    }
}

void NetpbmExtractor::read(const tessik::VectorX& index, void* dst) {
    // A single pixel is read as a region of size 1 on each axis.
    NetpbmExtractor::readRegion(
        tessik::RegionX(index, tessik::VectorX::createUniform(index.size(), 1)), dst);
}

void NetpbmExtractor::readRegion(const tessik::RegionX& region, void* dst) {
    if (!tessik::RegionX::createFullRegion(m_shape).contains(region))
        throw tessik::InvalidArgument("Required region out of image bounds");
    // An empty region returns before the source is touched.
    if (region.elementCount() == 0)
        return;
    const std::uint64_t x = region.origin()[0], width = region.size()[0];
    const std::uint64_t y = region.origin()[1], height = region.size()[1];
    const std::uint64_t channels = m_header.channels;
    const std::uint64_t rowBytes = m_header.rowBytes();
    auto* out = static_cast<std::uint8_t*>(dst);
    // A contained region as wide as the picture must start at x 0, so its rows are adjacent: 640 x
    // 480 RGB at maxval 255, y 10, height 2 reads 3840 samples from dataOffset + 19200.
    if (width == m_header.width) {
        // Whole rows lie one after the other in the file: one read.
        readSamples(m_header.dataOffset + y * rowBytes, height * width * channels, out);
        return;
    }
    // File offsets use stored bytes but output offsets do not: at maxval 1023 RGB, x 5 lies 30
    // bytes into the row, while each output row is width * 3 bytes.
    const std::uint64_t pixelBytes = channels * m_samples.storedBytes();
    for (std::uint64_t row = 0; row < height; ++row) {
        readSamples(m_header.dataOffset + (y + row) * rowBytes + x * pixelBytes, width * channels,
                    out + row * width * channels);
    }
}

}  // namespace velmar::netpbm
