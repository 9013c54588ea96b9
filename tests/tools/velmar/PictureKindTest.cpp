/*
 * Checks that pictureKindOf tells a format from the first bytes it is given, and that
 * pictureKindName names each kind, with an empty name for Unknown. A file that cannot be read is
 * of kind Unknown rather than an error.
 */
#include "pictures/PictureKind.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmar::cli;

namespace {

PictureKind kindOf(const std::string& head) {
    // Passes the string's bytes and its full size, so the cases built with an explicit length keep
    // their zero bytes.
    return pictureKindOf(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
}

TEST(PictureKind, TellsFormatsByTheirFirstBytes) {
    // A RIFF header alone is not WebP (the WAVE case). P6 followed by x is not Netpbm. A signature
    // cut short, or no bytes at all, is Unknown.
    const struct {
        std::string head;
        PictureKind kind;
        const char* name;
    } cases[] = {
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), PictureKind::Png, "PNG"},
        {"\xff\xd8\xff\xe0\0\x10JFIF", PictureKind::Jpeg, "JPEG"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), PictureKind::WebP, "WebP"},
        {"GIF89a", PictureKind::Gif, "GIF"},
        {std::string("II*\0", 4), PictureKind::Tiff, "TIFF"},
        {std::string("MM\0*", 4), PictureKind::Tiff, "TIFF"},
        {"BM6\0", PictureKind::Bmp, "BMP"},
        {"P6\n1 1\n255\n", PictureKind::Netpbm, "PNM (PPM, PGM or PAM)"},
        {"P7\nWIDTH 1", PictureKind::Netpbm, "PNM (PPM, PGM or PAM)"},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), PictureKind::Unknown, ""},
        {"P6x", PictureKind::Unknown, ""},
        {"hello", PictureKind::Unknown, ""},
        {"\x89PN", PictureKind::Unknown, ""},
        {"", PictureKind::Unknown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindOf(c.head), c.kind);
        EXPECT_EQ(pictureKindName(kindOf(c.head)), c.name);
    }
}

TEST(PictureKind, AFileThatCannotBeReadIsOfNoKind) {
    EXPECT_EQ(pictureKindOfFile("/nonexistent/picture.png"), PictureKind::Unknown);
}

}  // namespace
