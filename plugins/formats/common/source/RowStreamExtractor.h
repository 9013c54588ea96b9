#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AbstractExtractor.h"
#include "RowDecoder.h"

namespace velmar::common {

// An extractor of a format whose pixels are decoded row by row from the top (PNG, JPEG,
// Netpbm). A read decodes the rows it needs with a decoder that stays between reads, so that
// reading a picture from the top down in strips (what every writer does) decodes it once and
// never holds it whole; a read that starts above the rows decoded so far opens a new decoder
// and decodes again from the first row. Every region reads right, in any order.
//
// The concrete extractor fills the members of AbstractExtractor (a two-dimensional shape)
// and calls setDecoder() in its constructor.
class RowStreamExtractor : public AbstractExtractor {
public:
    using OpenDecoder = std::function<std::unique_ptr<RowDecoder>()>;

    void read(const tessik::VectorX& index, void* dst) override;
    // tessik::InvalidArgument "Required region out of image bounds" for a region outside the
    // image. A region without pixels reads nothing.
    void readRegion(const tessik::RegionX& region, void* dst) override;

protected:
    // `open` makes a decoder at the first row; `first` is one already made (the one that read
    // the header), or null.
    void setDecoder(OpenDecoder open, std::unique_ptr<RowDecoder> first);

private:
    // Decodes rows up to `row` (excluded) into scratch memory and drops them.
    void skipTo(std::uint64_t row);
    std::uint64_t rowBytes() const;

    OpenDecoder m_open;
    std::unique_ptr<RowDecoder> m_decoder;
    std::vector<std::uint8_t> m_row;  // scratch: rows skipped or cut to a region's columns
};

}  // namespace velmar::common
