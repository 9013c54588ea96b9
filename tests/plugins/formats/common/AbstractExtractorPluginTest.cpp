/*
 * Checks AbstractExtractorPlugin, the template a format plugin derives from to build its extractor
 * from a path, a stream or a random-access source. Using the grey test plugin loaded through the
 * loader, it checks lookup, the refusal of unknown formats before any read, the views built from
 * each source kind, and constructor errors. Using the local BarePlugin, it counts the allocations
 * of one createExtractor call. The replaced global operator new counts every allocation of the
 * process in g_allocations.
 */
#include "AbstractExtractorPlugin.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <new>

#include "AbstractExtractor.h"
#include "CountingStream.h"
#include "ExpectThrow.h"
#include "TempDir.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/PluginLoader.h"

// Counts the allocations of this process, the loaded plugins' included.
namespace {
// Atomic, so allocations on any thread are counted. Only the difference around one call is used.
std::atomic<long> g_allocations{0};
}
void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, so a zero-size request asks for one byte. A null result throws
    // bad_alloc, as operator new must.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Both delete forms release memory with free(), to pair with the malloc above.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// A small file in the grey plugin's format, which the tests expect to read as a 3 by 2 view.
std::vector<std::uint8_t> greyFile() {
    return {'T', 'G', 'R', 'Y', 3, 2, 10, 11, 12, 20, 21, 22};
}

// The test plugin library, loaded as the host loads plugins.
struct GreyPlugin {
    // The loader and the library are kept as members for as long as the plugin object is used.
    GreyPlugin() {
        library = loader.load(VELMAR_TEST_GREY_PLUGIN);
        plugin = library->extractor;
    }
    velmar::PluginLoader loader;
    std::shared_ptr<const velmar::PluginLibrary> library;
    std::shared_ptr<velmar::ExtractorPlugin> plugin;
};

TEST(AbstractExtractorPlugin, IsFoundByFormatAndExtensionThroughTheLoader) {
    GreyPlugin grey;
    EXPECT_EQ(grey.loader.findExtractor("TGRY"), grey.plugin);
    EXPECT_EQ(grey.loader.findExtractorByExtension("TGRY"), grey.plugin);
    // Format lookup matches the name exactly, while lookup by extension accepts the upper-case
    // TGRY as given.
    EXPECT_EQ(grey.loader.findExtractor("tgry"), nullptr);
}

TEST(AbstractExtractorPlugin, RefusesAnUnknownFormatBeforeTouchingTheSource) {
    GreyPlugin grey;
    auto stream = std::make_shared<velmar::test::CountingStream>(greyFile());
    const velmar::OptionMap none;
    // Lower case, mixed case, an empty name and another plugin's format are each refused with the
    // same message naming the plugin, for all three source kinds.
    for (const char* format : {"tgry", "Tgry", "", "WEBP"}) {
        const std::string expected =
            std::string("Format ") + format + " not supported by the plugin GreyTest";
        EXPECT_THROW_EXACT(grey.plugin->createExtractor(stream, format, none),
                           velmar::UnsupportedFormat, expected);
        EXPECT_THROW_EXACT(grey.plugin->createExtractor("/nonexistent/a.tgry", format, none),
                           velmar::UnsupportedFormat, expected);
        EXPECT_THROW_EXACT(
            grey.plugin->createExtractor(tessik::RandomAccessFactory::fromMemory({}), format, none),
            velmar::UnsupportedFormat, expected);
    }
    // touches stays 0, so no refusal reads the stream.
    EXPECT_EQ(stream->touches, 0);
}

