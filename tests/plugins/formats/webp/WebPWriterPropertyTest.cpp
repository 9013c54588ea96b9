// Random sequences of writer calls over streams that fail at random points: whatever the
// order, no call crashes, and whenever the writer reports a finished file the stream holds
// a WebP file that decodes to the input, exactly when the coding is lossless. The sequences
// are drawn from a fixed seed, so every run checks the same ones.
#include <fmt/format.h>
#include <webp/decode.h>
#include <cstdio>
#include <random>

#include "FlakyStream.h"
#include "TestImages.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/VariantDataValue.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;
using tessik::ImageInterpretation;
using tessik::VariantDataValue;

namespace {

constexpr int kSequences = 300;
constexpr int kMaxCalls = 10;

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // empty when libwebp cannot decode the file
};

Decoded decode(const std::vector<std::uint8_t>& file) {
    Decoded result;
    std::uint8_t* pixels = WebPDecodeRGBA(file.data(), file.size(), &result.width, &result.height);
    if (pixels != nullptr) {
        result.rgba.assign(pixels, pixels + static_cast<std::size_t>(result.width) *
                                                static_cast<std::size_t>(result.height) * 4);
        WebPFree(pixels);
    }
    return result;
}

class Sequence {
public:
    explicit Sequence(std::mt19937& random) : m_random(random) {}

    int below(int limit) { return static_cast<int>(m_random() % static_cast<unsigned>(limit)); }

    std::shared_ptr<tessik::ImageView> image() {
        static constexpr struct {
            std::uint32_t elements;
            ImageInterpretation interpretation;
            bool alpha;
        } kKinds[] = {{3, ImageInterpretation::RGB, false},
                      {4, ImageInterpretation::RGB, true},
                      {1, ImageInterpretation::GRAYSCALE, false},
                      {2, ImageInterpretation::GRAYSCALE, true}};
        const auto& kind = kKinds[below(4)];
        const std::uint64_t w = 1 + below(24), h = 1 + below(24);
        m_log += fmt::format("{}x{}x{}{} ", w, h, kind.elements, kind.alpha ? "a" : "");
        return makeNoise(w, h, kind.elements, kind.interpretation, kind.alpha);
    }

    std::shared_ptr<FlakyStream> stream() {
        const std::uint64_t budget = below(700);
        const auto failure = below(2) ? FlakyStream::Failure::THROW : FlakyStream::Failure::SHORT;
        const int failures = below(3);
        const bool seekable = below(4) != 0;
        m_log += fmt::format("stream(budget {}, {} {}, {}) ", budget, failures,
                             failure == FlakyStream::Failure::THROW ? "throws" : "short writes",
                             seekable ? "seekable" : "not seekable");
        return std::make_shared<FlakyStream>(budget, failure, failures, seekable);
    }

    // One setOption with a key and a value that may be out of range or unknown.
    void setOption(tessik::Writer& writer, bool& lossless) {
        static const char* kKeys[] = {"lossless",          "quality",       "method",
                                      "alpha_compression", "alpha_quality", "Quality"};
        const char* key = kKeys[below(6)];
        const int value = below(115) - 7;
        m_log += fmt::format("setOption({}, {}) ", key, value);
        writer.setOption(key, VariantDataValue::create(value));
        if (std::string(key) == "lossless")
            lossless = value != 0;
    }

    const std::string& log() const { return m_log; }
    void note(const std::string& text) { m_log += text + " "; }

private:
    std::mt19937& m_random;
    std::string m_log;
};

TEST(WebPWriterProperty, AnyCallSequenceEndsInRefusalsOrInAFileThatDecodesToTheInput) {
    WebPPlugin webp;
    std::mt19937 random(0x5EED);
    int finishedFiles = 0, recoveredFiles = 0;
    for (int n = 0; n < kSequences; ++n) {
        Sequence sequence(random);
        const auto image = sequence.image();
        const auto stream = sequence.stream();
        bool lossless = true, finished = false, failedEncoding = false, retried = false;
        std::shared_ptr<tessik::Writer> writer =
            webp.library->writer->createWriter(image, stream, "WEBP", {});
        const int calls = 1 + sequence.below(kMaxCalls);
        int expected = 1;  // the call the documented order asks for next: writeInit first
        for (int c = 0; c < calls; ++c) {
            // Mostly the documented order, so that files get finished; often anything.
            const int call = sequence.below(3) != 0 ? expected : sequence.below(5);
            try {
                switch (call) {
                    case 0:
                        sequence.setOption(*writer, lossless);
                        break;
                    case 1:
                        sequence.note("writeInit");
                        writer->writeInit();
                        expected = 2;
                        break;
                    case 2:
                        sequence.note("writeData");
                        failedEncoding = true;
                        writer->writeData();
                        failedEncoding = false;
                        expected = 3;
                        break;
                    case 3:
                        sequence.note("finish");
                        writer->finish();
                        finished = true;
                        break;
                    default:
                        sequence.note("write");
                        failedEncoding = true;
                        writer->write();
                        failedEncoding = false;
                        finished = true;
                        break;
                }
            } catch (const velmar::EncodingError&) {
                // A call out of order: refused, nothing happened.
                failedEncoding = false;
            } catch (const tessik::Error&) {
                // A refused option, or an encoding the stream made fail.
                retried = retried || failedEncoding;
                failedEncoding = false;
            }
        }
        writer.reset();
        if (!finished)
            continue;
        ++finishedFiles;
        recoveredFiles += retried ? 1 : 0;
        SCOPED_TRACE(fmt::format("sequence {}: {}", n, sequence.log()));
        const Decoded decoded = decode(stream->bytes());
        ASSERT_FALSE(decoded.rgba.empty());
        EXPECT_EQ(decoded.width, static_cast<int>(image->shape()[0]));
        EXPECT_EQ(decoded.height, static_cast<int>(image->shape()[1]));
        if (lossless) {
            EXPECT_EQ(visible(decoded.rgba), visible(losslessRgba(*image)));
        }
    }
    // The draw must reach finished files, and files finished after a failed attempt, often
    // enough to mean something.
    EXPECT_GT(finishedFiles, kSequences / 10);
    EXPECT_GT(recoveredFiles, kSequences / 50);
    std::printf("%d finished files, %d of them after a failed attempt\n", finishedFiles,
                recoveredFiles);
}

}  // namespace
