/*
 * Reads an http or https resource by byte ranges behind the RandomAccess interface. The
 * constructor sends one range request for block 0 through HttpTransfer, and FirstAnswer, a body
 * sink, takes the length and validators from that answer or stores a whole body in a
 * TemporaryFile. readAt serves bytes from the BlockCache and calls fetchFrom for a missing block,
 * whose BlockAnswer checks that each later answer is a 206 for exactly the asked span of the same
 * version. Both sinks write straight into their owner's fields, and only their finish, called
 * after the transfer returns, commits the bytes.
 */
#include "HttpRandomAccess.h"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "tessik/Error.h"

namespace tessik::detail {

namespace {

// A Content-Range value: "bytes FIRST-LAST/TOTAL", "bytes FIRST-LAST/*" or "bytes */TOTAL".
struct ContentRange {
    // Absent when the span is "*"; otherwise the first and last byte, both inclusive.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> bytes;
    std::optional<std::uint64_t> total;
};

// Whole-string decimal parse: empty text, a sign, trailing characters or a value beyond 64 bits
// all give nullopt, so "12a" fails.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<ContentRange> parseContentRange(std::string_view text) {
    constexpr std::string_view unit = "bytes ";
    if (text.substr(0, unit.size()) != unit)
        return std::nullopt;
    text.remove_prefix(unit.size());
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    ContentRange range;
    const std::string_view span = text.substr(0, slash);
    const std::string_view total = text.substr(slash + 1);
    if (total != "*") {
        range.total = number(total);
        if (!range.total)
            return std::nullopt;
    }
    if (span != "*") {
        const auto dash = span.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        const auto first = number(span.substr(0, dash));
        const auto last = number(span.substr(dash + 1));
        if (!first || !last || *last < *first)
            return std::nullopt;
        range.bytes = std::make_pair(*first, *last);
    }
    return range;
}

constexpr long kOk = 200;
constexpr long kPartialContent = 206;
constexpr long kPreconditionFailed = 412;
constexpr long kRangeNotSatisfiable = 416;

// The validator a later range request can be made conditional on: a strong ETag (a weak one,
// W/"...", may stay the same while the bytes change), or else the Last-Modified date; empty
// when the answer has neither.
std::string ifRangeValidator(const HttpResponse& response) {
    // rfind at position 0 only tests the prefix: a weak ETag falls back to Last-Modified, which
    // may itself be empty.
    if (!response.etag.empty() && response.etag.rfind("W/", 0) != 0)
        return response.etag;
    return response.lastModified;
}

}  // namespace

// The answer to the opening request: the first block with the length and validators, the
// whole body when the server ignores ranges, or nothing for an empty resource. Also the
// answer to the request for the whole resource, which only 200 may answer.
class HttpRandomAccess::FirstAnswer final : public HttpBodySink {
public:
    explicit FirstAnswer(HttpRandomAccess& owner) : m_owner(owner) {}

    void begin(const HttpResponse& response) override {
        const std::string& uri = m_owner.m_displayUri;
        // A 200 means the range was ignored. The cache is cleared because downloadWhole reuses
        // this sink after the first answer has already cached block 0.
        if (response.status == kOk) {
            m_owner.m_cache.clear();
            m_owner.m_wholeBody = std::make_unique<TemporaryFile>("the body of " + uri);
            return;
        }
        const auto range = parseContentRange(response.contentRange);
        if (response.status == kRangeNotSatisfiable) {
            // Only an empty resource has no first byte to send. A server that does not say
            // the length (object stores answer so for empty objects) is asked for the whole
            // resource instead.
            if (!range || !range->total) {
                // write then drops the 416's own body, and the constructor calls downloadWhole.
                m_rangeRefused = true;
                return;
            }
            if (range->bytes || range->total != 0)
                throw Error(fmt::format("HTTP {} for {}", response.status, uri));
            return;
        }
        // Any other status reaching here is 206, since the constructor's filter passes only 200,
        // 206 and 416.
        if (!range || !range->bytes || range->bytes->first != 0) {
            throw Error(
                fmt::format("Cannot transfer {}: answer for another range than asked", uri));
        }
        if (!range->total) {
            throw Error(fmt::format("Cannot transfer {}: the server gave no length", uri));
        }
        // The announced total is held to the cap before any byte arrives, not just the first
        // block.
        if (*range->total > m_owner.m_transfer->settings().maxBodyBytes) {
            throw Error(fmt::format("Cannot transfer {}: body larger than {} bytes", uri,
                                    m_owner.m_transfer->settings().maxBodyBytes));
        }
        m_owner.m_length = *range->total;
        m_owner.m_etag = response.etag;
        m_owner.m_lastModified = response.lastModified;
        m_owner.m_ifRange = ifRangeValidator(response);
        // blockSize uses the length just set: for a 300-byte resource with 1024-byte blocks it is
        // 300, so only "bytes 0-299/300" is accepted.
        m_expected = m_owner.blockSize(0);
        if (range->bytes->second + 1 != m_expected) {
            throw Error(
                fmt::format("Cannot transfer {}: answer for another range than asked", uri));
        }
        m_block.reserve(m_expected);
    }

