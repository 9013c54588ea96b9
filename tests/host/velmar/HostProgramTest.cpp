// A host program as the README shows one: it links only the host libraries, loads the built
// plugins through the loader, and gets from them what the tool gets: a PNG's and a JPEG's
// metadata bytes, an animation's frames, and a WebP file written with that metadata.
#include <gtest/gtest.h>

#include <webp/demux.h>
#include <webp/mux.h>
#include <memory>

#include "PictureFixtures.h"
#include "TempDir.h"
#include "WebPFixtures.h"
#include "tessik/AnimationExtension.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/ImageOpening.h"
#include "velmar/OptionKeys.h"
#include "velmar/PluginLoader.h"

using namespace velmar::test;

namespace {

// Fixture shared by the tests. SetUp loads every plugin in the build's plugin folder into one
// loader, and open() reads an image through that loader with metadata payloads and animation
// frames switched on.
class HostProgram : public ::testing::Test {
protected:
    void SetUp() override { loader.loadDirectory(VELMAR_PLUGIN_DIR); }

    std::shared_ptr<tessik::ImageView> open(const std::string& path) {
        velmar::OptionMap options;
        // The first test reads the metadata payloads and the second reads the animation extension,
        // which these two options ask for.
        options.set(velmar::keys::kMetadataPayloads, true);
        options.set(velmar::keys::kAnimationFrames, true);
        return velmar::openImage(loader, velmar::ImageLocation(path), options);
    }

    velmar::PluginLoader loader;
    TempDir dir;
};

// The chunk `id` of a WebP file, as libwebp's mux library finds it.
std::string chunkOf(const Bytes& file, const char* id) {
    const WebPData data = {file.data(), file.size()};
    // Passing 0 as copy_data makes WebPMuxCreate point into `file` instead of copying it, so
    // `file` must outlive mux.
    WebPMux* mux = WebPMuxCreate(&data, 0);
    WebPData chunk = {nullptr, 0};
    std::string bytes;
    // A file that mux cannot parse, or a chunk it lacks, leaves the result empty.
    if (mux != nullptr && WebPMuxGetChunk(mux, id, &chunk) == WEBP_MUX_OK)
        bytes.assign(reinterpret_cast<const char*>(chunk.bytes), chunk.size);
    WebPMuxDelete(mux);
    return bytes;
}

TEST_F(HostProgram, GetsMetadataBytesAndWritesThemIntoAWebPFile) {
    const MetadataChunks blocks{iccProfile(), exifWithOrientation(6), "<x:xmpmeta/>"};
    writeBytes(
        dir.file("photo.png"),
        makePng({.width = 24, .height = 16, .samples = rgbPattern(24, 16), .metadata = blocks}));
    writeBytes(
        dir.file("photo.jpg"),
        makeJpeg({.width = 24, .height = 16, .samples = rgbPattern(24, 16), .metadata = blocks}));
    // The PNG and the JPEG carry the same three metadata blocks, so each must give back the same
    // bytes and write the same WebP chunks.
    for (const char* name : {"photo.png", "photo.jpg"}) {
        SCOPED_TRACE(name);
        const auto image = open(dir.file(name));
        const auto payloads = tessik::MetadataPayloads::of(image->metadata().get());
        EXPECT_EQ(payloads.icc, blocks.iccp);
        EXPECT_EQ(payloads.exif, blocks.exif);
        EXPECT_EQ(payloads.xmp, blocks.xmp);

        velmar::OptionMap options;
        options.set(velmar::keys::kMetadataWrite, "all");
        const std::string out = dir.file(std::string(name) + ".webp");
        // kMetadataWrite set to "all" asks the WebP writer for every payload. The XMP chunk id
        // checked below has four characters, the last a space.
        loader.findWriter("WEBP")->createWriter(image, out, "WEBP", options)->write();
        const Bytes file = readBytes(out);
        EXPECT_EQ(chunkOf(file, "ICCP"), blocks.iccp);
        EXPECT_EQ(chunkOf(file, "EXIF"), blocks.exif);
        EXPECT_EQ(chunkOf(file, "XMP "), blocks.xmp);
    }
}

TEST_F(HostProgram, GetsTheFramesOfAnAnimationAsTheyAreShown) {
    // The arguments match what is checked below: 8 by 6 pixels, 3 frames, and a duration of 70 for
    // each frame.
    const Bytes animation = makeAnimatedWebP(8, 6, 3, 70);
    writeBytes(dir.file("anim.webp"), animation);
    const auto image = open(dir.file("anim.webp"));
    const auto frames = std::dynamic_pointer_cast<tessik::AnimationExtension>(
        image->extension(tessik::kAnimationExtensionId));
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->frameCount(), 3u);
    // libwebp's own animation decoder shows the same canvases.
    const WebPData data = {animation.data(), animation.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // RGBA gives 4 bytes per pixel, the same layout as the buffer read from each frame.
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(decoder, nullptr);
    for (std::uint64_t i = 0; i < 3; ++i) {
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &canvas, &timestamp));
        const auto frame = frames->frame(i);
        // 8 * 6 * 4 = 192 bytes hold the whole canvas, and that many bytes of libwebp's canvas are
        // compared.
        Bytes pixels(8 * 6 * 4);
        frame->readRegion(tessik::RegionX::createFullRegion(frame->shape()), pixels.data());
        EXPECT_EQ(pixels, Bytes(canvas, canvas + pixels.size())) << i;
        EXPECT_EQ(frames->frameDuration(i), 70u);
    }
    WebPAnimDecoderDelete(decoder);
}

}  // namespace
