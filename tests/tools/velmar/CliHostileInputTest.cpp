// What a hostile or careless file, or a full disk, makes the tool say: what a file says is
// shown escaped, never as raw bytes; a write that fails names the output and the reason.
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "RiffChunks.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A WebP file with unknown chunks whose identifiers hold a terminal escape sequence and bytes
// past ASCII.
Bytes fileWithHostileChunkIds() {
    auto chunks = riffChunks(makeWebP(6, 4));
    chunks.push_back({std::string("\x1b[2J", 4), 0, {'x', 'y'}});
    chunks.push_back({std::string("\xff\x80\"A", 4), 0, {'z'}});
    return riffFile(chunks);
}

TEST(HostileInput, InfoShowsWhatAFileSaysEscaped) {
    TempDir dir;
    writeBytes(dir.file("hostile.webp"), fileWithHostileChunkIds());
    const auto text = runTool({"info", dir.file("hostile.webp")});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, Not(HasSubstr("\x1b")));
    EXPECT_THAT(text.out, HasSubstr("\\x1b[2J 2"));
    EXPECT_THAT(text.out, HasSubstr("\\xff\\x80\\\"A 1"));
    const auto json = runTool({"info", "--json", dir.file("hostile.webp")});
    ASSERT_EQ(json.status, 0) << json.err;
    for (const unsigned char c : json.out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
    EXPECT_THAT(json.out, HasSubstr("{\"id\":\"\\u001b[2J\",\"size\":2}"));
    EXPECT_THAT(json.out, HasSubstr("{\"id\":\"\\u00ff\\u0080\\\"A\",\"size\":1}"));
    // The line is JSON a strict parser takes.
    ProcessOptions pipeIn;
    pipeIn.input = json.out;
    const auto parsed =
        runProcess({"python3", "-c", "import json,sys; json.loads(sys.stdin.read())"}, pipeIn);
    EXPECT_EQ(parsed.status, 0) << parsed.err;
}

// A disk that fills up (here a file size limit the system enforces) fails the output: the
// message names the file asked for, not its temporary name, and the system's reason.
TEST(HostileInput, AFailedWriteNamesTheOutputAndTheReason) {
    TempDir dir;
    writeBytes(dir.file("in.webp"), makeWebP(256, 256));
    const auto run =
        runProcess({"sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" decode \"$1\" \"$2\"",
                    VELMAR_TOOL, dir.file("in.webp"), dir.file("o.ppm")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmar: Cannot write " + dir.file("o.ppm") + ": File too large\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.ppm")));
}

}  // namespace
