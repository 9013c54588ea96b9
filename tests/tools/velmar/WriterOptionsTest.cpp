/*
 * Checks how command-line arguments become writer options. The arguments are split by
 * parseArguments against a flag table, writerOptions turns them into an OptionMap, and the map's
 * typed getters are compared with the expected kinds and values. The tests cover cwebp's defaults,
 * dedicated flags winning over --option keys, the exact UsageError texts for bad keys and values,
 * cwebp's order of -preset, -z, passes, -qrange and -near_lossless, and when asksForCoding reports
 * that coding is asked for.
 */
#include "WriterOptions.h"

#include <gtest/gtest.h>

#include "UsageError.h"
#include "tessik/Error.h"

using namespace velmar::cli;

namespace {

// A hand-made flag set with no aliases, so tests that go through optionsOf use only these long
// spellings; --exact and --threads take no value.
const std::vector<FlagSpec> kEncodeFlags = {{"--lossy", false},
                                            {"--quality", true},
                                            {"--method", true},
                                            {"--alpha-quality", true},
                                            {"--no-alpha-compression", false},
                                            {"--exact", false},
                                            {"--threads", false},
                                            {"--option", true}};

velmar::OptionMap optionsOf(const std::vector<std::string>& args) {
    return writerOptions(parseArguments(args, kEncodeFlags));
}

// encode's own flags.
velmar::OptionMap optionsOfEncode(const std::vector<std::string>& args) {
    // encoderFlags() as the encode command has them, plus --option, which encode adds among its
    // own flags; this is what lets the cwebp spellings (-q, -preset, -z...) be tested.
    std::vector<FlagSpec> flags = encoderFlags();
    flags.push_back({"--option", true});
    return writerOptions(parseArguments(args, flags));
}

TEST(WriterOptions, EachKeyIsReadAsItsKind) {
    // Five keys are given, and three of them (lossless, method, quality) are also the defaults, so
    // keys() has five entries, not eight. The value "+50" is read as 50.
    const auto options =
        optionsOf({"--option", "lossless=0", "--option", "quality=75", "--option", "method=6",
                   "--option", "alpha_compression=yes", "--option", "alpha_quality=+50"});
    EXPECT_FALSE(options.getBool("lossless"));
    EXPECT_EQ(options.getFloat("quality"), 75.0);
    EXPECT_THROW(options.getInt("quality"), tessik::Error);  // a number, not an integer
    EXPECT_EQ(options.getInt("method"), 6);
    EXPECT_TRUE(options.getBool("alpha_compression"));
    EXPECT_EQ(options.getInt("alpha_quality"), 50);
    EXPECT_EQ(options.keys().size(), 5u);
}

TEST(WriterOptions, DedicatedFlagsTakePrecedence) {
    // Each --option value comes after its flag, so the flags win by kind rather than by place:
    // --lossy beats lossless=true, and --quality 30.5 beats quality=90.
    const auto options = optionsOf({"--lossy", "--option", "lossless=true", "--quality", "30.5",
                                    "--option", "quality=90", "--method", "2", "--alpha-quality",
                                    "10", "--no-alpha-compression"});
    EXPECT_FALSE(options.getBool("lossless"));
    EXPECT_EQ(options.getFloat("quality"), 30.5);
    EXPECT_EQ(options.getInt("method"), 2);
    EXPECT_EQ(options.getInt("alpha_quality"), 10);
    EXPECT_FALSE(options.getBool("alpha_compression"));
}

// Each case adds one key to the three defaults, hence four keys. The last case gives
// webp.threads=0 first and then --threads, and the flag wins, as dedicated flags do over --option.
TEST(WriterOptions, TheNamespacedKeysAreFlagsOrBooleanOptions) {
    const struct {
        std::vector<std::string> args;
        const char* key;
        bool value;
    } cases[] = {
        {{"--exact"}, "webp.exact", true},
        {{"--option", "webp.exact=0"}, "webp.exact", false},
        {{"--threads"}, "webp.threads", true},
        {{"--option", "webp.threads=true"}, "webp.threads", true},
        {{"--option", "webp.threads=false"}, "webp.threads", false},
        {{"--option", "webp.threads=0", "--threads"}, "webp.threads", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto options = optionsOf(c.args);
        // The key, over cwebp's defaults.
        EXPECT_EQ(options.keys().size(), 4u);
        EXPECT_EQ(options.getBool(c.key), c.value);
    }
}

TEST(WriterOptions, NothingGivenIsCwebpsDefaults) {
    // Lossy, quality 75, method 4, as cwebp; no other key.
    const auto options = optionsOf({});
    EXPECT_EQ(options.keys(), (std::vector<std::string>{"lossless", "method", "quality"}));
    EXPECT_FALSE(options.getBool("lossless"));
    EXPECT_EQ(options.getInt("method"), 4);
    EXPECT_EQ(options.getFloat("quality"), 75.0);
}

// Every key a writer option may name, as the refusal of an unknown one lists them.
const char* const kKnown =
    "alpha_compression, alpha_quality, lossless, method, quality, webp.alpha_filtering, "
    "webp.autofilter, webp.copy_bitstream, webp.emulate_jpeg_size, webp.exact, "
    "webp.filter_sharpness, webp.filter_strength, webp.ignore_alpha, webp.image_hint, "
    "webp.lossless_preset, webp.low_memory, webp.near_lossless, webp.partition_limit, "
    "webp.pass, webp.preprocessing, webp.preset, webp.qmax, webp.qmin, webp.segments, "
    "webp.sharp_yuv, webp.sns_strength, webp.strong_filter, webp.target_psnr, "
    "webp.target_size, webp.threads)";

// Each case must throw a UsageError with exactly this text: a case that returns adds a failure,
// and any other exception escapes and fails the test. The text quotes the value as given, so an
// empty one shows as ''. kKnown closes the parenthesis the message opens.
TEST(WriterOptions, RefusesUnknownKeysAndValuesOfTheWrongKind) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--option", "qualty=90"},
         std::string("unknown writer option 'qualty' (known: ") + kKnown},
        {{"--option", "webp.thread=1"},
         std::string("unknown writer option 'webp.thread' (known: ") + kKnown},
        {{"--option", "webp.threads=4"}, "--option webp.threads needs true or false, not '4'"},
        {{"--option", "lossless"}, "--option needs KEY=VALUE, not 'lossless'"},
        {{"--option", "=1"}, "--option needs KEY=VALUE, not '=1'"},
        {{"--option", "lossless=maybe"}, "--option lossless needs true or false, not 'maybe'"},
        {{"--option", "method=4.5"}, "--option method needs an integer, not '4.5'"},
        {{"--option", "quality=high"}, "--option quality needs a number, not 'high'"},
        {{"--quality", "x"}, "--quality needs a number, not 'x'"},
        {{"--method", "1.0"}, "--method needs an integer, not '1.0'"},
        {{"--alpha-quality", ""}, "--alpha-quality needs an integer, not ''"},
    };
    for (const auto& c : cases) {
        try {
            optionsOf(c.args);
            ADD_FAILURE() << "accepted: " << c.args.back();
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// cwebp's order of things: a preset resets the encoder options before it but the quality; -z
// is applied last and only without -q and -m; a target size or PSNR takes six passes unless
// told; -qrange keeps within 0 to 100; -near_lossless makes the coding lossless.
TEST(WriterOptions, FollowCwebpsOrderOfThings) {
    // -m 6, -sns 10 and -lossless, given before -preset, are reset: the method goes back to 4, the
    // coding to lossy, and no sns key is left. -q 30, the earlier -noalpha and the later -f 5 all
    // survive.
    const auto reset = optionsOfEncode({"-q", "30", "-m", "6", "-sns", "10", "-noalpha",
                                        "-lossless", "-preset", "photo", "-f", "5"});
    EXPECT_EQ(reset.getString("webp.preset"), "photo");
    EXPECT_EQ(reset.getFloat("quality"), 30.0);
    EXPECT_EQ(reset.getInt("method"), 4);
    EXPECT_FALSE(reset.getBool("lossless"));
    EXPECT_FALSE(reset.has("webp.sns_strength"));
    EXPECT_TRUE(reset.getBool("webp.ignore_alpha"));
    EXPECT_EQ(reset.getInt("webp.filter_strength"), 5);

    // -z sets the lossless preset even after -preset, but gives no key when -q or -m is also
    // given, before or after it.
    EXPECT_EQ(optionsOfEncode({"-z", "7"}).getInt("webp.lossless_preset"), 7);
    EXPECT_EQ(optionsOfEncode({"-preset", "text", "-z", "7"}).getInt("webp.lossless_preset"), 7);
    EXPECT_FALSE(optionsOfEncode({"-z", "7", "-q", "50"}).has("webp.lossless_preset"));
    EXPECT_FALSE(optionsOfEncode({"-m", "1", "-z", "7"}).has("webp.lossless_preset"));

    // A positive -size or -psnr raises -pass 1 to 6 and keeps -pass 2; -size 0 asks for nothing,
    // so there is no pass key.
    EXPECT_EQ(optionsOfEncode({"-size", "1000"}).getInt("webp.pass"), 6);
    EXPECT_EQ(optionsOfEncode({"-psnr", "40", "-pass", "1"}).getInt("webp.pass"), 6);
    EXPECT_EQ(optionsOfEncode({"-psnr", "40", "-pass", "2"}).getInt("webp.pass"), 2);
    EXPECT_FALSE(optionsOfEncode({"-size", "0"}).has("webp.pass"));

    // -qrange takes the next two words whatever they start with, so "-5" is a value, not an
    // option. It is clamped to 0, and 200 is clamped to 100.
    const auto range = optionsOfEncode({"-qrange", "-5", "200"});
    EXPECT_EQ(range.getInt("webp.qmin"), 0);
    EXPECT_EQ(range.getInt("webp.qmax"), 100);

    // -near_lossless turns lossless on even after --lossy.
    const auto nearLossless = optionsOfEncode({"--lossy", "-near_lossless", "40"});
    EXPECT_TRUE(nearLossless.getBool("lossless"));
    EXPECT_EQ(nearLossless.getInt("webp.near_lossless"), 40);
}

TEST(WriterOptions, AskForCodingWithAnyEncoderOptionOrKey) {
    std::vector<FlagSpec> flags = encoderFlags();
    flags.insert(flags.end(), {{"--option", true}, {"--strip", false}, {"--quiet", false}});
    // Positionals, --strip and --quiet alone do not ask for coding; any encoder flag or --option
    // key does, -mt and -noalpha included.
    EXPECT_FALSE(asksForCoding(parseArguments({"a.webp", "b.webp", "--strip", "--quiet"}, flags)));
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-q", "75"}, {"-mt"}, {"-noalpha"}, {"--lossy"}, {"--option", "webp.exact=0"}}) {
        EXPECT_TRUE(asksForCoding(parseArguments(args, flags))) << args.front();
    }
}

}  // namespace
