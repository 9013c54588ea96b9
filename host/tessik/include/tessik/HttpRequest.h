#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessik/Export.h"
#include "tessik/HttpRequestOptions.h"
#include "tessik/RandomAccess.h"

namespace tessik {

// The body of a request: `size` bytes of `source` from `offset`. They are read when the
// request is sent (and once more before, to sign them), never all held in memory at once.
struct HttpRequestBody {
    std::shared_ptr<RandomAccess> source;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// One HTTP request of any method, for callers that speak a protocol over HTTP (an object
// store's API).
struct HttpRequest {
    // "GET", "HEAD", "PUT", "POST", "DELETE", ...: upper-case letters only.
    std::string method = "GET";
    // An absolute "http" or "https" URL, path and query written exactly as they are to be
    // sent (and signed): percent-encoded by the caller.
    std::string url;
    // Further header lines as name and value; names and values without line breaks.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<HttpRequestBody> body;
    // The statuses that are an answer; any other is the error "HTTP {status} for {name}".
    // Empty: any 2xx.
    std::vector<long> acceptedStatuses;
    // The largest answer body kept; a longer one is an error.
    std::uint64_t maxReplyBytes = 1 << 20;
};

// The final answer to a request (no redirect is followed).
struct TESSIK_API HttpReply {
    long status = 0;
    // The header lines of the answer, names in lower case, in the order received.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (compared without case); empty when absent.
    std::string header(std::string_view name) const;
};

// Sends `request` with `options` (signature, names in messages) under the process-wide
// settings (tessik/HttpSettings.h: deadlines, certificates; maxBodyBytes does not apply,
// maxReplyBytes does). Throws tessik::Error when no accepted answer arrives: "HTTP {status}
// for {name}" (with the XML error details the options ask for), "Cannot transfer {name}:
// {reason}" for a failed connection or transfer, a body longer than maxReplyBytes, or a 2xx
// that came before the server received the whole request body ("the server answered
// before it received the whole body ({sent} of {total} bytes sent)"). A request body whose
// source fails to read ends the transfer with the source's exception. tessik::InvalidArgument
// for a request that cannot be sent as given (another scheme, a bad method, a header line
// break, a body beyond its source, a HEAD with a body). tessik::Error "HTTP access is not
// available: {reason}" when the HTTP module cannot be loaded. No redirect is followed: a
// 3xx is an answer like any other.
TESSIK_API HttpReply sendHttpRequest(const HttpRequest& request,
                                     const HttpRequestOptions& options = {});

}  // namespace tessik
