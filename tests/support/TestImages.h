#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tessik/ImageViewFactory.h"

namespace velmar::test {

// Deterministic sample values that vary from pixel to pixel and channel to channel.
inline std::uint8_t sampleAt(std::uint64_t index) {
    std::uint64_t x = index * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<std::uint8_t>(x >> 7);
}

// An in-memory w × h image of `elements` 8-bit samples per pixel, filled by `sample`.
template <typename Sample>
std::shared_ptr<tessik::ImageView> makeImage(std::uint64_t w, std::uint64_t h,
                                             std::uint32_t elements,
                                             tessik::ImageInterpretation interpretation, bool alpha,
                                             Sample sample) {
    const tessik::DataType type(tessik::PrimitiveTypeId::UNSIGNED_INTEGER, elements, 8);
    auto image = tessik::ImageViewFactory::allocate({w, h}, type);
    auto* bytes = static_cast<std::uint8_t*>(image->buffer());
    for (std::uint64_t i = 0; i < w * h * elements; ++i) {
        bytes[i] = sample(i % elements, (i / elements) % w, (i / elements) / w);
    }
    auto properties = tessik::ImageProperties::fromDataType(type);
    properties->imageInfo().setInterpretation(interpretation);
    properties->imageInfo().setAlpha(alpha);
    image->setProperties(properties);
    return image;
}

// The same with samples from sampleAt().
inline std::shared_ptr<tessik::ImageView> makeNoise(std::uint64_t w, std::uint64_t h,
                                                    std::uint32_t elements,
                                                    tessik::ImageInterpretation interpretation,
                                                    bool alpha) {
    return makeImage(w, h, elements, interpretation, alpha,
                     [=](std::uint32_t c, std::uint64_t x, std::uint64_t y) {
                         return sampleAt((y * w + x) * elements + c);
                     });
}

inline const std::uint8_t* samplesOf(const tessik::ImageView& image) {
    return static_cast<const std::uint8_t*>(image.bufferReadOnly());
}

// What a lossless WebP file of an in-memory grey or RGB image decodes to as RGBA: grey
// samples repeated in red, green and blue; alpha from the sample after the colour ones
// when the image says it has alpha, otherwise 255.
inline std::vector<std::uint8_t> losslessRgba(const tessik::ImageView& image) {
    const std::uint32_t elements = image.dataType().elementCount();
    const auto& info = image.properties()->imageInfo();
    const bool grey = !(info.interpretation() == tessik::ImageInterpretation::RGB && elements >= 3);
    const std::uint32_t alphaIndex = grey ? 1 : 3;
    const bool alpha = info.hasAlpha() && elements > alphaIndex;
    const std::uint64_t pixels = image.shape().product();
    const std::uint8_t* samples = samplesOf(image);
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::uint64_t i = 0; i < pixels; ++i) {
        const std::uint8_t* s = samples + i * elements;
        rgba[i * 4 + 0] = s[0];
        rgba[i * 4 + 1] = grey ? s[0] : s[1];
        rgba[i * 4 + 2] = grey ? s[0] : s[2];
        rgba[i * 4 + 3] = alpha ? s[alphaIndex] : 255;
    }
    return rgba;
}

// RGBA pixels with the colour of every fully transparent pixel set to 0: lossless coding
// keeps what is visible, and the encoder may drop the colour nobody sees.
inline std::vector<std::uint8_t> visible(std::vector<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    }
    return rgba;
}

}  // namespace velmar::test
