#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessik/Export.h"
#include "tessik/Extension.h"

namespace tessik {

// Identifier of the encoded-image extension in a view's extension registry. Readers register
// it only when asked (see velmar/OptionKeys.h).
inline constexpr std::uint64_t kEncodedImageExtensionId = 110;

// The coded picture of a view as its file holds it, found under kEncodedImageExtensionId: a
// writer of the same format can carry it over into a new file without decoding and coding
// the pixels again (changing only what surrounds them, such as metadata).
class TESSIK_API EncodedImageExtension : public Extension {
public:
    ~EncodedImageExtension() override;
    // The file's format, as its plugins name it ("WEBP").
    virtual std::string format() const = 0;
    // Every byte of the file the view reads, from the first; read from the source on each
    // call.
    virtual std::vector<std::uint8_t> fileBytes() const = 0;
};

}  // namespace tessik
