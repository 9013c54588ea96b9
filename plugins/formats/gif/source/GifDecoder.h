#pragma once

#include <gif_lib.h>
#include <cstdint>
#include <exception>
#include <memory>

#include "tessik/RandomAccess.h"

namespace velmar::gif {

// giflib reading the images of one GIF file, each from where its block starts: the colour
// indices of its rows, decoded from LZW data as they are asked for. giflib's own state is a
// few tables; no image is held. Failures throw tessik::Error "GIF file cannot be decoded:
// frame {index}: {giflib's error}", or the source's own exception.
class GifDecoder {
public:
    // Reads the header and the global colour table.
    explicit GifDecoder(std::shared_ptr<tessik::RandomAccess> source);
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // Reads the image block that starts at `offset` (frame `index`, for messages) up to its
    // image data; returns the colour table its pixels index: its own, else the file's, else
    // null.
    const ColorMapObject* startFrame(std::uint64_t offset, std::uint64_t index);
    // The next `width` colour indices of the frame started, in the order the file stores its
    // rows.
    void nextRow(std::uint8_t* indices, std::uint32_t width);

private:
    static int readInput(GifFileType* gif, GifByteType* dst, int count);
    [[noreturn]] void fail(int error);

    std::shared_ptr<tessik::RandomAccess> m_source;
    std::uint64_t m_position = 0;
    std::uint64_t m_frame = 0;
    // An exception the source raised inside giflib's read callback, rethrown once giflib has
    // returned: it must not unwind through C code.
    std::exception_ptr m_exception;
    GifFileType* m_gif = nullptr;
};

}  // namespace velmar::gif
