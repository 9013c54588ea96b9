#pragma once

#include <optional>
#include <string>

#include "tessik/AwsSignature.h"

namespace tessik {

// How the requests for one resource are made and reported, beyond the process-wide
// tessik/HttpSettings.h. The defaults make the requests of plain URI access.
struct HttpRequestOptions {
    // Every request signed with Signature Version 4: an x-amz-date header, an
    // x-amz-content-sha256 header with the SHA-256 of the body, x-amz-security-token when
    // there is a session token, and the Authorization header. A signed request follows no
    // redirect (a signature holds for one host only): a 3xx answer is refused like any other
    // status that is not wanted. Without it, requests go unsigned (anonymous).
    std::optional<AwsSignature> signature;
    // How messages and description() name the resource ("s3://bucket/key"); empty: the URI
    // without its password.
    std::string displayName;
    // A refused answer whose body is an XML error document, as object stores send
    // (<Error><Code>...</Code><Message>...</Message></Error>), adds its code and message to
    // the error: "HTTP 403 for {name}: {code}: {message}". At most 16 KiB of such a body
    // is read.
    bool xmlErrorDetails = false;
};

}  // namespace tessik
