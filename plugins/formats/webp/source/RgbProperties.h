#pragma once

#include <memory>

#include "tessik/DataType.h"
#include "tessik/ImageProperties.h"

namespace velmar::webp {

// The properties of the plugin's views: made from the data type, RGB, alpha as said, a plain
// image.
inline std::shared_ptr<tessik::ImageProperties> rgbProperties(const tessik::DataType& type,
                                                              bool alpha) {
    auto properties = tessik::ImageProperties::fromDataType(type);
    auto& info = properties->imageInfo();
    info.setInterpretation(tessik::ImageInterpretation::RGB);
    info.setAlpha(alpha);
    info.setAxesInterpretation(tessik::ImageTypeId::IMAGE);
    return properties;
}

}  // namespace velmar::webp
