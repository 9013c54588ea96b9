/*
 * Tests parseArguments against tables of FlagSpec, each giving an option's name, whether it takes
 * a value and an optional alias; a fifth field set to true makes the option take two arguments.
 * The kGood cases list accepted command lines and the positionals, --json presence and --region
 * values each should give. The kBad cases list refused command lines and the exact UsageError text
 * each should give. Results are read back by the option's name through has, value, values,
 * positional, inOrder and options, whatever spelling was typed.
 */
#include "ArgumentParser.h"

#include <gtest/gtest.h>

#include "UsageError.h"

using velmar::cli::FlagSpec;
using velmar::cli::parseArguments;

namespace {

// Two flags that take no value (--json, and --quiet with alias -Q) and two options that take one
// (--region with alias -r, and -o, whose name is itself one letter); every case in kGood and kBad
// is parsed against this one table.
const std::vector<FlagSpec> kFlags = {
    {"--json", false}, {"--region", true, "-r"}, {"-o", true}, {"--quiet", false, "-Q"}};

// One accepted command line; json and regions are what has("--json") and values("--region") must
// report, and why labels the case through SCOPED_TRACE.
struct Good {
    std::vector<std::string> args;
    std::vector<std::string> positional;
    bool json;
    std::vector<std::string> regions;
    const char* why;
};

// Edge cases kept apart here: "--region=" gives an empty string, which is a value and not an
// absent one; "--" makes every later argument positional; an option that takes a value consumes
// the next argument even when it starts with "--".
const Good kGood[] = {
    {{}, {}, false, {}, "nothing"},
    {{"a.webp", "b.ppm"}, {"a.webp", "b.ppm"}, false, {}, "positionals in order"},
    {{"--json", "a.webp"}, {"a.webp"}, true, {}, "a flag before"},
    {{"a.webp", "--json"}, {"a.webp"}, true, {}, "a flag after"},
    {{"--region", "1,2,3,4", "x"}, {"x"}, false, {"1,2,3,4"}, "value from the next argument"},
    {{"--region=1,2,3,4", "x"}, {"x"}, false, {"1,2,3,4"}, "value after ="},
    {{"--region=", "x"}, {"x"}, false, {""}, "an empty value after ="},
    {{"--region", "a", "--region", "b"}, {}, false, {"a", "b"}, "repeated values kept in order"},
    {{"-", "out"}, {"-", "out"}, false, {}, "- is standard input or output"},
    {{"--", "--json", "-o"}, {"--json", "-o"}, false, {}, "-- ends the options"},
    {{"-o", "dir", "a"}, {"a"}, false, {}, "a short option with a value"},
    {{"--region", "--json"}, {}, false, {"--json"}, "a value may look like an option"},
    {{"-r", "1,2,3,4", "x"}, {"x"}, false, {"1,2,3,4"}, "an alias is found under the name"},
    {{"-r=5,6,7,8"}, {}, false, {"5,6,7,8"}, "an alias takes its value after ="},
    {{"-r", "a", "--region", "b"}, {}, false, {"a", "b"}, "alias and name are one option"},
};

// The alias is stored under the option's name, so asking for "-Q" finds nothing.
TEST(ArgumentParser, AnAliasFlagIsFoundUnderItsName) {
    const auto parsed = parseArguments({"-Q", "a"}, kFlags);
    EXPECT_TRUE(parsed.has("--quiet"));
    EXPECT_FALSE(parsed.has("-Q"));
    EXPECT_EQ(parsed.positional(), std::vector<std::string>{"a"});
}

// value must equal the last of values, or nullopt when the option never appeared; for example
// "--region a --region b" gives values {"a", "b"} and value "b".
TEST(ArgumentParser, SplitsPositionalsAndOptions) {
    for (const auto& c : kGood) {
        SCOPED_TRACE(c.why);
        const auto parsed = parseArguments(c.args, kFlags);
        EXPECT_EQ(parsed.positional(), c.positional);
        EXPECT_EQ(parsed.has("--json"), c.json);
        EXPECT_EQ(parsed.values("--region"), c.regions);
        EXPECT_EQ(parsed.value("--region"),
                  c.regions.empty() ? std::nullopt : std::optional(c.regions.back()));
    }
}

// Options that apply to the positionals after them (animate's -d, -q...) need the order.
TEST(ArgumentParser, KeepsOptionsAndPositionalsInTheirOrder) {
    // inOrder mixes positionals, with an empty name, and options; the flag --json has no value and
    // prints "(none)", -r is reported as "--region", and "-o" after "--" is a positional, giving
    // "=-o".
    const auto parsed = parseArguments({"a.png", "-r", "1", "b.png", "--json", "--", "-o"}, kFlags);
    std::vector<std::string> seen;
    for (const auto& item : parsed.inOrder())
        seen.push_back(item.name + "=" + item.value.value_or("(none)"));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"=a.png", "--region=1", "=b.png", "--json=(none)", "=-o"}));
}

