/*
 * Tests listingPatternSelects, a matcher in which an asterisk takes any run of characters within
 * one path element, any text left after the pattern's end is accepted, and every other character
 * is literal. One table of cases drives both the matcher and the regular expression that
 * listingExpression builds from a pattern, so the two must agree on every row. Further tests pin
 * the expression's text, show that its "(.*)" remainder misses line breaks where the matcher takes
 * them, and bound the matcher's time and stack on long or asterisk-heavy patterns.
 */
#include "ListingPattern.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <functional>
#include <regex>
#include <string>

#include "ListingExpression.h"

using velmar::protocols::listingPatternSelects;
using velmar::test::listingExpression;
using velmar::test::listingExpressionText;

namespace {

// One row: the pattern, the path, whether the pattern must select the path, and the reason printed
// when the check fails.
struct Case {
    const char* pattern;
    const char* path;
    bool selected;
    const char* why;
};

// Each row is checked twice, against the matcher and against listingExpression with its default
// argument, so a row added here must hold for both.
const Case kCases[] = {
    {"/d/*.png", "/d/a.png", true, "an asterisk takes the name's stem"},
    {"/d/*.png", "/d/.png", true, "an asterisk may take nothing"},
    {"/d/*.png", "/d/a.png.bak", true, "whatever follows a match is accepted"},
    {"/d/*.png", "/d/apng", false, "the dot is literal"},
    {"/d/*.png", "/d/A.PNG", false, "case counts"},
    {"/d/*.png", "/d/s/a.png", false, "an asterisk stays within one element"},
    {"/d/*", "/d/s/a.png", true, "the remainder may cross elements"},
    {"/d/*/a", "/d/s/a", true, "an asterisk fills one whole element"},
    {"/d/*/a", "/d/s/t/a", false, "but only one"},
    {"/d/a***b", "/d/axyzb", true, "a run of asterisks is one"},
    {"/d/*a*a*b", "/d/xaayab", true, "several asterisks in one element"},
    {"/d/*a*a*b", "/d/xaa/ab", false, "several asterisks cannot cross a slash together"},
    {"/d/*x", "/d/abcx/x", true, "the earliest match wins, the rest is remainder"},
    {"/d/a", "/d/a", true, "a literal pattern selects itself"},
    {"/d/a", "/d/", false, "a path shorter than the pattern"},
    {"/d/a", "/e/a", false, "the folder is part of the match"},
    {"", "/d/a", true, "the empty pattern selects everything"},
    {"*", "", true, "an asterisk matches the empty path"},
    {"/d/(x)[1]{2}+^$|?.png", "/d/(x)[1]{2}+^$|?.png", true, "expression characters are literal"},
    {"/d/a?png", "/d/a.png", false, "the question mark is literal"},
    {"/d/a.png", "/d/aXpng", false, "the dot is not a wildcard"},
    {"/d/a\\1", "/d/a\\1", true, "a backslash is literal"},
    {"/d/a\\1", "/d/a1", false, "a backslash escapes nothing"},
    {"/d/\\d+", "/d/\\d+", true, "no character class either"},
    // Found by the fuzzer when patterns were compiled: a back-reference or a brace with a
    // long number overflowed the expression compiler.
    {"/d/\\3333333333333333333333", "/d/\\3333333333333333333333", true, "a long back-reference"},
    {"/d/\\{3333333333333333333333}", "/d/\\{3333333333333333333333}", true, "a long brace"},
    {"/d/na\xC3\xAF*", "/d/na\xC3\xAFve.png", true, "bytes beyond ASCII are plain bytes"},
    {"/d/a*", "/d/a\nb", true, "an asterisk takes a line break"},
};

TEST(ListingPattern, SelectsAsTheTableSays) {
    // The row's reason is streamed into the failure, so a failing row names itself without a row
    // index.
    for (const auto& c : kCases)
        EXPECT_EQ(listingPatternSelects(c.pattern, c.path), c.selected) << c.why;
}

// The matcher selects what the regular expression made from the pattern selects.
TEST(ListingPattern, SelectsWhatTheExpressionOfThePatternSelects) {
    // regex_match needs the whole path to match, so rows whose path runs past the pattern pass
    // only through the expression's trailing remainder group, as in "/d/a.png.bak" against
    // "/d/[^/]*\.png(.*)".
    for (const auto& c : kCases) {
        EXPECT_EQ(std::regex_match(std::string(c.path), listingExpression(c.pattern)), c.selected)
            << c.why;
    }
}

// The expression of "(.*)" stops at line breaks, so it left out names that hold one after
// the pattern's end: the matcher takes them, like every other remainder.
TEST(ListingPattern, TakesLineBreaksInTheRemainderWhereTheDotExpressionDidNot) {
    // Each path has a line feed or carriage return after "/d/a"; in std::regex's default grammar
    // the dot matches neither, so "(.*)" cannot take the remainder.
    for (const char* path : {"/d/a\nb", "/d/a\rb", "/d/a.png\n"}) {
        EXPECT_TRUE(listingPatternSelects("/d/a", path));
        EXPECT_FALSE(std::regex_match(std::string(path), listingExpression("/d/a", true)));
    }
}

TEST(ListingPattern, ItsExpressionEscapesExpressionCharactersAndMakesAsterisksWildcards) {
    // An asterisk becomes "[^/]*", which keeps it within one element, the dot is escaped, and
    // "(.*)" takes the remainder.
    EXPECT_EQ(listingExpressionText("/d/*.png", true), "/d/[^/]*\\.png(.*)");
    // A run of asterisks yields a single "[^/]*", not three.
    EXPECT_EQ(listingExpressionText("/d/a***b", true), "/d/a[^/]*b(.*)");
    // Every character special to std::regex gets a backslash, so none of them can group, repeat or
    // anchor.
    EXPECT_EQ(listingExpressionText("/d/(x)[1]{2}+^$|?", true),
              "/d/\\(x\\)\\[1\\]\\{2\\}\\+\\^\\$\\|\\?(.*)");
    // The backslash is doubled, so "\1" stays two literal characters rather than a back-reference.
    EXPECT_EQ(listingExpressionText("/d/a\\1", true), "/d/a\\\\1(.*)");
}

// The pattern is twenty "*a" pairs and the name 254 'a's then 'c'; with a trailing "b" nothing can
// match, so only a matcher that does not retry every placement of the asterisks finishes 50 rounds
// in time.
TEST(ListingPattern, ManyAsteriskAgainstLongNamesStayFast) {
    // Backtracking over every asterisk needs exponential time here; the timeout guards it.
    std::string pattern = "/d/";
    for (int i = 0; i < 20; ++i)
        pattern += "*a";
    const std::string name = "/d/" + std::string(254, 'a') + "c";
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(listingPatternSelects(pattern + "b", name));
        // Without "b" the pattern ends in "a", so the first twenty 'a's match and "a…ac" becomes
        // the remainder.
        EXPECT_TRUE(listingPatternSelects(pattern, name));
    }
    // Four thousand asterisks act as one; the 'c' after them meets the name's last character, a
    // 'b' meets nothing.
    const std::string stars(4000, '*');
    EXPECT_TRUE(listingPatternSelects("/d/" + stars + "c", name));
    EXPECT_FALSE(listingPatternSelects("/d/" + stars + "b", name));
}

// Runs `work` on a thread whose stack is `bytes` long: recursion per pattern character
// would overflow it.
void onSmallStack(std::size_t bytes, std::function<void()> work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create takes; it
    // calls the std::function passed through the void pointer.
    auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    // Joining before returning keeps `work`, whose address the thread holds, alive for the whole
    // run.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(ListingPattern, PatternsOfAnyLengthNeedLittleStack) {
    // A 64 KiB stack leaves about one byte per pattern character at a million characters, so any
    // recursion per character would overflow it.
    onSmallStack(64 * 1024, [] {
        for (const std::size_t length : {100'000u, 1'000'000u}) {
            const std::string letters(length, 'a');
            // A pattern longer than the path cannot select it.
            EXPECT_FALSE(listingPatternSelects("/d/" + letters, "/d/a"));
            // The pattern equals the path up to the final "b", which is taken as the remainder.
            EXPECT_TRUE(listingPatternSelects("/d/" + letters, "/d/" + letters + "b"));
            // A million asterisks act as one, taking "a".
            EXPECT_TRUE(listingPatternSelects("/d/" + std::string(length, '*'), "/d/a"));
        }
    });
}

}  // namespace
