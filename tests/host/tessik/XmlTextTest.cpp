#include "tessik/XmlText.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlText, DecodesNamedAndNumericReferences) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#65;&#x42;&#X43;", "AB&#X43;"},  // only a lower-case x marks hex
        {"&#233;&#x20AC;&#x1F600;", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"&amp;amp;", "&amp;"},  // decoded once
        // What is no reference stays as written.
        {"a & b", "a & b"},
        {"&unknown;", "&unknown;"},
        {"&#;&#x;&#12a;&#xZZ;", "&#;&#x;&#12a;&#xZZ;"},
        {"&#0;&#xD800;&#x110000;&#99999999999;", "&#0;&#xD800;&#x110000;&#99999999999;"},
        {"&amp", "&amp"},
        {"", ""},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(tessik::decodeXmlText(text), decoded) << text;
}

}  // namespace