    void write(const std::uint8_t* bytes, std::size_t count) override {
        if (m_rangeRefused)
            return;  // the refusal's own text
        if (m_owner.m_wholeBody) {
            m_owner.m_wholeBody->append(bytes, count);
            return;
        }
        // More bytes than the range asked is an error, not a truncation.
        if (m_block.size() + count > m_expected) {
            throw Error(fmt::format("Cannot transfer {}: more bytes than the range asked",
                                    m_owner.m_displayUri));
        }
        m_block.insert(m_block.end(), bytes, bytes + count);
    }

    // After the transfer: the body is complete, or it is an error.
    void finish() {
        // A whole body's length is what actually arrived.
        if (m_owner.m_wholeBody) {
            m_owner.m_length = m_owner.m_wholeBody->size();
            return;
        }
        if (m_block.size() != m_expected) {
            throw Error(fmt::format("Cannot transfer {}: {} of {} bytes received",
                                    m_owner.m_displayUri, m_block.size(), m_expected));
        }
        // An empty resource caches nothing; readAt returns before touching the cache when the
        // length is 0.
        if (m_expected > 0)
            m_owner.m_cache.insert(0, std::move(m_block));
    }

    // Whether the server refused the first range without telling the length.
    bool rangeRefused() const { return m_rangeRefused; }

private:
    HttpRandomAccess& m_owner;
    std::uint64_t m_expected = 0;
    BlockCache::Block m_block;
    bool m_rangeRefused = false;
};

// The answer to a later range request: consecutive blocks of the same version of the file.
class HttpRandomAccess::BlockAnswer final : public HttpBodySink {
public:
    // One buffer per block, reserved for that block's exact size: with length 2500 and 1024-byte
    // blocks, blocks 1 and 2 reserve 1024 and 452.
    BlockAnswer(HttpRandomAccess& owner, std::uint64_t firstBlock, std::uint64_t blockCount)
        : m_owner(owner), m_firstBlock(firstBlock) {
        for (std::uint64_t i = 0; i < blockCount; ++i)
            m_blocks.emplace_back().reserve(owner.blockSize(firstBlock + i));
    }

    void begin(const HttpResponse& response) override {
        const std::string& uri = m_owner.m_displayUri;
        const bool sameValidators =
            response.etag == m_owner.m_etag && response.lastModified == m_owner.m_lastModified;
        // The request carried If-Range: the whole resource or a refusal means that it no
        // longer has the first answer's validator, unless the answer shows that very one.
        if (response.status == kPreconditionFailed ||
            (response.status == kOk &&
             (!sameValidators ||
              (response.contentLength >= 0 &&
               static_cast<std::uint64_t>(response.contentLength) != m_owner.m_length)))) {
            throw Error(fmt::format("{} changed while it was being read", uri));
        }
        // A 200 with the same validators and length still fails here: a whole resource cannot
        // stand in for the asked range.
        if (response.status != kPartialContent) {
            throw Error(fmt::format(
                "Cannot transfer {}: the server stopped answering range requests", uri));
        }
        const auto range = parseContentRange(response.contentRange);
        const std::uint64_t first = m_firstBlock * m_owner.m_blockBytes;
        // A different total or different validators means another version, even on a 206.
        if (!range || range->total != m_owner.m_length || !sameValidators)
            throw Error(fmt::format("{} changed while it was being read", uri));
        if (!range->bytes || range->bytes->first != first ||
            range->bytes->second + 1 != first + expectedBytes()) {
            throw Error(
                fmt::format("Cannot transfer {}: answer for another range than asked", uri));
        }
    }

