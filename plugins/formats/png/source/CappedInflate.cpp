/*
 * Inflates into a string whose size doubles from 64 KiB up to one byte past the cap, so memory
 * follows what zlib actually produces. Inflater ties inflateEnd to scope, so every throw below
 * still frees zlib's state.
 */
#include "CappedInflate.h"

#include <fmt/format.h>
#include <zlib.h>
#include <algorithm>
#include <limits>

#include "tessik/Error.h"

namespace velmar::png {

namespace {

constexpr std::size_t kFirstOutputBytes = 1 << 16;

// A zlib inflate stream, ended on every path.
class Inflater {
public:
    explicit Inflater(const std::string& what) {
        if (inflateInit(&m_stream) != Z_OK)
            throw tessik::Error(fmt::format("{}: zlib cannot be initialized", what));
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& stream() { return m_stream; }

private:
    z_stream m_stream{};
};

}  // namespace

std::string inflateCapped(const std::uint8_t* data, std::size_t size, std::size_t cap,
                          const std::string& what) {
    Inflater inflater(what);
    z_stream& stream = inflater.stream();
    // Chunk payloads stay below 2^31 bytes, within zlib's counts.
    stream.next_in = const_cast<Bytef*>(data);
    // Input beyond what uInt counts is not fed; such a stream would then end as cut short.
    stream.avail_in =
        static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    std::string out;
    // One byte beyond the cap tells a stream that goes past it.
    const std::size_t limit = cap + 1;
    while (true) {
        if (out.size() == limit)
            throw tessik::Error(fmt::format("{}: inflates to more than {} bytes", what, cap));
        const std::size_t done = out.size();
        // With a cap of 100000, the first pass offers 65536 bytes and the next up to 100001;
        // filling that brings the refusal above.
        out.resize(std::min(limit, std::max(kFirstOutputBytes, done * 2)));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        stream.avail_out = static_cast<uInt>(
            std::min<std::size_t>(out.size() - done, std::numeric_limits<uInt>::max()));
        const int status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
        if (status == Z_STREAM_END) {
            // A stream ending exactly at the cap passes; one ending at cap + 1 does not.
            if (out.size() > cap)
                throw tessik::Error(fmt::format("{}: inflates to more than {} bytes", what, cap));
            return out;
        }
        // With no input left, zlib can make no progress: the stream ended early.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            throw tessik::Error(fmt::format("{}: compressed data cut short", what));
        if (status != Z_OK && status != Z_BUF_ERROR)
            throw tessik::Error(fmt::format("{}: compressed data damaged", what));
        // Output room left over while all input is used means the stream stopped short of its end.
        if (stream.avail_in == 0 && stream.avail_out > 0)
            throw tessik::Error(fmt::format("{}: compressed data cut short", what));
    }
}

}  // namespace velmar::png
