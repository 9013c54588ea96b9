// Headers good and bad, read through the plugin as a host opens a file: what each good one
// declares and the samples that follow it, and the message each bad one is refused with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectThrow.h"
#include "NetpbmTestSupport.h"
#include "tessik/Error.h"

using namespace velmar::test;

namespace {

// One well-formed file and what opening it must give: its shape, its samples a pixel and every
// sample as read; `why` names the case in the trace so a failure says which file broke.
struct GoodHeader {
    const char* why;
    Bytes file;
    std::uint64_t width, height;
    // Samples a pixel, from which the test derives the rest: 3 or 4 means RGB and 1 or 2 grey,
    // while 2 or 4 means the last sample is alpha.
    std::uint32_t channels;
    // Samples are scaled to 8 bits and rounded half up, so maximum value 3 maps 0, 1, 2, 3 to 0,
    // 85, 170, 255, and maximum value 2 maps 1 to 127.5, giving 128.
    Bytes pixels;  // as read: 8-bit samples
};

// Built anew on each call, so every test sees untouched bytes.
std::vector<GoodHeader> goodHeaders() {
    // This prefix has no DEPTH, TUPLTYPE or ENDHDR, so each PAM case below adds its own depth and
    // tuple type before ending the header.
    const std::string pam = "P7\nWIDTH 2\nHEIGHT 1\nMAXVAL 255\n";
    // In "one space ends the header" only the single white-space byte after the maximum value
    // belongs to the header, so the next space is a sample. In the big-endian case 0x8000 is
    // 32768, and 32768 * 255 / 65535 is about 127.5, giving 128; 0x0080 gives 0 and 0x0081 gives
    // 1.
    return {
        {"grey", fileOf("P5\n3 2\n255\n", {1, 2, 3, 4, 5, 6}), 3, 2, 1, {1, 2, 3, 4, 5, 6}},
        {"colour", fileOf("P6\n2 1\n255\n", {1, 2, 3, 4, 5, 6}), 2, 1, 3, {1, 2, 3, 4, 5, 6}},
        {"comments and every kind of white space",
         fileOf("P6 # made by hand\n 2\t# width\n1\r\n#\n\v\f255\n", {1, 2, 3, 4, 5, 6}),
         2,
         1,
         3,
         {1, 2, 3, 4, 5, 6}},
        {"one space ends the header", fileOf("P5 1 1 255 ", {' '}), 1, 1, 1, {' '}},
        {"a comment ends the header, through its line break",
         fileOf("P5 1 1 255# note\n", {'\n'}),
         1,
         1,
         1,
         {'\n'}},
        {"samples that look like a comment",
         fileOf("P5 2 1 255\n", {'#', '\n'}),
         2,
         1,
         1,
         {'#', '\n'}},
        {"bytes after the samples are not read", fileOf("P5 1 1 255\n", {9, 8, 7}), 1, 1, 1, {9}},
        {"nine-digit numbers", fileOf("P5 000000001 000000001 000000255\n", {4}), 1, 1, 1, {4}},
        {"maximum value 1", fileOf("P5 2 1 1\n", {0, 1}), 2, 1, 1, {0, 255}},
        {"maximum value 3", fileOf("P5 4 1 3\n", {0, 1, 2, 3}), 4, 1, 1, {0, 85, 170, 255}},
        {"maximum value 2 rounds halves up",
         fileOf("P5 3 1 2\n", {0, 1, 2}),
         3,
         1,
         1,
         {0, 128, 255}},
        {"16-bit samples, big-endian",
         fileOf("P5 5 1 65535\n", {0, 0, 0xff, 0xff, 0x80, 0, 0, 0x80, 0, 0x81}),
         5,
         1,
         1,
         {0, 255, 128, 0, 1}},
        {"16-bit samples below 65535",
         fileOf("P6 1 1 1000\n", {0x03, 0xe8, 0x01, 0xf4, 0, 1}),
         1,
         1,
         3,
         {255, 128, 0}},
        {"PAM grey",
         fileOf(pam + "DEPTH 1\nTUPLTYPE GRAYSCALE\nENDHDR\n", {1, 2}),
         2,
         1,
         1,
         {1, 2}},
        {"PAM grey and alpha",
         fileOf(pam + "DEPTH 2\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {1, 2, 3, 4}),
         2,
         1,
         2,
         {1, 2, 3, 4}},
        {"PAM colour", fileOf(pam + "DEPTH 3\nTUPLTYPE RGB\nENDHDR\n", everyValue(6)), 2, 1, 3,
         everyValue(6)},
        {"PAM colour and alpha",
         fileOf(pam + "DEPTH 4\nTUPLTYPE RGB_ALPHA\nENDHDR\n", everyValue(8)), 2, 1, 4,
         everyValue(8)},
        {"PAM without tuple type takes its depth's",
         fileOf(pam + "DEPTH 2\nENDHDR\n", {1, 2, 3, 4}),
         2,
         1,
         2,
         {1, 2, 3, 4}},
        {"PAM black and white",
         fileOf("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n",
                {1, 0}),
         2,
         1,
         1,
         {255, 0}},
        {"PAM fields in any order, comments, blank lines, spaces",
         fileOf("P7\n# made by hand\nTUPLTYPE   RGB  \n\n  DEPTH\t3\nMAXVAL 255\nHEIGHT 1\n"
                "WIDTH 1\nENDHDR\n",
                {7, 8, 9}),
         1,
         1,
         3,
         {7, 8, 9}},
        {"PAM 16-bit samples",
         fileOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nENDHDR\n", {0xff, 0xff, 0, 0}),
         1,
         1,
         2,
         {255, 0}},
    };
}

// Every file is opened under each of the three format names, so the magic number, not the name the
// host passes, decides how the header is read.
TEST(NetpbmHeader, GoodHeadersGiveTheirPictureWhateverFormatTheyAreOpenedAs) {
    NetpbmPlugin netpbm;
    for (const auto& good : goodHeaders()) {
        for (const char* format : {"PGM", "PPM", "PAM"}) {
            SCOPED_TRACE(std::string(good.why) + " as " + format);
            const auto view = netpbm.open(good.file, format);
            EXPECT_EQ(view->shape(), (tessik::VectorX{good.width, good.height}));
            // The view always gives 8-bit unsigned samples, even for a file with a maximum value
            // above 255, with one channel for each sample a pixel.
            EXPECT_EQ(view->dataType(), tessik::DataType(tessik::PrimitiveTypeId::UNSIGNED_INTEGER,
                                                         good.channels, 8));
            const auto& info = view->properties()->imageInfo();
            // Interpretation and alpha come from the header alone; a black-and-white PAM counts as
            // grey without alpha.
            EXPECT_EQ(info.interpretation(), good.channels >= 3
                                                 ? tessik::ImageInterpretation::RGB
                                                 : tessik::ImageInterpretation::GRAYSCALE);
            EXPECT_EQ(info.hasAlpha(), good.channels == 2 || good.channels == 4);
            // The full region is read, so every stored sample is scaled and checked against the
            // header's maximum value.
            EXPECT_EQ(readAll(*view), good.pixels);
        }
    }
}

// One file that opening must refuse, and the exact text of the error it must throw.
struct BadHeader {
    const char* why;
    Bytes file;
    std::string message;
};

// Builds the refusal for a PAM tuple type that is unknown or does not match its depth; the
// supported list after the colon is the same every time.
std::string tupleTypeRefusal(const std::string& type, int depth) {
    return "PAM tuple type " + type + " of depth " + std::to_string(depth) +
           " not supported: GRAYSCALE (depth 1), GRAYSCALE_ALPHA (2), RGB (3) or RGB_ALPHA (4)";
}

// A PAM header of one pixel with these fields.
Bytes pamWith(const std::string& fields, std::size_t samples = 4) {
    // Each field must bring its own line break, because only ENDHDR and its break are added. The
    // default of four zero samples covers one pixel of depth up to 4 at 8 bits.
    return fileOf("P7\n" + fields + "ENDHDR\n", Bytes(samples, 0));
}

std::vector<BadHeader> badHeaders() {
    // A comment of 70000 bytes pushes the header past 65536 bytes, the limit named in the expected
    // message, while staying otherwise well formed.
    std::string longComment = "P5\n#" + std::string(70000, 'x') + "\n1 1 255\n";
    return {
        {"nothing", {}, "not a binary PGM, PPM or PAM file"},
        {"text", fileOf("hello world\n"), "not a binary PGM, PPM or PAM file"},
        {"no such magic number", fileOf("P9 1 1 255\n"), "not a binary PGM, PPM or PAM file"},
        {"magic number run into the width", fileOf("P51 1 255\n", {0}),
         "not a binary PGM, PPM or PAM file"},
        {"plain PGM", fileOf("P2 1 1 255\n0\n"), "plain (text) PGM/PPM files are not supported"},
        {"plain PPM", fileOf("P3 1 1 255\n0 0 0\n"),
         "plain (text) PGM/PPM files are not supported"},
        {"PBM", fileOf("P4 8 1\n", {0}), "PBM (bitmap) files are not supported"},
        {"magic number alone", fileOf("P6"), "PPM header cut short"},
        {"cut before the maximum value", fileOf("P5 1 1"), "PGM header cut short"},
        {"cut in the maximum value", fileOf("P6 1 1 25"), "PPM header cut short"},
        {"cut in a comment", fileOf("P5 1 1 # no end"), "PGM header cut short"},
        {"header longer than 64 KiB", fileOf(longComment, {0}),
         "PGM header longer than 65536 bytes"},
        {"negative width", fileOf("P5 -1 1 255\n", {0}),
         "malformed PGM header: width '-1' is not a number of at most 9 digits"},
        {"ten-digit height", fileOf("P6 1 1000000000 255\n", {0}),
         "malformed PPM header: height '1000000000' is not a number of at most 9 digits"},
        {"letters in the maximum value", fileOf("P5 1 1 25x\n", {0}),
         "malformed PGM header: maximum value '25x' is not a number of at most 9 digits"},
        {"binary in a number", fileOf("P5 1\x01\x02 1 255\n", {0}),
         "malformed PGM header: width '1?"
         "?' is not a number of at most 9 digits"},
        {"maximum value 0", fileOf("P5 1 1 0\n", {0}),
         "PGM maximum value 0 not supported: 1 to 65535"},
        {"maximum value above 16 bits", fileOf("P6 1 1 65536\n", {0}),
         "PPM maximum value 65536 not supported: 1 to 65535"},
        {"no width", fileOf("P5 0 1 255\n"), "PGM picture has no pixels (0 x 1)"},
        {"no height", fileOf("P6 2 0 255\n"), "PPM picture has no pixels (2 x 0)"},
        {"CMYK PAM", pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\n"),
         tupleTypeRefusal("CMYK", 4)},
        {"grey PAM of depth 3",
         pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\n"),
         tupleTypeRefusal("GRAYSCALE", 3)},
        {"RGB PAM of depth 4", pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB\n"),
         tupleTypeRefusal("RGB", 4)},
        {"unknown tuple type", pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE FOO\n"),
         tupleTypeRefusal("FOO", 1)},
        {"depth 0", pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 0\nMAXVAL 255\n"),
         "PAM depth 0 not supported: 1 to 4 samples a pixel"},
        {"depth 5", pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\n", 5),
         "PAM depth 5 not supported: 1 to 4 samples a pixel"},
        {"no width field", pamWith("HEIGHT 1\nDEPTH 1\nMAXVAL 255\n"), "PAM header without WIDTH"},
        {"no maximum value field", pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 1\n"),
         "PAM header without MAXVAL"},
        {"unknown field", pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOUR red\n"),
         "unknown PAM header field 'COLOUR'"},
        {"field without number", pamWith("WIDTH\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"),
         "malformed PAM header: WIDTH '' is not a number of at most 9 digits"},
        {"PAM maximum value above 16 bits", pamWith("WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 70000\n"),
         "PAM maximum value 70000 not supported: 1 to 65535"},
        {"PAM without ENDHDR", fileOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"),
         "PAM header cut short"},
        {"ENDHDR without line break", fileOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR"),
         "PAM header cut short"},
        {"text after P7 (an XV thumbnail)", fileOf("P7 332\n#END_OF_COMMENTS\n"),
         "malformed PAM header: text after P7"},
    };
}

// Each file is opened with the default format name PPM, yet the messages name PGM or PAM when the
// magic number says so. For example, "P5 1 1" gives "PGM header cut short", which shows the format
// name is taken from the file.
TEST(NetpbmHeader, BadHeadersAreRefusedAtOpeningWithTheirReason) {
    NetpbmPlugin netpbm;
    for (const auto& bad : badHeaders()) {
        SCOPED_TRACE(bad.why);
        // Each refusal must happen at opening, before any read, with exactly this message.
        EXPECT_THROW_EXACT(netpbm.open(bad.file), tessik::Error, bad.message);
    }
}

}  // namespace
