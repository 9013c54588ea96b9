/*
 * Checks that the WebP plugin library reports one identity from both its extractor and its writer
 * objects: API version 2, the name "Tarsine", version 2.2.0, the single format "WEBP" and the
 * extension "webp". It also checks that the loader finds the extractor by that format and by that
 * extension. Format names other than upper-case "WEBP" are refused before any file is touched. The
 * shared library must export exactly its three data symbols and nothing else.
 */
#include <fmt/format.h>
#include <cstdio>
#include <memory>

#include "ExpectThrow.h"
#include "ProcessHelpers.h"
#include "WebPTestSupport.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;

namespace {

// The extractor is always included; the writer is added only when the library provides one, so the
// identity checks cover whichever objects exist.
std::vector<const velmar::FormatPlugin*> pluginObjects(const WebPPlugin& webp) {
    std::vector<const velmar::FormatPlugin*> plugins = {webp.library->extractor.get()};
    if (webp.library->writer)
        plugins.push_back(webp.library->writer.get());
    return plugins;
}

TEST(WebPPlugin, AnswersItsIdentity) {
    WebPPlugin webp;
    ASSERT_NE(webp.library->extractor, nullptr);
    for (const auto* plugin : pluginObjects(webp)) {
        EXPECT_EQ(plugin->apiVersion(), 2);
        EXPECT_EQ(plugin->name(), "Tarsine");
        EXPECT_EQ(plugin->version(), velmar::PluginVersion("2.2.0"));
        EXPECT_EQ(plugin->formats(), (std::unordered_set<std::string>{"WEBP"}));
        EXPECT_EQ(plugin->extensions(),
                  (std::unordered_map<std::string, std::string>{{"webp", "WEBP"}}));
        // The same address on two calls means name() hands back a reference to a stored string,
        // not a fresh temporary.
        EXPECT_EQ(&plugin->name(), &plugin->name());
    }
    EXPECT_EQ(webp.loader.findExtractor("WEBP"), webp.library->extractor);
    EXPECT_EQ(webp.loader.findExtractorByExtension("webp"), webp.library->extractor);
}

TEST(WebPPlugin, RefusesFormatNamesOtherThanWebpInUpperCaseBeforeOpening) {
    WebPPlugin webp;
    const velmar::OptionMap none;
    // Lower-case and mixed-case spellings fail like "PNG", so the format match is case-sensitive.
    // The nonexistent path proves the refusal comes before opening, since otherwise the error
    // would be about the file.
    for (const char* format : {"webp", "WebP", "PNG"}) {
        EXPECT_THROW_EXACT(webp.extractor().createExtractor("/nonexistent/file.webp", format, none),
                           velmar::UnsupportedFormat,
                           fmt::format("Format {} not supported by the plugin Tarsine", format));
    }
}

TEST(WebPPlugin, ExportsItsPluginObjectsAsData) {
    EXPECT_TRUE(exportsDataSymbol(pluginPath("velmar-WebP"), "velmar_extractor_plugin"));
    EXPECT_TRUE(exportsDataSymbol(pluginPath("velmar-WebP"), "velmar_writer_plugin"));
}

// Nothing of spdlog, fmt or the standard library: no template code interposed on the
// host's, no unique symbol that pins the library. Besides its plugin objects, the libwebp
// libraries it runs with (velmar/LibraryVersions.h).
TEST(WebPPlugin, ExportsNothingButItsPluginObjects) {
    // The comparison is against the exact list, so any further defined dynamic symbol, of any
    // kind, fails the test.
    EXPECT_EQ(definedDynamicSymbols(pluginPath("velmar-WebP")),
              (std::vector<DynamicSymbol>{{'D', "velmar_extractor_plugin"},
                                          {'D', "velmar_library_versions"},
                                          {'D', "velmar_writer_plugin"}}));
}

TEST(WebPPlugin, EachPluginObjectAnswersFromItsOwnCopyOfTheIdentity) {
    WebPPlugin webp;
    const velmar::FormatPlugin& extractor = *webp.library->extractor;
    const velmar::FormatPlugin& writer = *webp.library->writer;
    EXPECT_EQ(extractor.formats(), writer.formats());
    // The values are equal but the addresses differ, so each object keeps its own copy instead of
    // pointing into one shared identity.
    EXPECT_NE(&extractor.formats(), &writer.formats());
    EXPECT_EQ(extractor.extensions(), writer.extensions());
    EXPECT_NE(&extractor.extensions(), &writer.extensions());
    EXPECT_NE(&extractor.name(), &writer.name());
    EXPECT_NE(&extractor.version(), &writer.version());
}

}  // namespace
