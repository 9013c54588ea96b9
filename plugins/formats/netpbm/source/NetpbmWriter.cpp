/*
 * Encodes a view as PGM, PPM, PAM or RAW. The public constructors delegate to one that stores the
 * format name, then take a stream or a path. encode first adds notices for metadata asked for by
 * name, then picks the samples a pixel and the header text by format, and writes strips of rows,
 * the header sharing the first write. RAW gets an empty header and, like PAM, follows the input's
 * grey and alpha.
 */
#include "NetpbmWriter.h"

#include <fmt/format.h>
#include <algorithm>
#include <memory>
#include <optional>

#include "NetpbmWriterPlugin.h"
#include "tessik/Error.h"

namespace velmar::netpbm {

namespace {

// The input is read and written about this many bytes at a time: few writes, little memory.
constexpr std::uint64_t kStripBytes = 1 << 20;

// The metadata blocks, as notices name them.
struct MetadataBlock {
    const char* name;
    // A pointer to a member lets one loop test each optional block of the payloads.
    std::optional<std::string> tessik::MetadataPayloads::*payload;
};
constexpr MetadataBlock kBlocks[] = {{"ICC profile", &tessik::MetadataPayloads::icc},
                                     {"EXIF", &tessik::MetadataPayloads::exif},
                                     {"XMP", &tessik::MetadataPayloads::xmp}};

void writeAll(tessik::StreamAccess& output, const std::uint8_t* data, std::uint64_t count) {
    // A short write throws, naming the output by its description.
    if (output.write(count, data) != count)
        throw tessik::Error(fmt::format("Cannot write {}", output.description()));
}

}  // namespace

NetpbmWriter::NetpbmWriter(std::shared_ptr<tessik::View> view,
                           std::shared_ptr<tessik::StreamAccess> stream, const std::string& format,
                           const velmar::OptionMap& options)
    : NetpbmWriter(std::move(view), format, options) {
    useStream(std::move(stream));
}

NetpbmWriter::NetpbmWriter(std::shared_ptr<tessik::View> view, const std::string& path,
                           const std::string& format, const velmar::OptionMap& options)
    : NetpbmWriter(std::move(view), format, options) {
    usePath(path);
}

NetpbmWriter::NetpbmWriter(std::shared_ptr<tessik::View> view, const std::string& format,
                           const velmar::OptionMap& options)
    : PictureWriter(kWriterIdentity, std::move(view), options), m_format(format) {}

NetpbmWriter::~NetpbmWriter() = default;

std::uint32_t NetpbmWriter::channels() const {
    if (m_format == "PGM")
        return 1;
    if (m_format == "PPM")
        return 3;
    // PAM and RAW follow the input: grey with alpha gives 2, RGB with alpha gives 4.
    return (grey() ? 1 : 3) + (alpha() ? 1 : 0);
}

std::string NetpbmWriter::header(std::uint32_t channels) const {
    if (m_format == "PGM")
        return fmt::format("P5\n{} {}\n255\n", width(), height());
    if (m_format == "PPM")
        return fmt::format("P6\n{} {}\n255\n", width(), height());
    if (m_format == "PAM") {
        static constexpr const char* kTupleTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB",
                                                      "RGB_ALPHA"};
        return fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH {}\nMAXVAL 255\nTUPLTYPE {}\nENDHDR\n",
                           width(), height(), channels, kTupleTypes[channels - 1]);
    }
    // RAW (or any other name) has no header, so the first strip starts with samples.
    return {};
}

void NetpbmWriter::noteMetadataLeftOut() {
    // "all" asks for what the format holds, which is nothing: only blocks asked for by name
    // are said to be left out.
    if (!metadataNamed())
        return;
    const tessik::MetadataPayloads payloads = metadataToWrite();
    // RAW notices name "raw files"; the others name the format, as in "PPM files".
    const std::string files = m_format == "RAW" ? "raw" : m_format;
    for (const auto& block : kBlocks) {
        if (payloads.*block.payload)
            addNotice(fmt::format("{} left out: {} files hold no metadata", block.name, files));
    }
}

void NetpbmWriter::encode(tessik::StreamAccess& output) {
    noteMetadataLeftOut();
    const std::uint32_t samples = channels();
    const std::string text = header(samples);
    const std::uint64_t rowBytes = width() * samples;
    // At least one row a strip even when one row exceeds 1 MiB, at most the whole picture:
    // 4000-pixel RGB rows of 12000 bytes give 87 rows.
    const std::uint64_t stripRows = std::clamp<std::uint64_t>(kStripBytes / rowBytes, 1, height());
    // Room for the header in front of the first strip, so that both leave in one write.
    const auto strip =
        std::make_unique_for_overwrite<std::uint8_t[]>(text.size() + stripRows * rowBytes);
    std::copy(text.begin(), text.end(), strip.get());
    // Header bytes in front of the first strip; zero afterwards, so later strips fill the buffer
    // from its start.
    std::uint64_t lead = text.size();
    for (std::uint64_t y = 0; y < height(); y += stripRows) {
        // The last strip takes what is left: height 200 in strips of 87 writes 87, 87 and 26 rows.
        const std::uint64_t rows = std::min(stripRows, height() - y);
        readRows(y, rows, samples, strip.get() + lead);
        writeAll(output, strip.get(), lead + rows * rowBytes);
        lead = 0;
    }
}

}  // namespace velmar::netpbm
