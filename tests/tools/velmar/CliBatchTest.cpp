// Several inputs into a folder: no output written twice, and with --keep-going every input
// is tried and the failures summed up.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <sstream>

#include "CliSupport.h"
#include "TestHttpServer.h"

using namespace velmar::test;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// A tiny binary PPM. The lossless tests compare decoded pixels with its last six bytes, the
// samples after the header.
const Bytes kPicture = {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 9, 8, 7, 6, 5, 4};

class Batch : public ::testing::Test {
protected:
    // x holds the inputs, including one that is no image. y holds a second a.ppm with the same
    // base name. many is for the ordering test, and out receives the outputs.
    void SetUp() override {
        fs::create_directories(dir.path() / "x");
        fs::create_directories(dir.path() / "many");
        fs::create_directories(dir.path() / "y");
        fs::create_directories(dir.path() / "out");
        writeBytes(dir.file("x/a.ppm"), kPicture);
        writeBytes(dir.file("y/a.ppm"), kPicture);
        writeBytes(dir.file("x/b.ppm"), kPicture);
        writeBytes(dir.file("x/c.ppm"), kPicture);
        // Two bytes that are no image; the error quotes them as the file's start.
        writeBytes(dir.file("x/bad.ppm"), {'n', 'o'});
    }
    TempDir dir;
};

TEST_F(Batch, InputsThatWouldShareAnOutputAreRefusedBeforeAnyWork) {
    // Outputs are named from each input's base name with .webp inside the -o folder, so x/a.ppm
    // and y/a.ppm both map to out/a.webp.
    const auto run = runTool({"encode", dir.file("x/b.ppm"), dir.file("x/a.ppm"),
                              dir.file("y/a.ppm"), "-o", dir.file("out")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              fmt::format("velmar: {} and {} would both be written to {}\n"
                          "Try 'velmar --help'.\n",
                          dir.file("x/a.ppm"), dir.file("y/a.ppm"), dir.file("out/a.webp")));
    // The out folder stays empty: the clash is found before any encode, so even b.ppm is not
    // written.
    EXPECT_EQ(entriesOf(dir.path() / "out"), std::vector<std::string>{});
    // The same input twice is the same collision.
    EXPECT_EQ(
        runTool({"encode", dir.file("x/b.ppm"), dir.file("x/b.ppm"), "-o", dir.file("out")}).status,
        2);
}

TEST_F(Batch, KeepGoingTriesEveryInputThenFailsWithASummary) {
    // Four inputs: two good ones, one that is no image, and one that does not exist.
    const auto run = runTool({"encode", dir.file("x/a.ppm"), dir.file("x/bad.ppm"),
                              dir.file("missing.png"), dir.file("x/c.ppm"), "-o", dir.file("out"),
                              "--keep-going", "--quiet", "-lossless"});
    EXPECT_EQ(run.status, 1);
    // Failed inputs leave no output, and good inputs after a failure still run.
    EXPECT_EQ(entriesOf(dir.path() / "out"), (std::vector<std::string>{"a.webp", "c.webp"}));
    // --quiet removes the success reports, so stderr holds only the failures in input order and
    // then the summary with the count and names.
    EXPECT_EQ(run.err, fmt::format("velmar: {0}: not a binary PGM, PPM or PAM file (not an image: "
                                   "starts with \"no\")\n"
                                   "velmar: Cannot open file {1} for reading: No such file or "
                                   "directory\n"
                                   "velmar: 2 of 4 inputs failed: {0}, {1}\n",
                                   dir.file("x/bad.ppm"), dir.file("missing.png")));
    // Lossless coding keeps the samples exactly.
    EXPECT_EQ(decodedPixels(dir.file("out/c.webp")), Bytes(kPicture.end() - 6, kPicture.end()));
}

// One job at a time, the first failure stops the run where it is (with several, no input
// after it is started; those being encoded finish).
TEST_F(Batch, WithoutKeepGoingTheFirstFailureStopsTheRun) {
    // With a single job the stop point is deterministic: nothing after the bad input has started.
    const auto run = runTool({"encode", dir.file("x/a.ppm"), dir.file("x/bad.ppm"),
                              dir.file("x/c.ppm"), "-o", dir.file("out"), "--quiet", "-j", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmar: " + dir.file("x/bad.ppm") +
                           ": not a binary PGM, PPM or PAM file (not an image: starts with "
                           "\"no\")\n");
    // c.ppm, which comes after bad.ppm, is never encoded.
    EXPECT_EQ(entriesOf(dir.path() / "out"), std::vector<std::string>{"a.webp"});
}

// Several inputs at a time: each output written, each reported in the order of the inputs
// however the jobs finish (large and small pictures alternate, so they finish out of order).
TEST_F(Batch, SeveralJobsReportInTheOrderOfTheInputs) {
    std::vector<std::string> args = {"encode"};
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        // Even indices are 400 x 400 and odd ones 4 x 4. With three jobs, a small picture started
        // after a large one can finish first.
        const int side = i % 2 == 0 ? 400 : 4;
        const std::string name = fmt::format("p{:02d}", i);
        const std::string header = fmt::format("P6\n{} {}\n255\n", side, side);
        Bytes ppm(header.begin(), header.end());
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(side * side * 3); ++s)
            ppm.push_back(static_cast<std::uint8_t>((s * 7919u + i) % 251));
        writeBytes(dir.file("many/" + name + ".ppm"), ppm);
        args.push_back(dir.file("many/" + name + ".ppm"));
        // The expected stderr is each output's path followed by ": ", in input order.
        expected += dir.file("out/" + name + ".webp") + ": ";
    }
    // Both the serial run and the three-job run must give the same report order.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        // The folder is emptied between runs, so the count of 12 comes from this run only.
        fs::remove_all(dir.path() / "out");
        fs::create_directories(dir.path() / "out");
        std::vector<std::string> command = args;
        command.insert(command.end(), {"-o", dir.file("out"), "-j", jobs});
        const auto run = runTool(command);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(entriesOf(dir.path() / "out").size(), 12u);
        // The reports' beginnings, in order.
        std::string reported;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);)
            reported += line.substr(0, line.find(": ") + 2);
        EXPECT_EQ(reported, expected);
    }
    // -j 0 is outside 1 to 64, so it is a usage error with status 2.
    const auto bad = runTool({"encode", dir.file("x/a.ppm"), "-o", dir.file("out"), "-j", "0"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err,
              "velmar: -j needs a number of jobs from 1 to 64, not '0'\nTry 'velmar --help'.\n");
}