TEST(AbstractExtractorPlugin, BuildsTheExtractorFromEverySourceKind) {
    GreyPlugin grey;
    velmar::test::TempDir dir;
    velmar::test::writeBytes(dir.file("a.tgry"), greyFile());
    const velmar::OptionMap none;
    // Each view is paired with the origin kind it is expected to report: 2 for the path, and 0 for
    // the stream and the random-access source.
    const std::pair<std::shared_ptr<tessik::ImageView>, std::int32_t> views[] = {
        {grey.plugin->createExtractor(dir.file("a.tgry"), "TGRY", none), 2},
        {grey.plugin->createExtractor(tessik::StreamAccessFactory::fromMemory(greyFile()), "TGRY",
                                      none),
         0},
        {grey.plugin->createExtractor(tessik::RandomAccessFactory::fromMemory(greyFile()), "TGRY",
                                      none),
         0},
    };
    for (const auto& [view, kind] : views) {
        EXPECT_EQ(view->shape(), (tessik::VectorX{3, 2}));
        // shape() must return the same object on each call, and properties() and metadata() must
        // compare equal across calls.
        EXPECT_EQ(&view->shape(), &view->shape());
        EXPECT_EQ(view->properties(), view->properties());
        EXPECT_EQ(view->metadata(), view->metadata());
        EXPECT_EQ(view->capabilities(), tessik::ImageCapability::READ);
        std::uint8_t pixels[2];
        view->readRegion(tessik::RegionX({1, 1}, {2, 1}), pixels);
        EXPECT_EQ(pixels[0], 21);
        EXPECT_EQ(pixels[1], 22);

        ASSERT_NE(view->viewOrigin(), nullptr);
        // Extension 3 is present and gives the same result twice, while extension 4 throws with
        // its number in the message.
        EXPECT_EQ(view->extension(3), view->extension(3));
        EXPECT_EQ(view->viewOrigin()->kind(), kind);
        EXPECT_EQ(view->viewOrigin()->description(), "Grey Extractor");  // first registration kept
        EXPECT_THROW_EXACT(view->extension(4), tessik::Error, "Extension 4 not found");
    }
}

TEST(AbstractExtractorPlugin, ConstructorErrorsReachTheCaller) {
    GreyPlugin grey;
    const velmar::OptionMap none;
    EXPECT_THROW_EXACT(
        grey.plugin->createExtractor(tessik::StreamAccessFactory::fromMemory({'x'}), "TGRY", none),
        tessik::Error, "Not a TGRY file");
    EXPECT_THROW(grey.plugin->createExtractor("/nonexistent/a.tgry", "TGRY", none), tessik::Error);
}

// An extractor whose constructor allocates nothing, so that every allocation counted while
// it is created is the plugin template's own.
class BareExtractor final : public velmar::common::AbstractExtractor {
public:
    // A constructor template that accepts any source type, so each createExtractor overload can
    // build this extractor.
    template <typename Source>
    BareExtractor(Source, const std::string&, const velmar::OptionMap&) {}
};

class BarePlugin final : public velmar::common::AbstractExtractorPlugin<BareExtractor> {
public:
    int apiVersion() const override { return 2; }
    const std::string& name() const override { return m_name; }
    const velmar::PluginVersion& version() const override { return m_version; }
    void setLogLevel(int) override {}
    const std::unordered_set<std::string>& formats() const override { return m_formats; }
    const std::unordered_map<std::string, std::string>& extensions() const override {
        return m_ext;
    }

private:
    std::string m_name = "Bare";
    velmar::PluginVersion m_version{"1.0.0"};
    std::unordered_set<std::string> m_formats{"BARE"};
    std::unordered_map<std::string, std::string> m_ext;
};

TEST(AbstractExtractorPlugin, CreatesObjectAndCountInOneAllocation) {
    BarePlugin plugin;
    const velmar::OptionMap none;
    std::shared_ptr<tessik::StreamAccess> stream;  // null: BareExtractor never looks at it
    const long before = g_allocations.load();
    auto view = plugin.createExtractor(stream, "BARE", none);
    // One counted allocation means the extractor and its shared_ptr control block were made
    // together, as std::make_shared does. A use_count of 1 shows the plugin kept no copy.
    EXPECT_EQ(g_allocations.load() - before, 1);
    EXPECT_EQ(view.use_count(), 1);
}

}  // namespace
