/*
 * Checks the S3Xml helpers on S3-style documents. elementTexts and elementText return the
 * entity-decoded text of elements with a given name. rootElement names the first element after any
 * declaration or comment, and escapeXml output decodes back to its input.
 */
#include "S3Xml.h"

#include <gtest/gtest.h>

using namespace velmar::s3;

namespace {

// The document holds named, hex and decimal character references, an empty <Key/>, and a KeyMarker
// that must not be taken for a Key.
const char* const kListing =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>b</Name><KeyCount>3</KeyCount>
<Contents><Key>a%20b</Key><ETag>&quot;e1&quot;</ETag></Contents>
<Contents><Key>x&amp;y&#x20;&#233;</Key></Contents><Contents><Key/></Contents>
<KeyMarker>not a key</KeyMarker><IsTruncated>true</IsTruncated></ListBucketResult>)";

TEST(S3Xml, FindsEveryElementOfANameWithItsTextDecoded) {
    // &#x20; decodes to a space and &#233; to the UTF-8 bytes C3 A9; the empty element gives "".
    EXPECT_EQ(elementTexts(kListing, "Key"),
              (std::vector<std::string>{"a%20b", "x&y \xc3\xa9", ""}));
    EXPECT_EQ(elementText(kListing, "ETag"), "\"e1\"");
    EXPECT_EQ(elementText(kListing, "IsTruncated"), "true");
    // A name that appears nowhere gives nullopt rather than "".
    EXPECT_EQ(elementText(kListing, "NextContinuationToken"), std::nullopt);
}

TEST(S3Xml, NamesTheRootElementAfterTheDeclaration) {
    EXPECT_EQ(rootElement(kListing), "ListBucketResult");
    EXPECT_EQ(rootElement("<Error><Code>X</Code></Error>"), "Error");
    EXPECT_EQ(rootElement("\n<!-- c --><CompleteMultipartUploadResult/>"),
              "CompleteMultipartUploadResult");
    // Text with no element gives "".
    EXPECT_EQ(rootElement("not xml"), "");
}

TEST(S3Xml, EscapedTextDecodesToItself) {
    const std::string text = "<\"a\" & 'b'>";
    const std::string xml = "<ETag>" + escapeXml(text) + "</ETag>";
    // Searching from index 6, just past "<ETag>", the first '<' or '>' must be the one that opens
    // the closing tag, so the escaped text contains neither.
    EXPECT_EQ(xml.find_first_of("<>", 6), xml.find("</ETag>"));
    EXPECT_EQ(elementText(xml, "ETag"), text);
}

}  // namespace
