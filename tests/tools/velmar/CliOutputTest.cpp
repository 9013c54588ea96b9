// Outputs go where they were asked to, whole or not at all: uploads for URIs, checked writes
// to standard output, the target's mode and links kept, nothing left behind by a signal.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <spawn.h>

#include <chrono>
#include <thread>

#include "CliSupport.h"
#include "TestHttpServer.h"

// Declared so the test can copy its own environment into posix_spawn.
extern char** environ;

using namespace velmar::test;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Before each test, the fixture writes a 24 x 16 WebP with alpha and a 2 x 1 PPM into the
// temporary folder.
class Output : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(image, makeWebP(24, 16, {.alpha = true}));
        // P6 header for 2 x 1 pixels at maxval 255, then six samples, which make two RGB pixels.
        writeBytes(picture,
                   {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3, 4, 5, 6});
    }
    // Runs a shell command line with the given umask (the tool is $VELMAR).
    ProcessResult withUmask(const std::string& mask, const std::string& commandLine) {
        ProcessOptions options;
        // The tool's path goes in the VELMAR variable, so the shell command line can quote
        // "$VELMAR" as "$VELMAR".
        options.env = {std::string("VELMAR=") + VELMAR_TOOL};
        // The umask is set in the shell, and the tool, started as that shell's child, inherits it.
        return runProcess({"sh", "-c", "umask " + mask + " && " + commandLine}, options);
    }
    TempDir dir;
    // These members are declared after dir, so they are initialised after it and can call
    // dir.file.
    const std::string image = dir.file("in.webp");
    const std::string picture = dir.file("in.ppm");
};

TEST_F(Output, DecodeToAnHttpUriUploadsTheFile) {
    TempDir root, uploads;
    // The server is given a folder to serve and a folder for uploads; a file PUT to /upload/o.pam
    // is expected to land as uploads/o.pam.
    const TestHttpServer server(root.path().string(), uploads.path().string());
    const auto run = runTool({"decode", image, server.url("/upload/o.pam")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The uploaded PAM must hold the same samples as a local decode, and standard output stays
    // empty.
    EXPECT_EQ(pamSamples(readBytes(uploads.file("o.pam"))), decodedPixels(image));

    const std::string refused = server.url("/forbidden/o.pam");
    const auto forbidden = runTool({"decode", image, refused});
    EXPECT_EQ(forbidden.status, 1);
    EXPECT_THAT(forbidden.err, HasSubstr("velmar: "));
    // The status the server refused with must appear in the message.
    EXPECT_THAT(forbidden.err, HasSubstr("403"));
}

TEST_F(Output, AnUploadTheServerDidNotReadIsAFailure) {
    // About 7 MiB of samples: the server answers while most of them are still to be sent.
    const std::string big = dir.file("big.webp");
    // 1600 x 1600 x 3 = 7,680,000 sample bytes, about 7.3 MiB.
    writeBytes(big, makeWebP(1600, 1600));
    TempDir root, uploads;
    const TestHttpServer server(root.path().string(), uploads.path().string());
    // Each server path must give status 1 and a "Cannot transfer" message naming the URI.
    for (const char* path : {"/put-unread/o.ppm", "/put-partial/o.ppm"}) {
        const std::string uri = server.url(path);
        const auto run = runTool({"decode", big, uri});
        EXPECT_EQ(run.status, 1) << uri;
        EXPECT_THAT(run.err, HasSubstr("Cannot transfer " + uri + ": ")) << uri;
    }
}

TEST_F(Output, APasswordInAUriNeverReachesAMessage) {
    TempDir root, uploads;
    const TestHttpServer server(root.path().string(), uploads.path().string());
    const auto withPassword = [&](const std::string& path) {
        std::string url = server.url(path);
        // Inserts "user:wrong@" just after the "//" of the URL, so the password is "wrong".
        return url.insert(url.find("//") + 2, "user:wrong@");
    };
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info", withPassword("/private/missing.webp")},
             {"decode", image, withPassword("/forbidden/o.pam")}}) {
        const auto run = runTool(args);
        EXPECT_EQ(run.status, 1);
        // Messages keep the user name and host but drop the password.
        EXPECT_THAT(run.err, HasSubstr("user@127.0.0.1"));
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("wrong")));
    }
}

