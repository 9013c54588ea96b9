// encode's options: a value cwebp would refuse (out of range, malformed, an unknown word) is a
// usage mistake found before any work; every writer key is reachable by --option KEY=VALUE,
// where it does what the option of the same key does; the help shows both spellings.
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "PictureFixtures.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

// Each test gets a fresh temporary directory holding a 40 x 30 RGBA PNG, and every encode writes
// the same out.webp there.
class EncodeOptions : public ::testing::Test {
protected:
    // gtest constructs the fixture before SetUp, so dir exists when the picture is written into
    // it.
    void SetUp() override {
        picture = dir.file("in.png");
        writeBytes(picture, makePng({40, 30, 4, 8, rgbaPattern(40, 30, true), {}}));
    }

    // The tool run on `input` with `options`; its output is dir/out.webp.
    ProcessResult encode(const std::string& input, std::vector<std::string> options) {
        // The options come after --quiet, so a case's own options are parsed last.
        std::vector<std::string> args = {"encode", input, dir.file("out.webp"), "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        return runTool(args);
    }

    TempDir dir;
    std::string picture;
};

TEST_F(EncodeOptions, AValueOutOfRangeOrMalformedIsAUsageMistakeFoundBeforeAnyWork) {
    // Each message names the flag as it was typed (-q against --quality, -qrange against
    // --qrange), so the parser must keep the spelling it was given.
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"-q", "101"}, "-q needs a number from 0 to 100, not '101'"},
        {{"--quality=-1"}, "--quality needs a number from 0 to 100, not '-1'"},
        {{"-q80x"}, "-q needs a number, not '80x'"},
        {{"-m", "7"}, "-m needs an integer from 0 to 6, not '7'"},
        {{"-z", "10"}, "-z needs an integer from 0 to 9, not '10'"},
        {{"-near_lossless", "101"}, "-near_lossless needs an integer from 0 to 100, not '101'"},
        {{"-sns", "-1"}, "-sns needs an integer from 0 to 100, not '-1'"},
        {{"-f", "abc"}, "-f needs an integer, not 'abc'"},
        {{"-sharpness", "8"}, "-sharpness needs an integer from 0 to 7, not '8'"},
        {{"-segments", "0"}, "-segments needs an integer from 1 to 4, not '0'"},
        {{"-pass", "11"}, "-pass needs an integer from 1 to 10, not '11'"},
        {{"-partition_limit", "101"}, "-partition_limit needs an integer from 0 to 100, not '101'"},
        {{"-alpha_q", "101"}, "-alpha_q needs an integer from 0 to 100, not '101'"},
        {{"-alpha_method", "2"}, "-alpha_method needs an integer from 0 to 1, not '2'"},
        {{"-size", "-1"}, "-size needs an integer at least 0, not '-1'"},
        {{"-psnr", "-3"}, "-psnr needs a number at least 0, not '-3'"},
        {{"-pre", "8"}, "-pre needs an integer from 0 to 7, not '8'"},
        {{"-preset", "photograph"},
         "-preset needs one of default, photo, picture, drawing, icon, text, not 'photograph'"},
        {{"-hint", "drawing"}, "-hint needs one of photo, picture, graph, not 'drawing'"},
        {{"-alpha_filter", "good"}, "-alpha_filter needs one of none, fast, best, not 'good'"},
        {{"-qrange", "60", "40"}, "-qrange needs MIN at most MAX, not '60 40'"},
        {{"--qrange=1,2,3"}, "--qrange needs two integers, MIN MAX, not '1,2,3'"},
        {{"-qrange", "10"}, "-qrange needs two values"},
        {{"-metadata", "exif,gps"},
         "-metadata needs all, none or a list of icc, exif, xmp, not 'exif,gps'"},
        {{"--metadata", "icc,"},
         "--metadata needs all, none or a list of icc, exif, xmp, not 'icc,'"},
        {{"--set", "iptc=x"}, "--set needs KIND=FILE, KIND icc, exif or xmp, not 'iptc=x'"},
        {{"--set", "icc="}, "--set needs KIND=FILE, KIND icc, exif or xmp, not 'icc='"},
    };
    // Every case is run on its own, so one refused option cannot mask another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // An input that does not exist: the mistake is found before it is looked for.
        const auto run = encode(dir.file("missing.png"), c.options);
        // 2 is the usage-error status; failures while working exit with 1 instead.
        EXPECT_EQ(run.status, 2);
        // A usage error prints the message and then the help hint, with nothing else on stderr.
        EXPECT_EQ(run.err, std::string("velmar: ") + c.message + "\nTry 'velmar --help'.\n");
        EXPECT_EQ(run.out, "");
        // The refusal leaves no output file behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.webp")));
    }
}

