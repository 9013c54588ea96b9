// A writeData() that failed may be called again: it encodes the accepted input afresh and
// the file it leaves is the one a writer that never failed would have written.
#include <webp/decode.h>

#include "ExpectThrow.h"
#include "FlakyStream.h"
#include "TestImages.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;
using tessik::ImageInterpretation;

namespace {

// libwebp's decode of a whole file as RGBA; empty when it cannot decode it.
std::vector<std::uint8_t> decodeRgba(const std::vector<std::uint8_t>& file) {
    // Both sizes start at zero and are set by WebPDecodeRGBA only on success; the null check below
    // returns first on failure, so the zeros never size a copy.
    int w = 0, h = 0;
    std::uint8_t* pixels = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
    if (pixels == nullptr)
        return {};
    // The copy is w × h × 4 bytes, e.g. 13 × 7 × 4 = 364 for the RGB input; w is widened to
    // std::size_t before the multiplication, and the buffer goes back through WebPFree because
    // libwebp allocated it.
    std::vector<std::uint8_t> rgba(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    WebPFree(pixels);
    return rgba;
}

struct Input {
    const char* why;
    std::shared_ptr<tessik::ImageView> image;
    // Only the YUV input is false, so it is checked against the reference bytes alone, never
    // against decoded samples.
    bool exact;  // lossless coding gives the samples back exactly
};

std::vector<Input> inputs() {
    return {
        {"RGB", makeNoise(13, 7, 3, ImageInterpretation::RGB, false), true},
        {"RGB and alpha", makeNoise(13, 7, 4, ImageInterpretation::RGB, true), true},
        {"grey", makeNoise(13, 7, 1, ImageInterpretation::GRAYSCALE, false), true},
        {"grey and alpha", makeNoise(13, 7, 2, ImageInterpretation::GRAYSCALE, true), true},
        {"YUV and alpha", makeNoise(14, 8, 4, ImageInterpretation::YUV, true), false},
    };
}

struct Trouble {
    const char* why;
    std::function<std::shared_ptr<FlakyStream>()> stream;
};

// Each entry builds a new stream rather than holding one, so every input meets a stream whose
// failure is still ahead of it.
const Trouble kTroubles[] = {
    {"refuses the first write",
     [] { return std::make_shared<FlakyStream>(0, FlakyStream::Failure::SHORT, 1, true); }},
    {"takes part of the file, then comes up short",
     [] { return std::make_shared<FlakyStream>(20, FlakyStream::Failure::SHORT, 1, true); }},
    {"takes part of the file, then throws",
     [] { return std::make_shared<FlakyStream>(20, FlakyStream::Failure::THROW, 1, true); }},
    {"cannot seek and refuses the first write",
     [] { return std::make_shared<FlakyStream>(0, FlakyStream::Failure::SHORT, 1, false); }},
};

// The reference is written once per input, by a single write() through a stream that never fails;
// every troubled stream must end up holding exactly these bytes.
TEST(WebPWriterRetry, ARetriedWriteDataWritesWhatAnUntroubledWriterWrites) {
    WebPPlugin webp;
    for (const auto& input : inputs()) {
        auto reference = std::make_shared<tessik::MemoryStreamAccess>();
        webp.library->writer->createWriter(input.image, reference, "WEBP", {})->write();
        for (const auto& trouble : kTroubles) {
            SCOPED_TRACE(std::string(input.why) + ", a stream that " + trouble.why);
            auto stream = trouble.stream();
            auto writer = webp.library->writer->createWriter(input.image, stream, "WEBP", {});
            // writeInit puts nothing on the stream, so the first writeData is where the stream
            // fails; the second call must then succeed on the same writer and stream.
            writer->writeInit();
            EXPECT_THROW(writer->writeData(), tessik::Error);
            writer->writeData();
            writer->finish();
            // Where 20 bytes went in before the failure, equality shows that the retry went back
            // over them instead of appending after them.
            EXPECT_EQ(stream->bytes(), reference->bytes());
            if (input.exact) {
                EXPECT_EQ(visible(decodeRgba(stream->bytes())),
                          visible(losslessRgba(*input.image)));
            }
        }
    }
}

TEST(WebPWriterRetry, AStreamThatCannotSeekBackOverPartOfTheFileRefusesTheRetry) {
    WebPPlugin webp;
    for (const auto failure : {FlakyStream::Failure::SHORT, FlakyStream::Failure::THROW}) {
        // Unlike the seekless case in kTroubles, which fails before any byte is taken, these
        // streams already hold 20 bytes they cannot rewind, so the retry must be refused.
        auto stream = std::make_shared<FlakyStream>(20, failure, 1, false);
        auto writer = webp.library->writer->createWriter(
            makeNoise(9, 9, 3, ImageInterpretation::RGB, false), stream, "WEBP", {});
        writer->writeInit();
        EXPECT_THROW(writer->writeData(), tessik::Error);
        // The retry is refused before it writes, whether the failure was a short write or a throw.
        EXPECT_THROW_EXACT(writer->writeData(), velmar::EncodingError,
                           "Writing data again whereas a failed attempt left part of the file "
                           "in a stream that cannot seek back.");
        EXPECT_EQ(stream->bytes().size(), 20u);  // nothing more was written
    }
}

}  // namespace
