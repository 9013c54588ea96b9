#pragma once

#include <cstdint>

namespace velmar::common {

// A picture file decoded from its first row down, as many rows at a time as its reader asks
// for: only the decoder's own state is held, never the whole picture. Failures (a malformed
// or cut file, a source that cannot be read) throw tessik::Error.
class RowDecoder {
public:
    virtual ~RowDecoder() = default;
    // The next `count` rows, packed as the extractor's data type says, into `dst`; at most
    // the rows that are left.
    virtual void readRows(std::uint64_t count, std::uint8_t* dst) = 0;
    // Rows read so far.
    virtual std::uint64_t rowsRead() const = 0;
};

}  // namespace velmar::common
