#pragma once

#include <memory>

#include "tessik/EncodedImageExtension.h"
#include "tessik/StreamAccess.h"

namespace velmar::webp {

// The still WebP file an extractor reads, offered whole to a writer that copies its coded
// picture. It shares the extractor's stream and reads it only when asked.
class WebPEncodedImage final : public tessik::EncodedImageExtension {
public:
    explicit WebPEncodedImage(std::shared_ptr<tessik::StreamAccess> stream)
        : m_stream(std::move(stream)) {}

    std::string format() const override;
    // The stream from its start to its end: as many bytes as it holds. tessik::Error "Image
    // data ends early: ..." when they do not hold the whole image chunk.
    std::vector<std::uint8_t> fileBytes() const override;

private:
    std::shared_ptr<tessik::StreamAccess> m_stream;
};

}  // namespace velmar::webp