// An input with "*" in its last name is the files it matches, as the file plugin lists them.
TEST_F(Batch, APatternIsTheFilesItMatches) {
    // The pattern matches a.ppm, b.ppm, bad.ppm and c.ppm; with --keep-going the three good ones
    // are still written.
    const auto run =
        runTool({"encode", dir.file("x/*.ppm"), "-o", dir.file("out"), "--quiet", "--keep-going"});
    EXPECT_EQ(run.status, 1);  // x/bad.ppm is no picture
    EXPECT_EQ(entriesOf(dir.path() / "out"),
              (std::vector<std::string>{"a.webp", "b.webp", "c.webp"}));
    // A pattern that matches nothing fails with status 1 and names the pattern.
    const auto none = runTool({"encode", dir.file("x/*.gif"), "-o", dir.file("out")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "velmar: " + dir.file("x/*.gif") + ": No input matches the pattern\n");
}

TEST_F(Batch, OneInputWithAnOutputFileNameWritesThatFile) {
    // With one input, -o names the output file itself.
    const auto run =
        runTool({"encode", dir.file("x/a.ppm"), "-o", dir.file("single.webp"), "-lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decodedPixels(dir.file("single.webp")), Bytes(kPicture.end() - 6, kPicture.end()));
    // Several inputs need a folder.
    const auto several =
        runTool({"encode", dir.file("x/a.ppm"), dir.file("x/b.ppm"), "-o", dir.file("s.webp")});
    EXPECT_EQ(several.status, 1);
    // With several inputs -o must be an existing folder; a path that does not exist is reported as
    // no such folder.
    EXPECT_EQ(several.err, "velmar: " + dir.file("s.webp") + ": No such folder\n");
    // An existing empty file gives the other error: "Not a folder".
    writeBytes(dir.file("plain"), {});
    EXPECT_EQ(runTool({"encode", dir.file("x/a.ppm"), "-o", dir.file("plain")}).err,
              "velmar: " + dir.file("plain") + ": Not a folder\n");
}

TEST_F(Batch, AFolderUriTakesEachOutputAsAnUpload) {
    TempDir root, uploads;
    // The server serves files from root and stores uploads in uploads.
    const TestHttpServer server(root.path().string(), uploads.path().string());
    // An -o URI ending in "/" sends each output as an upload under its own output name.
    const auto run = runTool({"encode", dir.file("x/a.ppm"), dir.file("x/b.ppm"), "-o",
                              server.url("/upload/"), "-lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entriesOf(uploads.path()), (std::vector<std::string>{"a.webp", "b.webp"}));
    EXPECT_EQ(decodedPixels(uploads.file("b.webp")), Bytes(kPicture.end() - 6, kPicture.end()));
    const auto noSlash =
        runTool({"encode", dir.file("x/a.ppm"), dir.file("x/b.ppm"), "-o", server.url("/upload")});
    EXPECT_EQ(noSlash.status, 1);
    // A folder URI without the trailing slash is refused with status 1.
    EXPECT_EQ(noSlash.err, "velmar: " + server.url("/upload") + ": A folder URI ends in \"/\"\n");
}

}  // namespace
