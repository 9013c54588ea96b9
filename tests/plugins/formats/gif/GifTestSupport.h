/*
 * Loads the GIF plugin once through a process-wide loader and opens in-memory GIF bytes through
 * its extractor, as a host would, with options from helpers such as withFrames(). pixelsOf reads a
 * view or region into a buffer sized from the view's data type. The GifImage builders take an
 * image by value and return a changed copy, so they nest to describe a frame.
 */
#pragma once

// The GIF plugin, loaded as a host loads it, and what its views give.
#include <memory>

#include "GifFixtures.h"
#include "PluginFiles.h"
#include "tessik/AnimationExtension.h"
#include "tessik/ImageView.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"
#include "velmar/PluginLoader.h"

namespace velmar::test {

// The loader and library are static locals, so the plugin is loaded on first use and stays loaded
// for every test in the process.
inline const velmar::PluginLibrary& gifPlugin() {
    static velmar::PluginLoader loader;
    static const auto library = loader.load(pluginPath("velmar-GIF"));
    return *library;
}

// The bytes are moved into an in-memory stream, so callers pass copies or temporaries.
inline std::shared_ptr<tessik::ImageView> openGif(GifBytes file,
                                                  const velmar::OptionMap& options = {}) {
    return gifPlugin().extractor->createExtractor(
        tessik::RandomAccessFactory::fromMemory(std::move(file)), "GIF", options);
}

inline velmar::OptionMap withFrames() {
    velmar::OptionMap options;
    options.set(velmar::keys::kAnimationFrames, true);
    return options;
}

// Returns null when the extension is not an AnimationExtension.
inline std::shared_ptr<tessik::AnimationExtension> animationOf(const tessik::ImageView& view) {
    return std::dynamic_pointer_cast<tessik::AnimationExtension>(
        view.extension(tessik::kAnimationExtensionId));
}

inline GifBytes pixelsOf(tessik::ImageView& view, std::uint64_t x, std::uint64_t y, std::uint64_t w,
                         std::uint64_t h) {
    // The buffer is w * h pixels of the view's byte count, for example 3 x 2 RGBA gives 24 bytes,
    // and readRegion fills it.
    GifBytes out(w * h * view.dataType().byteCount());
    view.readRegion(tessik::RegionX({x, y}, {w, h}), out.data());
    return out;
}

inline GifBytes pixelsOf(tessik::ImageView& view) {
    return pixelsOf(view, 0, 0, view.shape()[0], view.shape()[1]);
}

// Builders of the images of a test's files.
inline GifImage placedAt(GifImage image, std::uint16_t left, std::uint16_t top) {
    image.left = left;
    image.top = top;
    return image;
}

// The defaults are no transparent index (-1) and a delay of 10 hundredths.
inline GifImage controlled(GifImage image, std::uint8_t disposal, int transparent = -1,
                           std::uint16_t delay = 10) {
    image.disposal = disposal;
    image.transparent = transparent;
    image.delay = delay;
    return image;
}

inline GifImage interlacedImage(GifImage image) {
    image.interlaced = true;
    return image;
}

inline GifImage withColours(GifImage image, std::vector<GifColour> colours) {
    image.localColours = std::move(colours);
    return image;
}

inline GifImage withoutControl(GifImage image) {
    image.control = false;
    return image;
}

// `rgba` without its alpha samples.
inline GifBytes rgbOf(const GifBytes& rgba) {
    // Keeps the first three of every four bytes. The size is expected to be a multiple of 4.
    GifBytes rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i),
                   rgba.begin() + static_cast<long>(i) + 3);
    return rgb;
}

}  // namespace velmar::test