// A refused command line and the exact text the UsageError's what() must return.
struct Bad {
    std::vector<std::string> args;
    const char* message;
    const char* why;
};

// Messages name the option as it was typed: an unknown option without its "=value" part, and the
// alias -r as "-r", not "--region".
const Bad kBad[] = {
    {{"--bogus"}, "unknown option --bogus", "not in the table"},
    {{"--bogus=1"}, "unknown option --bogus", "named before ="},
    {{"-x"}, "unknown option -x", "short and unknown"},
    {{"--region"}, "--region needs a value", "nothing after it"},
    {{"a", "-o"}, "-o needs a value", "last argument"},
    {{"--json=yes"}, "--json takes no value", "a flag with a value"},
    {{"--JSON"}, "unknown option --JSON", "names are case-sensitive"},
    {{"-r"}, "-r needs a value", "an alias is named as it was typed"},
    {{"-Q=1"}, "-Q takes no value", "a flag's alias with a value"},
    {{"-R"}, "unknown option -R", "aliases are case-sensitive too"},
};

// Each case must throw UsageError; returning normally records "accepted" as a failure, and an
// exception of another type escapes the catch and fails the test.
TEST(ArgumentParser, RefusesWhatNoCommandTakes) {
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.why);
        try {
            parseArguments(c.args, kFlags);
            ADD_FAILURE() << "accepted";
        } catch (const velmar::cli::UsageError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// The spellings cwebp's users type: a one-letter option with its value straight after it, an
// option of two values, and an alias of more than one letter.
const std::vector<FlagSpec> kCwebpFlags = {{"--quality", true, "-q"},
                                           {"--qrange", true, "-qrange", {}, true},
                                           {"--near-lossless", true, "-near_lossless"},
                                           {"--mt", false, "-mt"},
                                           {"-o", true}};

// Traced: "-q80" is the one-letter alias -q with "80" joined to it; "-qrange 10 90" takes two
// arguments, kept as one value joined by a space, "10 90"; "--qrange=5,6" keeps its text as given;
// "-oout.webp" gives -o the value "out.webp".
TEST(ArgumentParser, TakesCwebpsSpellings) {
    const auto parsed = parseArguments({"-q80", "-qrange", "10", "90", "-near_lossless", "60",
                                        "-mt", "-oout.webp", "--qrange=5,6", "in.png"},
                                       kCwebpFlags);
    EXPECT_EQ(parsed.positional(), std::vector<std::string>{"in.png"});
    EXPECT_EQ(parsed.value("--quality"), "80");
    EXPECT_EQ(parsed.values("--qrange"), (std::vector<std::string>{"10 90", "5,6"}));
    EXPECT_EQ(parsed.value("--near-lossless"), "60");
    EXPECT_TRUE(parsed.has("--mt"));
    EXPECT_EQ(parsed.value("-o"), "out.webp");
    // In the order given, each with the spelling it was given by.
    std::vector<std::string> spellings;
    // options() holds options only, no positionals, each with the spelling it was typed with, so
    // "--qrange" comes last as it was given last.
    for (const auto& option : parsed.options())
        spellings.push_back(option.spelling);
    EXPECT_EQ(spellings, (std::vector<std::string>{"-q", "-qrange", "-near_lossless", "-mt", "-o",
                                                   "--qrange"}));
}

// A value joined without "=" is taken only after a one-letter spelling: "--quality80" and
// "-near_lossless60" are unknown names, and "-qrange 10" runs out before its second value.
TEST(ArgumentParser, RefusesCwebpSpellingsGivenWrong) {
    const Bad bad[] = {
        {{"-qrange", "10"}, "-qrange needs two values", "one value of two"},
        {{"-mtx"}, "unknown option -mtx", "a flag is not a one-letter option with a value"},
        {{"--quality80"}, "unknown option --quality80", "only one-letter options take it so"},
        {{"-near_lossless60"}, "unknown option -near_lossless60", "nor longer aliases"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.why);
        try {
            parseArguments(c.args, kCwebpFlags);
            ADD_FAILURE() << "accepted";
        } catch (const velmar::cli::UsageError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
