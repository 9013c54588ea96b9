/*
 * Picks a reader for a picture by its first bytes and a writer by format name. readPictureRows
 * wraps the caller's check with a test for empty sides before handing it to the PNG, JPEG or
 * Netpbm reader. isPictureFormat and writePicture both search kWriters, so an entry added to it is
 * both accepted and written.
 */
#include "PictureFiles.h"

#include <fmt/format.h>

#include "JpegFile.h"
#include "NetpbmFile.h"
#include "PictureKind.h"
#include "PngFile.h"
#include "tessik/Error.h"

namespace velmar::cli {

namespace {

void writeRaw(Pixels& pixels, ByteSink& sink) {
    sink.write(pixels.data(), pixels.byteCount());
}

// Formats without metadata take the pixels alone.
template <void (*write)(Pixels&, ByteSink&)>
void withoutMetadata(Pixels& pixels, ByteSink& sink, const PictureMetadata&,
                     const OmissionNotice&) {
    // The metadata and the omission notice are ignored, so metadata dropped by these formats is
    // not reported.
    write(pixels, sink);
}

// Gives writePng the function-pointer type the table holds.
void png(Pixels& pixels, ByteSink& sink, const PictureMetadata& metadata,
         const OmissionNotice& omitted) {
    writePng(pixels, sink, metadata, omitted);
}

struct PictureWriter {
    const char* extension;
    void (*write)(Pixels&, ByteSink&, const PictureMetadata&, const OmissionNotice&);
};
constexpr PictureWriter kWriters[] = {
    {"ppm", &withoutMetadata<&writePpm>},
    {"pam", &withoutMetadata<&writePam>},
    {"png", &png},
    {"raw", &withoutMetadata<&writeRaw>},
};

}  // namespace

std::unique_ptr<RowReader> readPictureRows(std::shared_ptr<tessik::RandomAccess> source,
                                           const HeaderCheck& check) {
    // Zero sides are refused before the caller's check runs; `check` is captured by reference.
    const HeaderCheck checkAll = [&check](const PictureHeader& header) {
        if (header.width == 0 || header.height == 0) {
            throw tessik::Error(
                fmt::format("picture has no pixels ({} x {})", header.width, header.height));
        }
        if (check)
            check(header);
    };
    std::uint8_t head[12];
    // The count readAt returned, not 12, is passed on, so a file shorter than that is classified
    // on the bytes it has.
    const PictureKind kind = pictureKindOf(head, source->readAt(0, sizeof head, head));
    if (kind == PictureKind::Png)
        return readPngRows(std::move(source), checkAll);
    if (kind == PictureKind::Jpeg)
        return readJpegRows(std::move(source), checkAll);
    if (kind == PictureKind::Netpbm)
        return readNetpbmRows(std::move(source), checkAll);
    if (kind == PictureKind::Unknown)
        throw tessik::Error("not a PNG, JPEG, PPM, PGM or PAM file");
    // Kinds recognised but without a reader (WebP, GIF, TIFF, BMP) are named in the error.
    throw tessik::Error(fmt::format("a {} file; only PNG, JPEG, PPM, PGM and PAM files are read",
                                    pictureKindName(kind)));
}

bool isPictureFormat(const std::string& extension) {
    for (const auto& writer : kWriters) {
        if (extension == writer.extension)
            return true;
    }
    return false;
}

void writePicture(Pixels& pixels, const std::string& format, ByteSink& sink,
                  const PictureMetadata& metadata, const OmissionNotice& omitted) {
    for (const auto& writer : kWriters) {
        // The match is exact, case included, so "PNG" is not found.
        if (format == writer.extension)
            return writer.write(pixels, sink, metadata, omitted);
    }
    throw tessik::Error(fmt::format("Cannot write .{} files", format));
}

}  // namespace velmar::cli
