// Exit status 0 means the whole image was decoded: an image cut short, on disk or over HTTP,
// fails and names its file.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "TestHttpServer.h"
#include "WebPSamples.h"

using namespace velmar::test;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

// A 64 x 200 lossless image cut after 40% of its bytes.
class CutImage : public ::testing::Test {
protected:
    // This keeps 2/5 of the bytes, so 400 of a 1000-byte file. The multiply comes first so the
    // integer division does not round to 0. The whole file is kept as a reference decode.
    void SetUp() override {
        full = makeWebP(64, 200);
        writeBytes(cut, truncated(full, full.size() * 2 / 5));
        writeBytes(whole, full);
    }
    TempDir dir;
    Bytes full;
    // These initialisers use dir, which is declared earlier and so is constructed first; moving
    // these members above dir would use it before it exists.
    const std::string cut = dir.file("cut.webp");
    const std::string whole = dir.file("whole.webp");
};

TEST_F(CutImage, FailsForEveryOutputNamingTheFileAndWritingNothing) {
    // Each output format is tried, plus "-" for stdout, which is passed as is while the others go
    // into dir.
    for (const std::string out : {"o.ppm", "o.pam", "o.png", "o.raw", "-"}) {
        SCOPED_TRACE(out);
        const auto run = runTool({"decode", cut, out == "-" ? out : dir.file(out)});
        EXPECT_EQ(run.status, 1);
        // How many rows arrived varies, so the count is matched only as digits.
        EXPECT_THAT(run.err, MatchesRegex("velmar: " + cut +
                                          ": Image data ends early: [0-9]+ of 200 rows\n"));
        EXPECT_EQ(run.out, "");
        // No partial output is left: the folder holds just the two inputs.
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"cut.webp", "whole.webp"}));
    }
}

TEST_F(CutImage, ARegionWithinTheDataThatArrivedDecodes) {
    // The first 8 of the 200 rows lie in the bytes that arrived, so this region decodes.
    const auto run = runTool({"decode", cut, "-", "--region", "0,0,64,8"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes pixels = decodedPixels(whole);
    // 64 * 8 * 3 = 1536 bytes, the first 8 RGB rows of the whole file's decode.
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()),
              Bytes(pixels.begin(), pixels.begin() + 64 * 8 * 3));
    // The last 10 rows lie past the cut, so this region fails.
    EXPECT_EQ(runTool({"decode", cut, "-", "--region", "0,190,64,10"}).status, 1);
}

TEST(CutHeader, AHeaderWithoutImageDataIsNotABlackImage) {
    TempDir dir;
    const std::string file = dir.file("header.webp");
    // A header announcing 4000 x 4000 with no image data after it.
    writeBytes(file, vp8xHeaderOnly(4000, 4000));
    const auto run = runTool({"decode", file, dir.file("o.pam")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmar: " + file + ": Image data ends early: 0 of 4000 rows\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.pam")));
}

TEST(CutDownload, AnHttpBodyCutShortFails) {
    TempDir root, uploads, out;
    // The same check on lossy data, cut in half and served over HTTP.
    const Bytes full = makeWebP(64, 200, {.lossless = false});
    writeBytes(root.file("cut.webp"), truncated(full, full.size() / 2));
    writeBytes(root.file("whole.webp"), full);
    const TestHttpServer server(root.path().string(), uploads.path().string());

    const std::string cutUri = server.url("/files/cut.webp");
    const auto cut = runTool({"decode", cutUri, out.file("o.ppm")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_THAT(cut.err, MatchesRegex("velmar: " + cutUri +
                                      ": Image data ends early: [0-9]+ of 200 rows\n"));
    // A server that announces more than it sends.
    const auto shortBody = runTool({"decode", server.url("/short/x.webp"), out.file("o.ppm")});
    EXPECT_EQ(shortBody.status, 1);
    EXPECT_THAT(shortBody.err,
                AllOf(StartsWith("velmar: "), HasSubstr(server.url("/short/x.webp"))));
    // Neither failed download leaves o.ppm behind.
    EXPECT_FALSE(std::filesystem::exists(out.file("o.ppm")));

    const auto whole = runTool({"decode", server.url("/files/whole.webp"), "-"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The whole file is written locally so the tool's output can be compared with a direct decode.
    writeBytes(out.file("whole.webp"), full);
    EXPECT_EQ(Bytes(whole.out.begin(), whole.out.end()), decodedPixels(out.file("whole.webp")));
}

// A WebP file cut at several lengths and decoded by the tool: it fails naming the file, or
// succeeds with every pixel of the whole file's decode, never with rows missing.
void expectEachCutFailsOrGivesTheWholeImage(const std::string& path) {
    const Bytes bytes = readBytes(path);
    // This stays empty when the plugin cannot decode the whole file.
    std::optional<Bytes> expected;
    try {
        expected = decodedPixels(path);
    } catch (const std::exception&) {
        // Files the plugin cannot decode whole (animations): every cut must fail too.
    }
    TempDir dir;
    const std::string file = dir.file("cut.webp");
    for (const std::size_t length :
         {bytes.size() / 4, bytes.size() / 2, bytes.size() * 9 / 10, bytes.size() - 1}) {
        SCOPED_TRACE(fmt::format("cut at {} of {}", length, bytes.size()));
        writeBytes(file, truncated(bytes, length));
        const auto run = runTool({"decode", file, "-"});
        if (run.status == 0) {
            // Success on a cut file is only acceptable when the whole file decodes too.
            ASSERT_TRUE(expected.has_value());
            EXPECT_TRUE(Bytes(run.out.begin(), run.out.end()) == *expected)
                << "exit 0 with pixels that differ from the whole file's";
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_THAT(run.err, StartsWith("velmar: " + file + ": "));
            // The failure must be exactly one line of error.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

class CutFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CutFile, EachCutFailsNamingTheFileOrGivesTheWholeImage) {
    expectEachCutFailsOrGivesTheWholeImage(sampleWebPFile(GetParam()));
}

// The same check runs over generated files and over a corpus, with tests named by fileTestName.
INSTANTIATE_TEST_SUITE_P(Made, CutFile, ::testing::ValuesIn(madeWebPNames()), fileTestName);
INSTANTIATE_TEST_SUITE_P(WebPCorpus, CutFile, ::testing::ValuesIn(smallCorpusWebPFiles()),
                         fileTestName);

}  // namespace