    // Splits incoming bytes across the block buffers; one chunk may end a block and start the
    // next. With 1024-byte blocks, chunks of 600 and 600 put 424 of the second in block 0, move
    // m_current on, then 176 in block 1.
    void write(const std::uint8_t* bytes, std::size_t count) override {
        while (count > 0) {
            if (m_current == m_blocks.size()) {
                throw Error(fmt::format("Cannot transfer {}: more bytes than the range asked",
                                        m_owner.m_displayUri));
            }
            BlockCache::Block& block = m_blocks[m_current];
            const std::size_t room = m_owner.blockSize(m_firstBlock + m_current) - block.size();
            const std::size_t n = std::min(room, count);
            block.insert(block.end(), bytes, bytes + n);
            bytes += n;
            count -= n;
            if (block.size() == m_owner.blockSize(m_firstBlock + m_current))
                ++m_current;
        }
    }

    // After the transfer: every block complete and cached, or an error.
    void finish() {
        if (m_current != m_blocks.size()) {
            std::uint64_t received = 0;
            for (const auto& block : m_blocks)
                received += block.size();
            throw Error(fmt::format("Cannot transfer {}: {} of {} bytes received",
                                    m_owner.m_displayUri, received, expectedBytes()));
        }
        // Blocks are cached only once all of them arrived, so a failed transfer adds nothing to
        // the cache.
        for (std::size_t i = 0; i < m_blocks.size(); ++i)
            m_owner.m_cache.insert(m_firstBlock + i, std::move(m_blocks[i]));
    }

    // The span's byte count, shorter than count times the block size when the run reaches the
    // resource's last block.
    std::uint64_t expectedBytes() const {
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < m_blocks.size(); ++i)
            bytes += m_owner.blockSize(m_firstBlock + i);
        return bytes;
    }

private:
    HttpRandomAccess& m_owner;
    std::uint64_t m_firstBlock;
    std::vector<BlockCache::Block> m_blocks;
    std::size_t m_current = 0;
};

// Whether options are given, not what they hold, decides if the path is sent as written.
HttpRandomAccess::HttpRandomAccess(const Uri& uri, const HttpSettings& settings,
                                   const std::optional<HttpRequestOptions>& options)
    : m_transfer(std::make_unique<HttpTransfer>(
          uri, settings, options.value_or(HttpRequestOptions{}), options.has_value())),
      m_blockBytes(settings.blockBytes),
      m_cache(settings.cacheBlocks) {
    m_displayUri = m_transfer->displayUri();
    // A zero block size would underflow the first range's end and divide by zero in readAt.
    if (m_blockBytes == 0 || settings.cacheBlocks == 0)
        throw InvalidArgument("HTTP block size and cache size must be positive");
    FirstAnswer answer(*this);
    const StatusFilter accept = [](long status) {
        return status == kOk || status == kPartialContent || status == kRangeNotSatisfiable;
    };
    // Block 0 is asked as bytes 0 to blockBytes-1; a shorter resource is answered with fewer
    // bytes.
    m_transfer->get(std::make_pair(std::uint64_t{0}, m_blockBytes - 1), accept, answer);
    // Must follow the transfer: it checks the byte count and caches block 0.
    answer.finish();
    // The rest would come from later requests, and without a validator nothing would tell
    // whether they answer for the same version: one request gives one version.
    if (answer.rangeRefused() || (!m_wholeBody && m_length > m_blockBytes && m_ifRange.empty()))
        downloadWhole();
}