TEST_F(Output, DecodeToAUriNeverWritesTheUrisPathLocally) {
    // The URI's path is a real local folder: the output must not land there.
    for (const std::string& uri :
         {"http://127.0.0.1:9" + dir.file("o.ppm"), "ftp://127.0.0.1:9" + dir.file("o.ppm")}) {
        SCOPED_TRACE(uri);
        ProcessOptions options;
        // Running from dir also catches a relative write there.
        options.workingDirectory = dir.path().string();
        const auto run = runTool({"decode", image, uri}, options);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, ::testing::StartsWith("velmar: "));
        EXPECT_THAT(run.err, HasSubstr(uri));
        // Only the fixture's two files remain, so nothing was written at the URI's path.
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"in.ppm", "in.webp"}));
    }
    // ftp has no protocol plugin, and the message says so exactly.
    const auto ftp = runTool({"decode", image, "ftp://127.0.0.1:9/srv/o.ppm"});
    EXPECT_EQ(ftp.err, "velmar: ftp://127.0.0.1:9/srv/o.ppm: No protocol plugin for ftp URIs\n");
}

// Every write to /dev/full fails with ENOSPC. Each of the four commands must notice this, print
// the system's reason and exit 1.
TEST_F(Output, AFailedWriteToStandardOutputFails) {
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"decode", image, "-"}},
        {{"info", image}},
        {{"plugins"}},
        {{"ls", dir.file("*.webp")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ProcessOptions options;
        options.outputFile = "/dev/full";
        const auto run = runTool(c.args, options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "velmar: Cannot write standard output: No space left on device\n");
    }
}

// The modes 0600, 0640 and 0604 differ from what a usual umask gives, so keeping them shows the
// old file's mode was copied.
TEST_F(Output, AReplacedFileKeepsItsMode) {
    for (const int mode : {0600, 0640, 0604}) {
        SCOPED_TRACE(fmt::format("{:o}", mode));
        writeBytes(dir.file("o.webp"), {'o', 'l', 'd'});
        writeBytes(dir.file("o.ppm"), {'o', 'l', 'd'});
        fs::permissions(dir.file("o.webp"), static_cast<fs::perms>(mode));
        fs::permissions(dir.file("o.ppm"), static_cast<fs::perms>(mode));
        ASSERT_EQ(runTool({"encode", picture, dir.file("o.webp")}).status, 0);
        ASSERT_EQ(runTool({"decode", image, dir.file("o.ppm")}).status, 0);
        EXPECT_EQ(modeOf(dir.file("o.webp")), mode);
        EXPECT_EQ(modeOf(dir.file("o.ppm")), mode);
        // Not 3 bytes, so the "old" content was replaced.
        EXPECT_NE(readBytes(dir.file("o.webp")).size(), 3u);
    }
}

TEST_F(Output, ANewFileFollowsTheUmask) {
    // New files start from 0666 masked by the umask: 077 gives 0600, 022 gives 0644, 002 gives
    // 0664.
    for (const auto& [mask, mode] : {std::pair{"077", 0600}, {"022", 0644}, {"002", 0664}}) {
        SCOPED_TRACE(mask);
        // The outputs are removed first, so each round creates new files rather than replacing old
        // ones.
        fs::remove(dir.file("n.webp"));
        fs::remove(dir.file("n.png"));
        // Both commands run in one shell, so both inherit the same mask.
        const auto run = withUmask(
            mask, fmt::format("\"$VELMAR\" encode '{}' '{}' && \"$VELMAR\" decode '{}' '{}'",
                              picture, dir.file("n.webp"), image, dir.file("n.png")));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(modeOf(dir.file("n.webp")), mode);
        EXPECT_EQ(modeOf(dir.file("n.png")), mode);
    }
}

