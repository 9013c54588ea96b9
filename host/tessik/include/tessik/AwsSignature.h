#pragma once

#include <string>

namespace tessik {

// Keys and scope for signing HTTP requests with Signature Version 4, as Amazon S3 and the
// object stores compatible with it want them. The secret key and the session token are used
// only to sign and to authorise: no message, description or log of the data-model library
// shows either of them.
struct AwsSignature {
    std::string accessKeyId;
    std::string secretAccessKey;
    // Temporary keys come with a session token, sent (and signed) as x-amz-security-token;
    // empty for long-term keys.
    std::string sessionToken;
    // The region and service the signature is scoped to: lower-case letters, digits and "-".
    std::string region = "us-east-1";
    std::string service = "s3";
};

}  // namespace tessik