// Only 200 passes, and no range or If-Range is sent. FirstAnswer then clears the cached block and
// stores the body in a temporary file.
void HttpRandomAccess::downloadWhole() {
    FirstAnswer answer(*this);
    const StatusFilter accept = [](long status) { return status == kOk; };
    m_transfer->get(std::nullopt, accept, answer);
    answer.finish();
}

HttpRandomAccess::~HttpRandomAccess() = default;

FlagSet<StreamAccessCapability> HttpRandomAccess::capabilities() const {
    return {StreamAccessCapability::READ, StreamAccessCapability::SEEK};
}

// Taken under the lock so a concurrent readAt sees either state; the transfer is destroyed, so
// every later read must stop at the m_open check.
void HttpRandomAccess::close() {
    const std::lock_guard lock(m_mutex);
    m_open = false;
    m_cache.clear();
    m_wholeBody.reset();
    m_transfer.reset();
}

// Bytes in block index: the full size, the remainder for the last block, 0 past the end. With
// length 2500 and 1024-byte blocks, block 2 has 452 and block 3 has 0.
std::uint64_t HttpRandomAccess::blockSize(std::uint64_t index) const {
    const std::uint64_t start = index * m_blockBytes;
    return start >= m_length ? 0 : std::min(m_blockBytes, m_length - start);
}

std::uint64_t HttpRandomAccess::readAt(std::uint64_t offset, std::uint64_t count, void* dst) {
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        throw Error(fmt::format("{} is closed", m_displayUri));
    if (offset >= m_length)
        return 0;
    // After clamping, a read ending past the end returns fewer bytes than asked.
    count = std::min(count, m_length - offset);
    // A whole body is read from its file, bypassing the block cache.
    if (m_wholeBody)
        return m_wholeBody->readAt(offset, count, dst);
    auto* out = static_cast<std::uint8_t*>(dst);
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t position = offset + done;
        const std::uint64_t index = position / m_blockBytes;
        const std::uint64_t within = position % m_blockBytes;
        const BlockCache::Block* block = m_cache.find(index);
        if (block == nullptr) {
            // Passes the bytes still wanted, counted from the start of this block, to size the
            // run. With 1024-byte blocks, reading 3000 bytes at offset 1500 asks for block 1 with
            // 476+3000=3476 bytes, which is four blocks.
            fetchFrom(index, within + (count - done));
            block = m_cache.find(index);
        }
        const std::uint64_t n = std::min<std::uint64_t>(block->size() - within, count - done);
        std::memcpy(out + done, block->data() + within, n);
        done += n;
    }
    return done;
}

void HttpRandomAccess::fetchFrom(std::uint64_t first, std::uint64_t wanted) {
    // Only called with a non-zero length, since readAt returns first when offset >= m_length, so
    // this cannot underflow.
    const std::uint64_t lastBlock = (m_length - 1) / m_blockBytes;
    const std::uint64_t needed = (wanted + m_blockBytes - 1) / m_blockBytes;
    std::uint64_t count = 1;
    // The run always holds block first. It stops when enough bytes are covered, at the cache's
    // capacity, at the last block, or before a block already cached.
    while (count < needed && count < m_cache.capacity() && first + count <= lastBlock &&
           !m_cache.contains(first + count)) {
        ++count;
    }
    BlockAnswer answer(*this, first, count);
    const std::uint64_t start = first * m_blockBytes;
    const StatusFilter accept = [](long status) {
        return status == kOk || status == kPartialContent || status == kPreconditionFailed;
    };
    // The span ends at start + expectedBytes - 1, so the last block's shorter size is asked
    // exactly; If-Range is added only when m_ifRange is non-empty.
    m_transfer->get(std::make_pair(start, start + answer.expectedBytes() - 1), accept, answer,
                    m_ifRange);
    answer.finish();
}

std::uint64_t HttpRandomAccess::writeAt(std::uint64_t, std::uint64_t, const void*) {
    throw Error(fmt::format("{} is read-only", m_displayUri));
}

}  // namespace tessik::detail