TEST_F(Output, WritesThroughASymbolicLinkToItsTarget) {
    fs::create_directory(dir.path() / "real");
    writeBytes(dir.file("real/kept.webp"), {'o', 'l', 'd'});
    // chain.webp points to link.webp, which points to real/kept.webp. dangling.ppm points to a
    // file that does not exist yet.
    fs::create_symlink("real/kept.webp", dir.path() / "link.webp");
    fs::create_symlink("link.webp", dir.path() / "chain.webp");
    fs::create_symlink("real/new.ppm", dir.path() / "dangling.ppm");

    ASSERT_EQ(runTool({"encode", picture, dir.file("chain.webp")}).status, 0);
    ASSERT_EQ(runTool({"decode", image, dir.file("dangling.ppm")}).status, 0);
    // All three links must still be links, so the tool wrote through them, not over them.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.webp"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "chain.webp"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.ppm"));
    // The 2 x 1 input gives 2 pixels x 3 channels = 6 decoded samples in the link's target.
    EXPECT_EQ(decodedPixels(dir.file("real/kept.webp")).size(), 2u * 1 * 3);
    // The dangling link's target is created: the "P6\n24 16\n255\n" header plus 24 x 16 x 3 = 1152
    // sample bytes.
    EXPECT_EQ(readBytes(dir.file("real/new.ppm")).size(),
              std::string("P6\n24 16\n255\n").size() + 24 * 16 * 3);
    // The target folder holds only the two targets, so no temporary file is left beside them.
    EXPECT_EQ(entriesOf(dir.path() / "real"), (std::vector<std::string>{"kept.webp", "new.ppm"}));
}

TEST_F(Output, AFolderInPlaceOfTheOutputIsRefused) {
    fs::create_directory(dir.path() / "o.webp");
    const auto run = runTool({"encode", picture, dir.file("o.webp")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmar: Cannot write " + dir.file("o.webp") + ": Is a directory\n");
}

// A 2048 x 2048 PAM of noise, whose lossless encoding at the slowest method takes long
// enough to be interrupted.
void writeSlowPicture(const std::string& path) {
    // PAM header for 2048 x 2048 pixels with three channels at maxval 255.
    const std::string header = "P7\nWIDTH 2048\nHEIGHT 2048\nDEPTH 3\nMAXVAL 255\nENDHDR\n";
    Bytes bytes(header.begin(), header.end());
    // A fixed seed makes the noise the same on every run. Each sample is the top 8 bits of the
    // 32-bit state, giving 12,582,912 samples.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < 2048u * 2048u * 3u; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    writeBytes(path, bytes);
}

bool hasTemporary(const fs::path& folder) {
    // Any entry whose name contains ".velmar-" counts as the tool's temporary output.
    for (const auto& name : entriesOf(folder)) {
        if (name.find(".velmar-") != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(Output, ASignalDuringAnEncodeLeavesNoTemporaryFile) {
    writeSlowPicture(dir.file("slow.pam"));
    fs::create_directory(dir.path() / "out");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Method 6 at quality 100 is asked for so the encode runs long enough to be interrupted.
        std::vector<std::string> args = {
            VELMAR_TOOL, "encode", dir.file("slow.pam"), dir.file("out/o.webp"),
            "--method",  "6",      "--quality",          "100"};
        // argv points into the strings of args, which stay alive until after the spawn.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // The test's environment, without a plugin path that could point elsewhere.
        std::vector<char*> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            // rfind with position 0 is a prefix test: every VELMAR_PLUGIN_PATH entry is left out.
            if (std::string(*entry).rfind("VELMAR_PLUGIN_PATH=", 0) != 0)
                env.push_back(*entry);
        }
        env.push_back(nullptr);
        pid_t pid = 0;
        // The tool is spawned directly, rather than through runTool, so its pid is known and it
        // can be signalled mid-run.
        ASSERT_EQ(::posix_spawn(&pid, VELMAR_TOOL, nullptr, nullptr, argv.data(), env.data()), 0);
        // Waits for the temporary output to appear (or the tool to end), then interrupts.
        int status = 0;
        bool ended = false;
        while (!hasTemporary(dir.path() / "out")) {
            // WNOHANG lets the loop notice a tool that ended before making its temporary file, so
            // the loop stops and the test fails instead of polling forever.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(ended) << "the tool ended before it made its temporary file";
        ::kill(pid, signal);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The tool must die of the signal itself, not exit normally after handling it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        // The output folder is empty: neither the temporary file nor a partial output is left.
        EXPECT_EQ(entriesOf(dir.path() / "out"), std::vector<std::string>{});
    }
}

}  // namespace
