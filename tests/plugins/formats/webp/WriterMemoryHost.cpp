// A host that encodes one picture held in memory and exits, so that a test can read the
// process's peak memory: through the WebP plugin's writer, or through libwebp alone with the
// same settings, handed the same picture the way cwebp hands it over (RGB imported straight
// into luma and chroma planes for lossy coding, into a packed picture for lossless coding;
// YUV planes of libwebp's own allocation). Both load the plugin, so that both peaks hold the
// same libraries.
//
//   webp_writer_memory_host PLUGIN rgb-lossy|rgb-lossless|yuv writer|libwebp WIDTH HEIGHT
#include <webp/encode.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tessik/ImageViewFactory.h"
#include "tessik/MemoryStreamAccess.h"
#include "velmar/PluginLoader.h"

namespace {

// A stream that takes every byte and keeps none: the output costs no memory on either side.
class DiscardingStream final : public tessik::MemoryStreamAccess {
public:
    std::uint64_t write(std::uint64_t count, const void*) override { return count; }
};

int discard(const std::uint8_t*, std::size_t, const WebPPicture*) {
    return 1;
}

// A w × h picture of three samples per pixel that varies from pixel to pixel.
std::shared_ptr<tessik::ImageView> makePicture(std::uint64_t w, std::uint64_t h,
                                               tessik::ImageInterpretation interpretation) {
    const tessik::DataType type(tessik::DataTypeId::UINT8X3);
    auto image = tessik::ImageViewFactory::allocate({w, h}, type);
    auto* samples = static_cast<std::uint8_t*>(image->buffer());
    for (std::uint64_t i = 0; i < w * h * 3; ++i)
        samples[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    auto properties = tessik::ImageProperties::fromDataType(type);
    properties->imageInfo().setInterpretation(interpretation);
    image->setProperties(properties);
    return image;
}

// libwebp alone, configured as the writer is for quality 75, method 0.
bool encodeWithLibwebp(const tessik::ImageView& image, bool yuv, bool lossless) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75) || !WebPPictureInit(&picture))
        return false;
    config.lossless = lossless ? 1 : 0;
    config.method = 0;
    config.alpha_quality = 100;
    const int w = static_cast<int>(image.shape()[0]);
    const int h = static_cast<int>(image.shape()[1]);
    const auto* samples = static_cast<const std::uint8_t*>(image.bufferReadOnly());
    picture.width = w;
    picture.height = h;
    bool ok = true;
    if (yuv) {
        picture.use_argb = 0;
        picture.colorspace = WEBP_YUV420;
        ok = WebPPictureAlloc(&picture) != 0;
        for (int y = 0; ok && y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* s = samples + (static_cast<std::size_t>(y) * w + x) * 3;
                picture.y[y * picture.y_stride + x] = s[0];
                if (y % 2 == 0 && x % 2 == 0) {
                    picture.u[y / 2 * picture.uv_stride + x / 2] = s[1];
                    picture.v[y / 2 * picture.uv_stride + x / 2] = s[2];
                }
            }
        }
    } else {
        picture.use_argb = lossless ? 1 : 0;
        ok = WebPPictureImportRGB(&picture, samples, w * 3) != 0;
    }
    picture.writer = discard;
    ok = ok && WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s PLUGIN rgb-lossy|rgb-lossless|yuv writer|libwebp WIDTH HEIGHT\n",
                     argv[0]);
        return 2;
    }
    const bool yuv = std::strcmp(argv[2], "yuv") == 0;
    const bool lossless = std::strcmp(argv[2], "rgb-lossless") == 0;
    const bool writer = std::strcmp(argv[3], "writer") == 0;
    const auto image =
        makePicture(std::strtoull(argv[4], nullptr, 10), std::strtoull(argv[5], nullptr, 10),
                    yuv ? tessik::ImageInterpretation::YUV : tessik::ImageInterpretation::RGB);
    velmar::PluginLoader loader;
    const auto webp = loader.load(argv[1]);
    if (!writer)
        return encodeWithLibwebp(*image, yuv, lossless) ? 0 : 1;
    velmar::OptionMap options;
    options.set("lossless", lossless).set("quality", 75.0).set("method", 0);
    webp->writer->createWriter(image, std::make_shared<DiscardingStream>(), "WEBP", options)
        ->write();
    return 0;
}
