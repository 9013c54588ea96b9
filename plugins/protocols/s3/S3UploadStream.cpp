/*
 * Collects the written bytes in a temporary RandomAccess and sends them to S3 through S3Client
 * when the stream is closed. Writes and seeks go through m_buffer, a stream view over that storage
 * that keeps the position, while the requests read their bodies straight from m_storage by offset
 * and length. close() first closes m_buffer, so isOpen() turns false and later calls are refused.
 * It then lets send() choose between one PutObject and a multipart upload by size, and closes the
 * storage once send() has returned or thrown.
 */
#include "S3UploadStream.h"

#include <fmt/format.h>
#include <algorithm>
#include <exception>
#include <vector>

#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

namespace velmar::s3 {

// m_storage is declared before m_buffer, so it already exists when m_buffer is built over it.
S3UploadStream::S3UploadStream(S3Client client, S3Location location, std::string name)
    : m_client(std::move(client)),
      m_location(std::move(location)),
      m_name(std::move(name)),
      m_storage(tessik::RandomAccessFactory::openTemporary(m_name)),
      m_buffer(tessik::StreamAccessFactory::fromRandomAccess(m_storage)) {}

tessik::FlagSet<tessik::StreamAccessCapability> S3UploadStream::capabilities() const {
    return {tessik::StreamAccessCapability::WRITE, tessik::StreamAccessCapability::SEEK};
}

std::uint64_t S3UploadStream::read(std::uint64_t, void*) {
    throw tessik::Error(fmt::format("Upload stream for {} cannot be read", m_name));
}

std::uint64_t S3UploadStream::write(std::uint64_t count, const void* src) {
    if (!isOpen())
        throw tessik::Error(fmt::format("Upload stream for {} is closed", m_name));
    return m_buffer->write(count, src);
}

void S3UploadStream::seek(std::int64_t offset, tessik::SeekOrigin origin) {
    if (!isOpen())
        throw tessik::Error(fmt::format("Upload stream for {} is closed", m_name));
    m_buffer->seek(offset, origin);
}

void S3UploadStream::close() {
    if (!isOpen())
        return;
    // Closing m_buffer first makes isOpen() false, so a second close() returns at once and sends
    // nothing, even when this send() throws.
    m_buffer->close();
    // The collected bytes go when this returns or throws.
    struct Release {
        tessik::RandomAccess& storage;
        ~Release() { storage.close(); }
    } release{*m_storage};
    send();
}

std::uint64_t S3UploadStream::partBytesFor(std::uint64_t size) {
    if (size <= kPartBytes * kMaxParts)
        return kPartBytes;
    // Whole MiB, as few as keep the count of parts within the limit.
    constexpr std::uint64_t kMiB = 1 << 20;
    // Example: 100,000 MiB and one byte is more than 10,000 parts of 8 MiB; divided by 10,000 and
    // rounded up it is 10,485,761 bytes, which rounds up to 11 MiB, giving 9,091 parts.
    const std::uint64_t bytes = (size + kMaxParts - 1) / kMaxParts;
    return (bytes + kMiB - 1) / kMiB * kMiB;
}

void S3UploadStream::send() {
    const std::uint64_t size = m_storage->size();
    // At exactly kSinglePutBytes one PutObject still carries the object; 20 MiB goes through
    // sendInParts as parts of 8, 8 and 4 MiB.
    if (size <= kSinglePutBytes) {
        m_client.putObject(m_location, {m_storage, 0, size}, m_name);
        return;
    }
    sendInParts(size);
}

void S3UploadStream::sendInParts(std::uint64_t size) {
    const std::string uploadId = m_client.createMultipartUpload(m_location, m_name);
    // From here on, a failure must not leave the parts sent so far stored (and billed) under
    // an upload nobody completes: the upload is aborted, and the failure reported as it was.
    try {
        const std::uint64_t partBytes = partBytesFor(size);
        std::vector<std::string> etags;
        for (std::uint64_t offset = 0; offset < size; offset += partBytes) {
            // Part numbers count from 1, and etags keeps them in that order for the completion
            // request.
            const int number = static_cast<int>(etags.size() + 1);
            const tessik::HttpRequestBody part{m_storage, offset,
                                               std::min(partBytes, size - offset)};
            etags.push_back(m_client.uploadPart(m_location, uploadId, number, part,
                                                fmt::format("{} (part {})", m_name, number)));
        }
        m_client.completeMultipartUpload(m_location, uploadId, etags, m_name);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            m_client.abortMultipartUpload(m_location, uploadId, m_name);
        } catch (const std::exception& abortFailure) {
            // Only when the abort fails too does the error combine both messages and name the
            // upload; otherwise the first failure is rethrown unchanged.
            std::string first = "unknown failure";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                first = error.what();
            } catch (...) {
            }
            throw tessik::Error(fmt::format(
                "{}; the multipart upload {} could not be aborted and keeps its parts stored: {}",
                first, uploadId, abortFailure.what()));
        }
        std::rethrow_exception(failure);
    }
}

}  // namespace velmar::s3
