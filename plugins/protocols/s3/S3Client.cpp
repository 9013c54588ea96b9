/*
 * Builds and sends the S3 REST requests of the plugin. Each method fills a tessik::HttpRequest
 * with a URL from url() and a cap on the reply size, then passes it to send(), which adds the
 * signing keys, the display name and XML error details through options(). listPage reads
 * ListObjectsV2 one page at a time and returns the token for the next call. An upload in parts
 * calls createMultipartUpload for an id and uploadPart for each part's ETag. It then calls
 * completeMultipartUpload with those ETags in order, or abortMultipartUpload to drop the parts.
 * Only the configuration is kept between calls.
 */
#include "S3Client.h"

#include <fmt/format.h>
#include <algorithm>

#include "S3Xml.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "tessik/Uri.h"

namespace velmar::s3 {

namespace {

// A page lists at most 1000 keys of at most 1024 bytes, each percent-encoded at worst to
// three times its length, with some 300 bytes of other elements.
constexpr std::uint64_t kMaxListingPageBytes = 8 << 20;
// Answers that hold an id or an ETag.
constexpr std::uint64_t kMaxSmallAnswerBytes = 1 << 20;

// A bucket name that can be the first label of a host name.
bool isHostLabel(const std::string& bucket) {
    // Names with dots, upper-case letters or more than 63 characters fail this test and are
    // addressed path-style.
    return bucket.size() <= 63 && std::all_of(bucket.begin(), bucket.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

}  // namespace

std::string S3Client::url(const S3Location& location, const std::string& query) const {
    // Only the key is percent-encoded here; the bucket is appended as it is.
    const std::string key = uriEncode(location.key, true);
    std::string url;
    if (!m_config.endpoint.empty()) {
        url = m_config.endpoint + "/" + location.bucket + (key.empty() ? "" : "/" + key);
    } else {
        // Regions starting with "cn-" use the China domain: "cn-north-1" gives host
        // "s3.cn-north-1.amazonaws.com.cn", and "eu-west-1" gives "s3.eu-west-1.amazonaws.com".
        const std::string domain =
            m_config.region.rfind("cn-", 0) == 0 ? "amazonaws.com.cn" : "amazonaws.com";
        const std::string host = "s3." + m_config.region + "." + domain;
        url = isHostLabel(location.bucket)
                  ? "https://" + location.bucket + "." + host + "/" + key
                  : "https://" + host + "/" + location.bucket + (key.empty() ? "" : "/" + key);
    }
    return query.empty() ? url : url + "?" + query;
}

tessik::HttpRequestOptions S3Client::options(const std::string& name) const {
    tessik::HttpRequestOptions options;
    options.signature = m_config.signature;
    options.displayName = name;
    options.xmlErrorDetails = true;
    return options;
}

tessik::HttpReply S3Client::send(tessik::HttpRequest request, const std::string& name) const {
    return tessik::sendHttpRequest(request, options(name));
}

bool S3Client::exists(const S3Location& location, const std::string& name) const {
    tessik::HttpRequest request;
    request.method = "HEAD";
    request.url = url(location);
    // 404 is listed as accepted so that a missing object comes back as a reply with that status,
    // and so as false.
    request.acceptedStatuses = {200, 404};
    return send(std::move(request), name).status == 200;
}

std::shared_ptr<tessik::RandomAccess> S3Client::openRead(const S3Location& location,
                                                         const std::string& name) const {
    // The reader gets the same options as the other calls, so its range requests are signed and
    // named the same way.
    return tessik::RandomAccessFactory::openURIRead(tessik::Uri(url(location)), options(name));
}

ListingPage S3Client::listPage(const std::string& bucket, const std::string& prefix,
                               const std::optional<std::string>& continuationToken,
                               const std::string& name) const {
    // Keys come percent-encoded (encoding-type=url): XML cannot carry every byte a key may
    // hold. 1000 keys a page is the most a store sends. The parameters are in the order of
    // their names, as signing wants them.
    std::string query;
    // continuation-token sorts before encoding-type by name, so it goes first; prefix sorts last
    // and goes at the end.
    if (continuationToken)
        query += "continuation-token=" + uriEncode(*continuationToken, false) + "&";
    query += "encoding-type=url&list-type=2&max-keys=1000";
    if (!prefix.empty())
        query += "&prefix=" + uriEncode(prefix, false);
    tessik::HttpRequest request;
    request.url = url({bucket, ""}, query);
    // 8 << 20 is 8 MiB, which exceeds the worst case in the constant's comment: 1000 keys × 1024
    // bytes × 3 is about 3.1 MB, plus about 0.3 MB of other elements.
    request.maxReplyBytes = kMaxListingPageBytes;
    const tessik::HttpReply reply = send(std::move(request), name);
    // A 200 answer whose body is anything other than a ListBucketResult is refused here, rather
    // than being read as an empty listing.
    if (rootElement(reply.body) != "ListBucketResult") {
        throw tessik::Error(
            fmt::format("Cannot list {}: the server's answer is not a bucket listing", name));
    }
    // A server that ignored encoding-type sends the keys as they are.
    const bool encoded = elementText(reply.body, "EncodingType") == "url";
    ListingPage page;
    // Keys are decoded only when the server confirms encoding-type=url, so a raw key holding "%41"
    // from a server that ignored it is not turned into "A".
    for (auto& key : elementTexts(reply.body, "Key"))
        page.keys.push_back(encoded ? percentDecode(key, true) : std::move(key));
    if (elementText(reply.body, "IsTruncated") == "true") {
        page.continuationToken = elementText(reply.body, "NextContinuationToken");
        // A truncated page must carry a new, non-empty token; a missing or repeated token would
        // make the caller's loop ask for the same page forever.
        if (!page.continuationToken || page.continuationToken->empty() ||
            page.continuationToken == continuationToken) {
            throw tessik::Error(fmt::format(
                "Cannot list {}: the server's listing goes on without a new continuation token",
                name));
        }
    }
    return page;
}

void S3Client::putObject(const S3Location& location, const tessik::HttpRequestBody& body,
                         const std::string& name) const {
    tessik::HttpRequest request;
    request.method = "PUT";
    request.url = url(location);
    request.body = body;
    request.maxReplyBytes = kMaxSmallAnswerBytes;
    // Nothing is read from the reply.
    send(std::move(request), name);
}

std::string S3Client::createMultipartUpload(const S3Location& location,
                                            const std::string& name) const {
    tessik::HttpRequest request;
    request.method = "POST";
    // POST with the "uploads" query starts an upload in parts, instead of writing the object.
    request.url = url(location, "uploads=");
    request.maxReplyBytes = kMaxSmallAnswerBytes;
    const tessik::HttpReply reply = send(std::move(request), name);
    const auto id = elementText(reply.body, "UploadId");
    // An empty id is refused as well, because the later calls put it in their URLs.
    if (!id || id->empty()) {
        throw tessik::Error(
            fmt::format("Cannot upload {}: the server gave no id for a multipart upload", name));
    }
    return *id;
}

std::string S3Client::uploadPart(const S3Location& location, const std::string& uploadId,
                                 int partNumber, const tessik::HttpRequestBody& body,
                                 const std::string& name) const {
    tessik::HttpRequest request;
    request.method = "PUT";
    // partNumber sorts before uploadId, so the query stays in name order; the id is encoded
    // because the server chooses its characters.
    request.url = url(
        location, fmt::format("partNumber={}&uploadId={}", partNumber, uriEncode(uploadId, false)));
    request.body = body;
    request.maxReplyBytes = kMaxSmallAnswerBytes;
    const tessik::HttpReply reply = send(std::move(request), name);
    // The ETag comes from a reply header, not the body, and is returned exactly as sent; escapeXml
    // makes it fit inside the completion document later.
    const std::string etag = reply.header("ETag");
    if (etag.empty()) {
        throw tessik::Error(
            fmt::format("Cannot upload {}: the server gave no ETag for part {}", name, partNumber));
    }
    return etag;
}

void S3Client::completeMultipartUpload(const S3Location& location, const std::string& uploadId,
                                       const std::vector<std::string>& etags,
                                       const std::string& name) const {
    std::string xml = "<CompleteMultipartUpload>";
    // Part numbers are positions plus one, so etags[0] is part 1; the parts must have been
    // uploaded under those numbers.
    for (std::size_t i = 0; i < etags.size(); ++i) {
        xml += fmt::format("<Part><PartNumber>{}</PartNumber><ETag>{}</ETag></Part>", i + 1,
                           escapeXml(etags[i]));
    }
    xml += "</CompleteMultipartUpload>";
    tessik::HttpRequest request;
    request.method = "POST";
    request.url = url(location, "uploadId=" + uriEncode(uploadId, false));
    request.headers = {{"Content-Type", "application/xml"}};
    // The document goes from an in-memory reader as a body that starts at 0 and has length
    // xml.size().
    request.body = tessik::HttpRequestBody{
        tessik::RandomAccessFactory::fromMemory(std::vector<std::uint8_t>(xml.begin(), xml.end())),
        0, xml.size()};
    request.maxReplyBytes = kMaxSmallAnswerBytes;
    const tessik::HttpReply reply = send(std::move(request), name);
    // The answer starts before the object is assembled, so a failure to assemble it comes
    // as an error document under status 200. (Amazon S3 names the result
    // CompleteMultipartUploadResult; some compatible servers ...Response.)
    const std::string root = rootElement(reply.body);
    // Any root starting with "CompleteMultipartUpload" counts as success, which covers both names
    // in the comment above. An "Error" root gives "Code: Message", and any other root gives the
    // generic message.
    if (root.rfind("CompleteMultipartUpload", 0) != 0) {
        const auto code = root == "Error" ? elementText(reply.body, "Code") : std::nullopt;
        const auto message = root == "Error" ? elementText(reply.body, "Message") : std::nullopt;
        throw tessik::Error(fmt::format("Cannot complete the upload of {}: {}", name,
                                        code ? *code + ": " + message.value_or("")
                                             : std::string("the server's answer is not a result")));
    }
}

void S3Client::abortMultipartUpload(const S3Location& location, const std::string& uploadId,
                                    const std::string& name) const {
    tessik::HttpRequest request;
    request.method = "DELETE";
    request.url = url(location, "uploadId=" + uriEncode(uploadId, false));
    // 200 and 204 both count as success for the DELETE.
    request.acceptedStatuses = {200, 204, 404};
    request.maxReplyBytes = kMaxSmallAnswerBytes;
    send(std::move(request), name);
}

}  // namespace velmar::s3
