#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TemporaryFile.h"
#include "tessik/RandomAccess.h"

namespace tessik::detail {

// Scratch bytes (see RandomAccessFactory::openTemporary): in memory up to kMemoryBytes, then
// moved into an unnamed temporary file, where they stay.
class TemporaryStorage final : public RandomAccess {
public:
    static constexpr std::uint64_t kMemoryBytes = 1 << 20;

    explicit TemporaryStorage(std::string description) : m_description(std::move(description)) {}

    FlagSet<StreamAccessCapability> capabilities() const override;
    void close() override;
    void flush() override {}
    std::uint64_t size() override;
    std::uint64_t readAt(std::uint64_t offset, std::uint64_t count, void* dst) override;
    std::uint64_t writeAt(std::uint64_t offset, std::uint64_t count, const void* src) override;
    std::string description() const override { return m_description; }

private:
    void requireOpen() const;

    std::string m_description;
    std::vector<std::uint8_t> m_memory;
    std::unique_ptr<TemporaryFile> m_file;
    bool m_open = true;
};

}  // namespace tessik::detail
