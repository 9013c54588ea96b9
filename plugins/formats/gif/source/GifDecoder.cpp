/*
 * Wraps giflib decoding. The constructor opens giflib with this object as its user data, and
 * giflib then pulls every byte through readInput from m_position. startFrame moves m_position to
 * an image block before giflib reads its header, and nextRow decodes its rows. Source exceptions
 * are caught in the callback and rethrown once giflib has returned.
 */
#include "GifDecoder.h"

#include <fmt/format.h>
#include <utility>

#include "tessik/Error.h"

namespace velmar::gif {

namespace {

const char* describe(int error) {
    const char* text = GifErrorString(error);
    return text != nullptr ? text : "unknown error";
}

}  // namespace

GifDecoder::GifDecoder(std::shared_ptr<tessik::RandomAccess> source) : m_source(std::move(source)) {
    int error = D_GIF_SUCCEEDED;
    m_gif = DGifOpen(this, &GifDecoder::readInput, &error);
    if (m_gif == nullptr) {
        if (m_exception)
            std::rethrow_exception(m_exception);
        throw tessik::Error(fmt::format("GIF file cannot be decoded: {}", describe(error)));
    }
}

GifDecoder::~GifDecoder() {
    int error = D_GIF_SUCCEEDED;
    DGifCloseFile(m_gif, &error);
}

int GifDecoder::readInput(GifFileType* gif, GifByteType* dst, int count) {
    auto* decoder = static_cast<GifDecoder*>(gif->UserData);
    // Once an exception is stored, every read gives 0 bytes, so giflib fails rather than reading
    // on.
    if (decoder->m_exception || count <= 0)
        return 0;
    try {
        const std::uint64_t n =
            decoder->m_source->readAt(decoder->m_position, static_cast<std::uint64_t>(count), dst);
        decoder->m_position += n;
        return static_cast<int>(n);
    } catch (...) {
        decoder->m_exception = std::current_exception();
        return 0;
    }
}

void GifDecoder::fail(int error) {
    // The source's exception is reported first, and exchange clears it so later calls report their
    // own errors.
    if (m_exception)
        std::rethrow_exception(std::exchange(m_exception, nullptr));
    throw tessik::Error(
        fmt::format("GIF file cannot be decoded: frame {}: {}", m_frame, describe(error)));
}

const ColorMapObject* GifDecoder::startFrame(std::uint64_t offset, std::uint64_t index) {
    // Moving m_position makes giflib's next read start at this image block.
    m_position = offset;
    m_frame = index;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(m_gif, &type) == GIF_ERROR)
        fail(m_gif->Error);
    if (type != IMAGE_DESC_RECORD_TYPE)
        fail(D_GIF_ERR_NO_IMAG_DSCR);
    if (DGifGetImageHeader(m_gif) == GIF_ERROR)
        fail(m_gif->Error);
    return m_gif->Image.ColorMap != nullptr ? m_gif->Image.ColorMap : m_gif->SColorMap;
}

void GifDecoder::nextRow(std::uint8_t* indices, std::uint32_t width) {
    if (DGifGetLine(m_gif, indices, static_cast<int>(width)) == GIF_ERROR)
        fail(m_gif->Error);
}

}  // namespace velmar::gif
