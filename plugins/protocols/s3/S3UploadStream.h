#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "S3Client.h"
#include "tessik/StreamAccess.h"

namespace velmar::s3 {

// What openWrite gives: a writable, seekable stream that collects the object (its first
// MiB in memory, the rest in an unnamed temporary file) and sends it when it is closed:
// with one PutObject up to kSinglePutBytes, above that as a multipart upload in parts of
// kPartBytes (larger for objects of more than 10,000 such parts). A multipart upload that
// fails anywhere is aborted, so that no part of it stays stored and nothing appears under
// the key. close() throws on any failure, the abort's own included; the stream is closed
// either way and sends nothing again. A stream destroyed without close() sends nothing.
class S3UploadStream final : public tessik::StreamAccess {
public:
    static constexpr std::uint64_t kSinglePutBytes = std::uint64_t{16} << 20;
    static constexpr std::uint64_t kPartBytes = std::uint64_t{8} << 20;
    // S3's limit on the parts of one upload.
    static constexpr std::uint64_t kMaxParts = 10000;

    // `name` is the URI as the caller gave it, for messages.
    S3UploadStream(S3Client client, S3Location location, std::string name);

    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override;
    void close() override;
    void flush() override {}
    std::uint64_t size() override { return m_buffer->size(); }
    bool isEof() const override { return m_buffer->isEof(); }
    bool isOpen() const override { return m_buffer->isOpen(); }
    std::uint64_t read(std::uint64_t count, void* dst) override;
    std::uint64_t skip(std::uint64_t count) override { return m_buffer->skip(count); }
    std::uint64_t write(std::uint64_t count, const void* src) override;
    std::string description() const override { return m_name; }
    std::uint64_t tell() const override { return m_buffer->tell(); }
    void seek(std::int64_t offset, tessik::SeekOrigin origin) override;

    // The size of the parts of an object of `size` bytes.
    static std::uint64_t partBytesFor(std::uint64_t size);

private:
    void send();
    void sendInParts(std::uint64_t size);

    S3Client m_client;
    S3Location m_location;
    std::string m_name;
    std::shared_ptr<tessik::RandomAccess> m_storage;
    // The stream's position over m_storage.
    std::shared_ptr<tessik::StreamAccess> m_buffer;
};

}  // namespace velmar::s3
