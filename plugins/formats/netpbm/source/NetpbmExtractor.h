#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AbstractExtractor.h"
#include "NetpbmHeader.h"
#include "NetpbmSamples.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "velmar/OptionMap.h"

namespace velmar::netpbm {

// A read-only view of a binary PGM (P5), PPM (P6) or PAM (P7) file, whichever of the three
// format names it is opened as: the bytes tell. Opening reads the header alone (see
// readNetpbmHeader); a read takes each row's samples from their place in the source, straight
// into the caller's memory where the file holds 8-bit samples, scaled to 8 bits otherwise.
// Pixels: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA. A read that needs samples past the end of
// the file throws tessik::Error "pixel data cut short"; rows before the cut read as they are.
// Netpbm files hold no metadata: the metadata tree is a root without children.
//
// Creation options, each read only when present: "file.layout" (bool) offers the file's
// layout (chunks "header" and "samples", coding "raw", the bits of the maximum value, and
// whether the file holds every sample its header declares).
class NetpbmExtractor final : public common::AbstractExtractor {
public:
    NetpbmExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string& format,
                    const velmar::OptionMap& options);
    NetpbmExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string& format,
                    const velmar::OptionMap& options);
    NetpbmExtractor(const std::string& filePath, const std::string& format,
                    const velmar::OptionMap& options);
    ~NetpbmExtractor() override;

    void read(const tessik::VectorX& index, void* dst) override;
    void readRegion(const tessik::RegionX& region, void* dst) override;

private:
    NetpbmExtractor(std::shared_ptr<tessik::RandomAccess> source, std::int32_t originKind,
                    const velmar::OptionMap& options);
    void describe();
    void addLayout();
    // `count` samples from `offset` of the file, as 8-bit samples into `dst`.
    void readSamples(std::uint64_t offset, std::uint64_t count, std::uint8_t* dst) const;

    std::shared_ptr<tessik::RandomAccess> m_source;
    NetpbmHeader m_header;
    NetpbmSamples m_samples;
};

}  // namespace velmar::netpbm
