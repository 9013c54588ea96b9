/*
 * Opens one of encode's inputs by its first 12 bytes and wraps it in a StreamedPicture whose
 * factory makes a new RowReader on each call. A still WebP file is read whole, refused if
 * animated, and decoded at once through the WEBP extractor, and every reader hands out rows of
 * that one shared decoded copy. A PNG, JPEG or Netpbm source stays open, and each reader comes
 * from readPictureRows on it. Every error is raised inside about() with the input's name.
 */
#include "PictureInput.h"

#include <fmt/format.h>
#include <webp/decode.h>
#include <algorithm>
#include <cstring>

#include "Failure.h"
#include "InputBytes.h"
#include "pictures/PictureFiles.h"
#include "pictures/PictureKind.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "webp/WebPMetadataChunks.h"

namespace velmar::cli {

namespace {

// A picture decoded whole, and its metadata.
struct DecodedPicture {
    Pixels pixels;
    PictureMetadata metadata;
};

// The rows of a picture decoded whole, handed out in turn.
class DecodedRows final : public RowReader {
public:
    // The header comes from the decoded pixels, so it always matches what readRows copies.
    explicit DecodedRows(std::shared_ptr<const DecodedPicture> picture)
        : m_picture(std::move(picture)),
          m_header{m_picture->pixels.width(), m_picture->pixels.height(),
                   m_picture->pixels.channels()} {}

    const PictureHeader& header() const override { return m_header; }
    std::uint64_t rowsRead() const override { return m_rowsRead; }
    PictureMetadata metadata() const override { return m_picture->metadata; }
    void readRows(std::uint64_t count, std::uint8_t* dst) override {
        // Clamped to the rows left: with 10 rows and 8 read, asking for 5 copies 2, and past the
        // end it copies none.
        count = std::min(count, m_header.height - m_rowsRead);
        std::memcpy(dst, m_picture->pixels.row(m_rowsRead), count * m_picture->pixels.rowBytes());
        m_rowsRead += count;
    }

private:
    std::shared_ptr<const DecodedPicture> m_picture;
    PictureHeader m_header;
    std::uint64_t m_rowsRead = 0;
};

std::shared_ptr<const DecodedPicture> readWebP(const velmar::PluginLoader& plugins,
                                               std::vector<std::uint8_t> bytes,
                                               const HeaderCheck& check) {
    WebPBitstreamFeatures features;
    // If the features cannot be read, the animation check is skipped and the extractor reports the
    // fault.
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK &&
        features.has_animation != 0) {
        throw tessik::Error(
            "an animated WebP file; encode takes one picture: take a frame with 'velmar decode "
            "IMAGE OUT.png --frame N' first");
    }
    const auto extractor = plugins.findExtractor("WEBP");
    if (!extractor)
        throw tessik::Error("No format plugin reads WebP files; see 'velmar plugins'");
    // Metadata is taken before the bytes are moved into the memory source below.
    PictureMetadata metadata = metadataChunksOf(bytes);
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    const auto image = extractor->createExtractor(
        tessik::RandomAccessFactory::fromMemory(std::move(bytes)), "WEBP", options);
    const PictureHeader header{image->shape()[0], image->shape()[1],
                               image->dataType().elementCount()};
    // The check sees the size before the Pixels buffer is allocated, so it can refuse a picture
    // too large to hold.
    if (check)
        check(header);
    Pixels pixels(header.width, header.height, header.channels);
    image->readRegion(tessik::RegionX::createFullRegion(image->shape()), pixels.data());
    return std::make_shared<const DecodedPicture>(
        DecodedPicture{std::move(pixels), std::move(metadata)});
}

// The kind of picture in `source`, by its first bytes.
PictureKind kindOf(tessik::RandomAccess& source) {
    std::uint8_t head[12];
    // readAt may return fewer than 12 bytes for a short input; only the count actually read is
    // passed on with them.
    return pictureKindOf(head, source.readAt(0, sizeof head, head));
}

}  // namespace

std::shared_ptr<StreamedPicture> openInputPicture(const velmar::PluginLoader& plugins,
                                                  const std::string& input,
                                                  const HeaderCheck& check) {
    const std::string name = inputName(input);
    return about(name, [&]() -> std::shared_ptr<StreamedPicture> {
        const std::shared_ptr<tessik::RandomAccess> source = openInputSource(plugins, input);
        const PictureKind kind = kindOf(*source);
        if (kind == PictureKind::WebP) {
            // A WebP file is decoded here, at open, so `check` runs now; for the other kinds it
            // runs only when a reader is made.
            const auto decoded = readWebP(plugins, readAllBytes(*source), check);
            return std::make_shared<StreamedPicture>(
                name, [decoded] { return std::make_unique<DecodedRows>(decoded); });
        }
        if (kind == PictureKind::Png || kind == PictureKind::Jpeg || kind == PictureKind::Netpbm) {
            return std::make_shared<StreamedPicture>(
                name, [source, check] { return readPictureRows(source, check); });
        }
        // An unrecognised file and a recognised kind that encode does not read get different
        // messages.
        if (kind == PictureKind::Unknown)
            throw tessik::Error("not a PNG, JPEG, WebP, PPM, PGM or PAM file");
        throw tessik::Error(
            fmt::format("a {} file; only PNG, JPEG, WebP, PPM, PGM and PAM files are read",
                        pictureKindName(kind)));
    });
}

}  // namespace velmar::cli
