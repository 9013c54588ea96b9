/*
 * Tests the parsers that turn an option's text into a value: parseInteger, parseNumber, parseBool
 * and parseRegion. Each takes the text and, except parseRegion, which names --region itself, the
 * option's name for its message; it returns the value, or throws UsageError reading "<option>
 * needs ..., not '<text>'". Accepted texts are paired with their values, and refused texts are
 * checked through expectRefused.
 */
#include "ArgumentValues.h"

#include <gtest/gtest.h>

#include <functional>

#include "UsageError.h"

using namespace velmar::cli;

namespace {

// Expects `parse` to refuse with exactly `message`.
void expectRefused(const std::function<void()>& parse, const std::string& message) {
    // parse must throw; a normal return is recorded as a failure with the message that was
    // expected, and the caught message must match in full.
    try {
        parse();
        ADD_FAILURE() << "accepted; expected: " << message;
    } catch (const UsageError& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// The whole text must be a decimal int64_t with at most one sign: no spaces, hex or exponent;
// 9223372036854775807 is INT64_MAX and one more is refused.
TEST(ArgumentValues, IntegersAreWholeDecimalTexts) {
    const std::pair<const char*, std::int64_t> good[] = {
        {"0", 0}, {"6", 6}, {"-3", -3}, {"+4", 4}, {"9223372036854775807", INT64_MAX}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(parseInteger(text, "--method"), value) << text;
    for (const char* text :
         {"", "4.5", "4 ", " 4", "0x10", "1e3", "four", "+-1", "++1", "9223372036854775808"}) {
        expectRefused([&] { parseInteger(text, "--method"); },
                      std::string("--method needs an integer, not '") + text + "'");
    }
}

// A decimal with optional fraction and exponent, such as ".5" or "2e1"; "nan", "inf" and "1e999",
// which overflows a double, are refused as not finite.
TEST(ArgumentValues, NumbersAreFiniteDecimalTexts) {
    const std::pair<const char*, double> good[] = {{"75", 75}, {"75.5", 75.5}, {"-1.5", -1.5},
                                                   {"+2", 2},  {"2e1", 20},    {".5", 0.5}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(parseNumber(text, "--quality"), value) << text;
    for (const char* text : {"", "nan", "inf", "1e999", "75%", "0x10", " 1", "1,5"}) {
        expectRefused([&] { parseNumber(text, "--quality"); },
                      std::string("--quality needs a number, not '") + text + "'");
    }
}

// Words are matched without regard to case ("TRUE", "False"), and "1" and "0" count; a single "t"
// is refused.
TEST(ArgumentValues, BooleansTakeTheUsualWords) {
    for (const char* text : {"true", "TRUE", "yes", "on", "1"})
        EXPECT_TRUE(parseBool(text, "x")) << text;
    for (const char* text : {"false", "False", "no", "off", "0"})
        EXPECT_FALSE(parseBool(text, "x")) << text;
    for (const char* text : {"", "2", "t", "nope"}) {
        expectRefused([&] { parseBool(text, "--option lossless"); },
                      std::string("--option lossless needs true or false, not '") + text + "'");
    }
}

// X,Y,W,H are four unsigned 64-bit counts, W and H at least 1, so "3,3,5,0" is refused while W may
// reach UINT64_MAX; a sign, an empty field, a fifth or trailing field, or a space is refused.
TEST(ArgumentValues, RegionsAreFourCountsWithAnArea) {
    const tessik::RegionX region = parseRegion("3,2,5,4");
    EXPECT_EQ(region.origin()[0], 3u);
    EXPECT_EQ(region.origin()[1], 2u);
    EXPECT_EQ(region.size()[0], 5u);
    EXPECT_EQ(region.size()[1], 4u);
    EXPECT_EQ(parseRegion("0,0,18446744073709551615,1").size()[0], UINT64_MAX);
    for (const char* text :
         {"", "1,2,3", "1,2,3,4,5", "1,2,3,4,", "-1,0,1,1", "+1,0,1,1", "1,,3,4", "a,b,c,d",
          "3,3,0,0", "3,3,5,0", "0,0,18446744073709551616,1", " 1,2,3,4"}) {
        expectRefused(
            [&] { parseRegion(text); },
            std::string("--region needs X,Y,W,H: four non-negative integers, W and H at least 1, "
                        "not '") +
                text + "'");
    }
}

}  // namespace
