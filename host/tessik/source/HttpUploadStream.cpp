/*
 * Collects an upload's bytes in memory and sends them with one PUT when the stream is closed; it
 * can be written and sought, and reading always throws.
 */
#include "HttpUploadStream.h"

#include <fmt/format.h>

#include "HttpTransfer.h"
#include "tessik/Error.h"
#include "tessik/HttpSettings.h"

namespace tessik::detail {

FlagSet<StreamAccessCapability> HttpUploadStream::capabilities() const {
    return {StreamAccessCapability::WRITE, StreamAccessCapability::SEEK};
}

std::uint64_t HttpUploadStream::read(std::uint64_t, void*) {
    throw Error(fmt::format("Upload stream for {} cannot be read", m_uri.toDisplayString()));
}

void HttpUploadStream::close() {
    // A second close sends nothing.
    if (!isOpen())
        return;
    MemoryStreamAccess::close();
    HttpTransfer(m_uri, httpSettings()).put(bytes());
}

}  // namespace tessik::detail
