#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tessik/AwsSignature.h"

namespace velmar::s3 {

// Where the requests for "s3" URIs go and how they are signed, found the way every S3
// client finds them.
struct S3Config {
    // The keys, with the region in their scope; none: requests go unsigned (anonymous), for
    // public buckets.
    std::optional<tessik::AwsSignature> signature;
    std::string region;
    // An S3-compatible server ("http://127.0.0.1:9000"), addressed path-style
    // (ENDPOINT/BUCKET/KEY), without a trailing "/"; empty: Amazon S3 itself.
    std::string endpoint;
};

// The value of an environment variable; none when it is unset. An empty value counts as
// unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The configuration from the environment:
// - keys: AWS_ACCESS_KEY_ID with AWS_SECRET_ACCESS_KEY (and AWS_SESSION_TOKEN); otherwise
//   aws_access_key_id, aws_secret_access_key (and aws_session_token) of the profile
//   AWS_PROFILE (or "default") in the shared credentials file AWS_SHARED_CREDENTIALS_FILE
//   (or ~/.aws/credentials); otherwise none. One key of a pair without the other, a profile
//   named by AWS_PROFILE that is missing or has no keys, and a credentials file that cannot
//   be read are errors (tessik::Error), never a silent fall back to anonymous requests;
// - region: AWS_REGION, else AWS_DEFAULT_REGION (lower-case letters, digits and "-";
//   tessik::InvalidArgument otherwise), else "us-east-1";
// - endpoint: AWS_ENDPOINT_URL_S3, else AWS_ENDPOINT_URL (an "http" or "https" URL without
//   user, query or fragment; tessik::InvalidArgument otherwise), else none.
// No message shows a secret key or a session token.
S3Config configFromEnvironment(const EnvironmentLookup& lookup);

// The same from the process's environment, read at the call.
S3Config configFromEnvironment();

}  // namespace velmar::s3
