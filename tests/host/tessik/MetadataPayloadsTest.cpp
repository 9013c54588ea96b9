/*
 * Tests how optional ICC, EXIF and XMP payloads turn into a metadata tree and back. toTree makes a
 * child named ICCP or XMP for each set payload, in that order, and of reads children by name. A
 * node with no value or a non-string value gives nothing, and an empty string still counts as a
 * block.
 */
#include "tessik/MetadataPayloads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(MetadataPayloads, ATreeGivesBackTheBytesItWasMadeOfNulBytesIncluded) {
    tessik::MetadataPayloads payloads;
    // The s suffix keeps the embedded NUL; a plain literal would end the string at it.
    payloads.icc = "icc\0profile"s;
    payloads.xmp = "<x:xmpmeta/>"s;
    const auto tree = payloads.toTree();
    // exif is unset, so only two children are made.
    ASSERT_EQ(tree->childCount(), 2u);
    EXPECT_EQ(tree->child(0)->name(), "ICCP");
    EXPECT_EQ(tree->child(1)->name(), "XMP");
    const auto back = tessik::MetadataPayloads::of(tree.get());
    EXPECT_EQ(back.icc, payloads.icc);
    EXPECT_FALSE(back.exif);
    EXPECT_EQ(back.xmp, payloads.xmp);
}

// A reader that only says which blocks a file has gives nodes without values: they carry
// no bytes, and an empty block is still a block.
TEST(MetadataPayloads, NodesWithoutBytesGiveNothingAndEmptyBytesAreABlock) {
    auto root = tessik::MetadataNodeFactory::create("root", nullptr);
    root->addChild(tessik::MetadataNodeFactory::create("ICCP", nullptr));
    root->addChild(
        tessik::MetadataNodeFactory::create("EXIF", tessik::VariantDataValue::create(""s)));
    // An integer value is not bytes, so XMP stays unset; the OTHER node is ignored.
    root->addChild(tessik::MetadataNodeFactory::create("XMP", tessik::VariantDataValue::create(3)));
    root->addChild(
        tessik::MetadataNodeFactory::create("OTHER", tessik::VariantDataValue::create("x"s)));
    const auto payloads = tessik::MetadataPayloads::of(root.get());
    EXPECT_FALSE(payloads.icc);
    ASSERT_TRUE(payloads.exif);
    EXPECT_EQ(*payloads.exif, "");
    EXPECT_FALSE(payloads.xmp);
    // A null root gives empty payloads.
    EXPECT_TRUE(tessik::MetadataPayloads::of(nullptr).empty());
}

}  // namespace
