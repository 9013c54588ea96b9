/*
 * Checks how velmar::openImage and findImageExtractor pick a plugin for a location. A file's first
 * bytes come first, then its extension, and a URI goes through a protocol plugin. It also checks
 * the error each refusal gives. Each test loads its own set of built plugins into a Plugins
 * holder. Before each test the fixture writes the same 7 by 5 WebP file under a .webp and a .bin
 * name, plus a five-byte text file.
 */
#include "velmar/ImageOpening.h"

#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"

using namespace velmar::test;

namespace {

std::string grey() {
    // Path of the grey test plugin library, taken from a build definition.
    return VELMAR_TEST_GREY_PLUGIN;
}

// The built plugins, loaded as the host loads them.
struct Plugins {
    // Loads each named library into the one loader in order. An empty list leaves a loader with no
    // plugins.
    explicit Plugins(const std::vector<std::string>& names) {
        for (const auto& name : names)
            loader.load(name);
    }
    velmar::PluginLoader loader;
};

class ImageOpening : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(dir.file("a.webp"), makeWebP(7, 5));
        writeBytes(dir.file("a.bin"), makeWebP(7, 5));
        writeBytes(dir.file("text.bin"), {'h', 'e', 'l', 'l', 'o'});
    }
    TempDir dir;
};

TEST_F(ImageOpening, OpensPathsAndFileUrisThroughTheirPlugins) {
    const Plugins plugins({pluginPath("velmar-WebP"), pluginPath("velmar-filesystem")});
    // The same file, given as a path and as a file URI, must open to the same 7 by 5 shape.
    for (const std::string& text : {dir.file("a.webp"), "file://" + dir.file("a.webp")}) {
        SCOPED_TRACE(text);
        const auto image = velmar::openImage(plugins.loader, velmar::ImageLocation(text));
        EXPECT_EQ(image->shape()[0], 7u);
        EXPECT_EQ(image->shape()[1], 5u);
        // A path is opened by the plugin itself (origin "file"), a URI through the protocol
        // plugin's byte source (origin "stream").
        EXPECT_EQ(image->viewOrigin()->kind(), text[0] == '/' ? 2 : 0);
    }
}

TEST_F(ImageOpening, TheOnlyFormatPluginReadsFilesNoPluginClaims) {
    const Plugins plugins({pluginPath("velmar-WebP")});
    const velmar::ImageLocation location(dir.file("a.bin"));
    // imageFormatOf takes the chosen extractor and the location, and it names WEBP for a .bin file
    // whose bytes are WebP.
    EXPECT_EQ(velmar::findImageExtractor(plugins.loader, location)->name(), "Tarsine");
    EXPECT_EQ(
        velmar::imageFormatOf(*velmar::findImageExtractor(plugins.loader, location), location),
        "WEBP");
    EXPECT_EQ(velmar::openImage(plugins.loader, location)->shape()[0], 7u);
}

TEST_F(ImageOpening, PassesTheOptionsToTheExtractor) {
    const Plugins plugins({pluginPath("velmar-WebP")});
    // Opening the cut file succeeds. Only reading the full region throws, and that shows
    // webp.require_complete reached the extractor.
    writeBytes(dir.file("cut.webp"), truncated(makeWebP(40, 60), 200));
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    const auto image =
        velmar::openImage(plugins.loader, velmar::ImageLocation(dir.file("cut.webp")), options);
    // byteCount() sizes the buffer for the whole image.
    std::vector<std::uint8_t> pixels(image->byteCount());
    EXPECT_THROW(
        image->readRegion(tessik::RegionX::createFullRegion(image->shape()), pixels.data()),
        tessik::Error);
}

TEST_F(ImageOpening, SaysWhyNoPluginCanOpenALocation) {
    // Three loaders hold no plugin, the WebP and grey plugins, or WebP alone. The cases below
    // refer to them by reference, so the loaders must outlive the loop.
    const Plugins none({});
    const Plugins two({pluginPath("velmar-WebP"), grey()});
    const Plugins webpOnly({pluginPath("velmar-WebP")});
    const struct {
        const velmar::PluginLoader& loader;
        std::string text;
        std::string message;
    } cases[] = {
        {none.loader, dir.file("a.webp"), "No format plugin is loaded"},
        {two.loader, dir.file("text.bin"), "No format plugin reads .bin files"},
        {two.loader, dir.file("noext"), "No format plugin reads files without an extension"},
        {webpOnly.loader, "http://127.0.0.1:9/a.webp", "No protocol plugin for http URIs"},
        {webpOnly.loader, "file://" + dir.file("a.webp"), "No protocol plugin for file URIs"},
    };
    // Each message names what was missing: any plugin at all, one for the extension, or a protocol
    // plugin for the URI's scheme. The file "noext" is never written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THROW_EXACT(velmar::openImage(c.loader, velmar::ImageLocation(c.text)),
                           tessik::Error, c.message);
    }
}

TEST_F(ImageOpening, PicksThePluginThatClaimsTheExtensionAmongSeveral) {
    // The grey plugin is loaded first, yet x.webp still goes to the WebP plugin and the upper-case
    // x.TGRY goes to the grey one. Neither file exists.
    const Plugins two({grey(), pluginPath("velmar-WebP")});
    EXPECT_EQ(velmar::findImageExtractor(two.loader, velmar::ImageLocation("x.webp"))->name(),
              "Tarsine");
    EXPECT_EQ(velmar::findImageExtractor(two.loader, velmar::ImageLocation("x.TGRY"))->name(),
              "GreyTest");
}

// What a file is comes first from its bytes, then from its name: a WebP file under a name
// another plugin claims, or without any, opens as WebP; a file whose bytes announce a format
// no plugin reads says which.
TEST_F(ImageOpening, ChoosesTheExtractorByTheFirstBytesBeforeTheExtension) {
    const Plugins two({grey(), pluginPath("velmar-WebP"), pluginPath("velmar-filesystem")});
    writeBytes(dir.file("webp.TGRY"), makeWebP(7, 5));
    writeBytes(dir.file("webp-without-extension"), makeWebP(7, 5));
    // These ten bytes begin with a GIF signature under a .webp name, so the bytes decide and the
    // error names GIF.
    writeBytes(dir.file("anim.webp"), {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    for (const std::string& text : {dir.file("webp.TGRY"), dir.file("webp-without-extension"),
                                    "file://" + dir.file("webp.TGRY")}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(velmar::openImage(two.loader, velmar::ImageLocation(text))->shape()[0], 7u);
    }
    EXPECT_THROW_EXACT(velmar::openImage(two.loader, velmar::ImageLocation(dir.file("anim.webp"))),
                       tessik::Error, "No format plugin reads GIF files");
    // A source opened apart, named only for its extension.
    const auto source = velmar::openSource(two.loader, velmar::ImageLocation(dir.file("a.bin")));
    // a.bin holds the 7 by 5 WebP bytes, and the height checked here is that file's even though
    // the location passed is x.TGRY.
    EXPECT_EQ(velmar::openImage(two.loader, source, velmar::ImageLocation("x.TGRY"))->shape()[1],
              5u);
}

TEST_F(ImageOpening, PluginErrorsPassThroughUnchanged) {
    const Plugins plugins({pluginPath("velmar-WebP")});
    writeBytes(dir.file("text.webp"), {'h', 'i'});
    // The two-byte file makes the WebP plugin throw, and its message reaches the caller exactly as
    // written.
    EXPECT_THROW_EXACT(
        velmar::openImage(plugins.loader, velmar::ImageLocation(dir.file("text.webp"))),
        tessik::Error, "Problem occured during retrieving image informations");
}

}  // namespace
