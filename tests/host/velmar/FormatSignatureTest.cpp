/*
 * Checks velmar::formatOfSignature and formatDisplayName. formatOfSignature names a format from a
 * file's first bytes and gives an empty string when it cannot tell. formatDisplayName turns a
 * format name into the name shown to people. The signature cases pass through the local helper
 * formatOf.
 */
#include "velmar/FormatSignature.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Hands the string's bytes to formatOfSignature as an unsigned byte pointer and a length, so
// embedded zero bytes are counted.
std::string formatOf(const std::string& head) {
    return velmar::formatOfSignature(reinterpret_cast<const std::uint8_t*>(head.data()),
                                     head.size());
}

TEST(FormatSignature, NamesTheFormatAFilesFirstBytesAnnounce) {
    using namespace std::string_literals;
    // The s-suffixed literals keep the embedded zero bytes at which a C string would end, so each
    // head's size() counts them.
    const struct {
        std::string head;
        std::string format;
    } cases[] = {
        {"RIFF\x10\0\0\0WEBPVP8 "s, "WEBP"},
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "PNG"},
        {"\xff\xd8\xff\xe0\0\x10JFIF"s, "JPEG"},
        {"GIF89a\x01\0"s, "GIF"},
        {"GIF87a"s, "GIF"},
        {"P6\n3 2\n255\n"s, "PPM"},
        {"P5 3 2 255 "s, "PGM"},
        {"P3\n"s, "PPM"},
        {"P7\nWIDTH 1\n"s, "PAM"},
        {"P4\n"s, "PBM"},
        {"II*\0"s, "TIFF"},
        {"BM\x36\0"s, "BMP"},
        // Near misses: another RIFF form, a letter P without its digit and space, too few
        // bytes to tell, nothing.
        {"RIFF\x10\0\0\0WAVEfmt "s, ""},
        {"P8\n"s, ""},
        {"P6x"s, ""},
        {"Plain text"s, ""},
        {"\x89PN"s, ""},
        {"RIFF\x10\0\0\0WEB"s, ""},
        {""s, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(formatOf(c.head), c.format);
    }
}

TEST(FormatSignature, DisplayNamesAreWhatPeopleCallTheFormats) {
    EXPECT_EQ(velmar::formatDisplayName("WEBP"), "WebP");
    EXPECT_EQ(velmar::formatDisplayName("PGM"), "PGM (Netpbm)");
    // A name with no display name of its own comes back unchanged.
    EXPECT_EQ(velmar::formatDisplayName("XYZ"), "XYZ");
}

}  // namespace