// Keys come both bare and with the webp. prefix, and each is tried with a value in its accepted
// range.
TEST_F(EncodeOptions, EveryWriterKeyIsReachedByOption) {
    // Each key with a value it takes; the file is made.
    const std::vector<std::string> keys = {
        "alpha_compression=0",
        "alpha_quality=50",
        "lossless=1",
        "method=2",
        "quality=33.5",
        "webp.alpha_filtering=best",
        "webp.autofilter=1",
        "webp.emulate_jpeg_size=1",
        "webp.exact=1",
        "webp.filter_sharpness=3",
        "webp.filter_strength=20",
        "webp.ignore_alpha=1",
        "webp.image_hint=photo",
        "webp.lossless_preset=2",
        "webp.low_memory=1",
        "webp.near_lossless=50",
        "webp.partition_limit=10",
        "webp.pass=2",
        "webp.preprocessing=1",
        "webp.preset=drawing",
        "webp.qmax=90",
        "webp.qmin=10",
        "webp.segments=3",
        "webp.sharp_yuv=1",
        "webp.sns_strength=70",
        "webp.strong_filter=0",
        "webp.target_psnr=40",
        "webp.target_size=1000",
        "webp.threads=1",
        "webp.copy_bitstream=0",
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        // Each key is given alone, with every other setting at its default.
        const auto run = encode(picture, {"--option", key});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(dir.file("out.webp")));
        // The file is removed so that the next key's check sees a file that key made.
        std::filesystem::remove(dir.file("out.webp"));
    }
    // A range only the writer checks is the writer's refusal, naming the output.
    const auto refused = encode(picture, {"--option", "webp.segments=9"});
    // Status 1, not 2, and the message names the output with no help hint, because this is a
    // failure during the work rather than a usage mistake.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "velmar: " + dir.file("out.webp") + ": webp.segments should be between 1 and 4\n");
}

TEST_F(EncodeOptions, AKeyByOptionDoesWhatTheOptionOfThatKeyDoes) {
    // Each case pairs writer keys given by --option with the flags that must give the same bytes.
    const struct {
        std::vector<std::string> option, flags;
    } cases[] = {
        {{"--option", "webp.sns_strength=10"}, {"-sns", "10"}},
        {{"--option", "webp.preset=photo"}, {"-preset", "photo"}},
        {{"--option", "webp.ignore_alpha=true"}, {"-noalpha"}},
        {{"--option", "webp.near_lossless=60", "--option", "lossless=true"},
         {"-near_lossless", "60"}},
        {{"--option", "webp.qmin=20", "--option", "webp.qmax=70"}, {"-qrange", "20", "70"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags.front());
        // The flags run first and their bytes are kept, because the second encode overwrites
        // out.webp.
        ASSERT_EQ(encode(picture, c.flags).status, 0);
        const Bytes byFlags = readBytes(dir.file("out.webp"));
        ASSERT_EQ(encode(picture, c.option).status, 0);
        EXPECT_EQ(readBytes(dir.file("out.webp")), byFlags);
    }
}

TEST_F(EncodeOptions, TheHelpShowsEachOptionInBothSpellings) {
    // The help text comes from stdout.
    const std::string help = runTool({"help", "encode"}).out;
    // Options with both a short and a long form are listed as "short, long"; a cwebp spelling that
    // is only an alias appears as "(also ...)"; the last string checks the default settings line
    // across a line break.
    for (const char* said : {"-q, --quality Q",
                             "-m, --method M",
                             "-z, --lossless-preset LEVEL",
                             "--preset NAME",
                             "(also -preset)",
                             "--near-lossless N",
                             "(also -near_lossless)",
                             "(also -sharp_yuv)",
                             "(also -size)",
                             "(also -psnr)",
                             "(also -pass)",
                             "--qrange MIN MAX",
                             "(also -af)",
                             "-f, --filter-strength N",
                             "(also -sharpness)",
                             "(also -strong)",
                             "(also -nostrong)",
                             "(also -sns)",
                             "(also -segments)",
                             "(also -partition_limit)",
                             "(also -hint)",
                             "(also -alpha_method)",
                             "(also -alpha_filter)",
                             "(also -alpha_cleanup)",
                             "(also -noalpha)",
                             "(also -exact)",
                             "(also -mt)",
                             "(also -alpha_q)",
                             "(also -lossless)",
                             "(also -metadata)",
                             "--set KIND=FILE",
                             "--auto-orient",
                             "lossy,\nquality 75, method 4"}) {
        // Only the presence of each substring is checked, so the order and layout of the rest of
        // the help may change freely.
        EXPECT_THAT(help, HasSubstr(said));
    }
}

}  // namespace
