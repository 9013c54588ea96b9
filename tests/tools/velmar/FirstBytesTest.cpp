/*
 * Checks the hint the tool adds when a file cannot be read as a picture. An empty file is named as
 * such. Bytes of no known format are quoted from their first eight, escaped. A format's own
 * signature gives no hint. printable is checked on its own: text passes through, while a newline
 * or a byte above 0x7f becomes a lowercase \xNN escape.
 */
#include "input/FirstBytes.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmar::cli;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(FirstBytes, SayWhatAFileIsWhenItIsNoImage) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes, where a plain literal would end at the first
    // one.
    const struct {
        std::string head;
        std::string hint;
    } cases[] = {
        {""s, "an empty file"},
        {"Hello, world\n"s, "not an image: starts with \"Hello, w\""},
        {"\0\0\0\0\0\0\0\0\0\0"s,
         "not an image: starts with \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\""},
        {"\x1b[2J\"\\ab"s, "not an image: starts with \"\\x1b[2J\\\"\\\\ab\""},
        // A format's own bytes: its plugin (or the lack of one) is what the message says.
        {"\x89PNG\r\n\x1a\n"s, ""},
        {"GIF89a\x01\0"s, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(firstBytesHint(bytes(c.head), "any message"), c.hint);
    }
}

TEST(FirstBytes, PrintableKeepsTextAndEscapesTheRest) {
    EXPECT_EQ(printable("VP8L"), "VP8L");
    EXPECT_EQ(printable("\x80\xff\n"), "\\x80\\xff\\x0a");
}

}  // namespace
