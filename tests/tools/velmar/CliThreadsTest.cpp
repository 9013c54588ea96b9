// --threads lets libwebp decode (decode) or encode (encode) with more threads, through the
// plugin's "webp.threads" creation option: the outputs are those of a single thread.
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "PictureFixtures.h"

using namespace velmar::test;

namespace {

// libwebp uses a second decoding thread for lossy images at least 512 pixels wide.
constexpr int kWide = 640;

TEST(Threads, DecodeWritesWhatOneThreadWrites) {
    TempDir dir;
    const struct {
        const char* name;
        Bytes file;
        std::vector<std::string> args;
    } cases[] = {
        {"lossy", makeWebP(kWide, 48, {false, false}), {}},
        {"lossy with alpha", makeWebP(kWide, 48, {false, true}), {"--region", "3,5,600,31"}},
        {"lossless", makeWebP(kWide, 20, {true, true}), {}},
        {"animation", makeAnimatedWebP(kWide, 16, 3, 100, false), {"--frame", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites in.webp and then rewrites both PAM outputs, so the comparison below
        // never sees a file left from an earlier case.
        writeBytes(dir.file("in.webp"), c.file);
        for (const bool threads : {false, true}) {
            std::vector<std::string> args = {"decode", dir.file("in.webp"),
                                             dir.file(threads ? "mt.pam" : "one.pam")};
            // The case's own arguments, such as the region or the frame, go into both runs, so
            // --threads is the only difference between them.
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (threads)
                args.emplace_back("--threads");
            const auto run = runTool(args);
            ASSERT_EQ(run.status, 0) << run.err;
        }
        // This is reached only once both runs have succeeded, since a failed ASSERT ends the test
        // first.
        EXPECT_EQ(readBytes(dir.file("mt.pam")), readBytes(dir.file("one.pam")));
    }
}

// Encoding is checked the same way on an RGBA picture 640 wide: for each setting the single-thread
// output must equal each threaded one byte for byte.
TEST(Threads, EncodeWritesWhatOneThreadWrites) {
    TempDir dir;
    PngPicture picture;
    picture.width = kWide;
    picture.height = 48;
    picture.channels = 4;
    picture.samples = rgbaPattern(kWide, 48, true);
    writeBytes(dir.file("in.png"), makePng(picture));
    const std::vector<std::string> settings[] = {
        {}, {"--lossy"}, {"--lossy", "--method", "6"}, {"--method", "5"}};
    for (const auto& s : settings) {
        SCOPED_TRACE(::testing::PrintToString(s));
        // The empty list comes first, so one.webp is written before either threaded run writes
        // mt.webp and compares it. Both the --threads flag and the raw "webp.threads=true" option
        // must give the single-thread bytes.
        for (const auto& threads :
             {std::vector<std::string>{}, {"--threads"}, {"--option", "webp.threads=true"}}) {
            std::vector<std::string> args = {"encode", dir.file("in.png"),
                                             dir.file(threads.empty() ? "one.webp" : "mt.webp"),
                                             "--quiet"};
            // The setting comes before the thread flags, so every threaded run differs from its
            // single-thread run only by those flags.
            args.insert(args.end(), s.begin(), s.end());
            args.insert(args.end(), threads.begin(), threads.end());
            const auto run = runTool(args);
            ASSERT_EQ(run.status, 0) << run.err;
            if (!threads.empty()) {
                EXPECT_EQ(readBytes(dir.file("mt.webp")), readBytes(dir.file("one.webp")));
            }
        }
    }
}

TEST(Threads, BothCommandsSayWhatTheFlagDoes) {
    for (const char* command : {"decode", "encode"}) {
        SCOPED_TRACE(command);
        // The help text of each command must list the flag as "  --threads  ".
        EXPECT_THAT(runTool({"help", command}).out, ::testing::HasSubstr("  --threads  "));
    }
}

}  // namespace
