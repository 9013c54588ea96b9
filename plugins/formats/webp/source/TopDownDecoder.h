#pragma once

#include <webp/decode.h>
#include <cstdint>
#include <vector>

#include "tessik/StreamAccess.h"

namespace velmar::webp {

// Bytes handed to an incremental decoder at a time, so that it stops soon after the last row
// wanted: it decodes every row it has data for.
inline constexpr std::uint64_t kAppendSlice = 16384;

// A still picture decoded from its first row down across several reads of whole rows, so that
// a host reading the picture in strips from the top decodes it once. It holds one incremental
// decoder and the decoded picture it fills (libwebp's own buffer); the bytes are appended as
// rows are asked for.
class TopDownDecoder {
public:
    // Pixels as RGB, or RGBA with `alpha`, decoded with libwebp's `options` (upsampling,
    // threads, a crop and a scaled size: the rows are those of the picture they make).
    // tessik::Error "Error at WEBP decoder initialization" when libwebp makes no decoder.
    TopDownDecoder(bool alpha, const WebPDecoderOptions& options);
    ~TopDownDecoder();
    TopDownDecoder(const TopDownDecoder&) = delete;
    TopDownDecoder& operator=(const TopDownDecoder&) = delete;

    // The row the next read starts at.
    std::uint64_t nextRow() const { return m_nextRow; }
    // Copies rows nextRow() to nextRow() + `count` - 1, packed, into `dst`, feeding the decoder
    // from `stream` (which it seeks to where it left off) until they are decoded; returns how
    // many it copied, fewer when the stream ends first. tessik::Error "Error occured during
    // WEBP decoding" when libwebp reports a failure.
    std::uint64_t readRows(tessik::StreamAccess& stream, std::uint64_t count, std::uint8_t* dst);

private:
    // Rows decoded so far.
    std::uint64_t decodedRows() const;
    void feed(tessik::StreamAccess& stream);

    // libwebp keeps pointers to the configuration's options and output: this object stays
    // where it was made.
    WebPDecoderConfig m_config;
    WebPIDecoder* m_decoder = nullptr;
    std::vector<std::uint8_t> m_block;
    std::uint64_t m_fed = 0;  // bytes of the stream appended
    bool m_done = false;      // the picture is complete, or the stream has no more bytes
    std::uint64_t m_nextRow = 0;
};

}  // namespace velmar::webp
