#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "S3Config.h"
#include "S3Uri.h"
#include "tessik/HttpRequest.h"
#include "tessik/RandomAccess.h"

namespace velmar::s3 {

// One page of a bucket's listing.
struct ListingPage {
    std::vector<std::string> keys;
    // Where the next page starts; none on the last page.
    std::optional<std::string> continuationToken;
};

// The S3 API calls the plugin makes, over the data-model library's HTTP requests, signed
// with the configuration's keys (or anonymous without them). Objects are addressed
// path-style on a configured endpoint (ENDPOINT/BUCKET/KEY), virtual-hosted on Amazon S3
// (https://BUCKET.s3.REGION.amazonaws.com/KEY; path-style there for bucket names that
// cannot be a host name). Failures are tessik::Error naming `name`, the "s3" URI the caller
// gave, with the server's error code and message: "HTTP 403 for s3://b/k: AccessDenied:
// Access Denied".
class S3Client {
public:
    explicit S3Client(S3Config config) : m_config(std::move(config)) {}

    // HEAD of the object (of the bucket for an empty key): true for 200, false for 404.
    bool exists(const S3Location& location, const std::string& name) const;
    // The object, read lazily with range requests through the data-model library's block
    // reader.
    std::shared_ptr<tessik::RandomAccess> openRead(const S3Location& location,
                                                   const std::string& name) const;
    // One page of ListObjectsV2 for the keys that start with `prefix`.
    ListingPage listPage(const std::string& bucket, const std::string& prefix,
                         const std::optional<std::string>& continuationToken,
                         const std::string& name) const;
    // PutObject with `body` as the whole object.
    void putObject(const S3Location& location, const tessik::HttpRequestBody& body,
                   const std::string& name) const;
    // CreateMultipartUpload: the upload's id.
    std::string createMultipartUpload(const S3Location& location, const std::string& name) const;
    // UploadPart: the part's ETag.
    std::string uploadPart(const S3Location& location, const std::string& uploadId, int partNumber,
                           const tessik::HttpRequestBody& body, const std::string& name) const;
    // CompleteMultipartUpload of the parts whose ETags are given, part 1 first. Also an
    // error when the answer is 200 but its body an error document, as S3 may send.
    void completeMultipartUpload(const S3Location& location, const std::string& uploadId,
                                 const std::vector<std::string>& etags,
                                 const std::string& name) const;
    // AbortMultipartUpload; an upload that is gone already (404) counts as aborted.
    void abortMultipartUpload(const S3Location& location, const std::string& uploadId,
                              const std::string& name) const;

    // The URL of the object (of the bucket for an empty key), with `query` (already encoded
    // and in the order Signature Version 4 wants: by name) when not empty.
    std::string url(const S3Location& location, const std::string& query = {}) const;

private:
    tessik::HttpRequestOptions options(const std::string& name) const;
    tessik::HttpReply send(tessik::HttpRequest request, const std::string& name) const;

    S3Config m_config;
};

}  // namespace velmar::s3
