#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "BlockCache.h"
#include "HttpTransfer.h"
#include "TemporaryFile.h"
#include "tessik/RandomAccess.h"

namespace tessik::detail {

// An "http" or "https" resource read on demand. Opening sends one range request for the
// first block, which also gives the length and the validators (ETag, Last-Modified); later
// reads fetch the blocks they touch, a run of missing blocks in one range request, and keep
// the last few in a cache. Later range requests carry the first answer's strong ETag (or
// else its Last-Modified) as If-Range, so a server whose file changed answers 200 (or 412)
// instead of a part of another version; that, like a later answer with other validators or
// another length, is the error "{uri} changed while it was being read", never mixed in.
// A server that ignores ranges (answers 200) sends the whole body once, one that refuses the
// first range (416) without telling the length is asked for the whole body, and a resource
// larger than one block without such a validator (nothing would tell its versions apart)
// is downloaded whole by a second request; a whole body is kept in an unnamed temporary
// file, so memory stays bounded whatever its size.
//
// With request options (RandomAccessFactory::openURIRead with options), every request is
// made with them (signed, named as they say), and the URL's path is sent as written.
class HttpRandomAccess final : public RandomAccess {
public:
    HttpRandomAccess(const Uri& uri, const HttpSettings& settings,
                     const std::optional<HttpRequestOptions>& options = std::nullopt);
    ~HttpRandomAccess() override;

    FlagSet<StreamAccessCapability> capabilities() const override;
    // Drops the cached blocks, the stored body and the connection; later reads fail.
    void close() override;
    void flush() override {}
    std::uint64_t size() override { return m_length; }
    std::uint64_t readAt(std::uint64_t offset, std::uint64_t count, void* dst) override;
    std::uint64_t writeAt(std::uint64_t offset, std::uint64_t count, const void* src) override;
    std::string description() const override { return m_displayUri; }

private:
    class FirstAnswer;
    class BlockAnswer;

    // Fetches block `first` and the missing blocks after it, as many as `wanted` bytes need
    // and the cache holds, with one range request.
    void fetchFrom(std::uint64_t first, std::uint64_t wanted);
    // Replaces what the first answer gave with the whole resource, from one request.
    void downloadWhole();
    std::uint64_t blockSize(std::uint64_t index) const;

    std::string m_displayUri;
    std::unique_ptr<HttpTransfer> m_transfer;
    std::uint64_t m_blockBytes;
    std::uint64_t m_length = 0;
    std::string m_etag;
    std::string m_lastModified;
    // Sent as If-Range with later range requests: the strong ETag, or else Last-Modified.
    std::string m_ifRange;
    BlockCache m_cache;
    // Set when the server ignored the range request and sent the whole body.
    std::unique_ptr<TemporaryFile> m_wholeBody;
    bool m_open = true;
    std::mutex m_mutex;
};

}  // namespace tessik::detail
