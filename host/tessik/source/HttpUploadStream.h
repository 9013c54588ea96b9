#pragma once

#include <cstdint>
#include <string>

#include "tessik/MemoryStreamAccess.h"
#include "tessik/Uri.h"

namespace tessik::detail {

// An upload (see tessik/HttpUpload.h): collects the bytes in memory; close() sends them with
// one PUT.
class HttpUploadStream final : public MemoryStreamAccess {
public:
    explicit HttpUploadStream(const Uri& uri) : m_uri(uri) {}

    FlagSet<StreamAccessCapability> capabilities() const override;
    std::uint64_t read(std::uint64_t count, void* dst) override;
    std::string description() const override { return m_uri.toDisplayString(); }
    void close() override;

private:
    Uri m_uri;
};

}  // namespace tessik::detail
