#pragma once

#include <curl/curl.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessik/HttpRequest.h"
#include "tessik/HttpRequestOptions.h"
#include "tessik/HttpSettings.h"
#include "tessik/Uri.h"

namespace tessik::detail {

// What a server said about the body it is sending.
struct HttpResponse {
    long status = 0;
    // -1 when the server did not announce the length (a chunked body).
    std::int64_t contentLength = -1;
    std::string contentRange;
    std::string etag;
    std::string lastModified;
    // Every header line of the answer: name in lower case, value trimmed.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Receives the body of an accepted answer. begin() sees the answer before its first byte and
// may refuse it by throwing; write() takes the bytes in order and may throw to stop the
// transfer. Exceptions never pass through libcurl: the transfer stops and rethrows them.
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    virtual void begin(const HttpResponse& response) = 0;
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// The statuses whose body is wanted; any other status fails with "HTTP {status} for {uri}",
// and its body is not downloaded (but for an XML error document when the options ask for
// its details).
using StatusFilter = std::function<bool(long status)>;

// One libcurl handle for one resource, reused for its consecutive requests (so they share a
// connection), configured with the settings it was made with: only http and https, no
// redirect from https to another scheme, the connection, stall and overall deadlines, the
// body cap. Credentials from the URI go only to its origin (scheme, host and port). Messages
// name the URI without its password, or as the options name it.
//
// With a signature in the options every request is signed (Signature Version 4) with those
// keys instead of the URI's, and follows no redirect. No message ever holds the secret key
// or the session token.
class HttpTransfer {
public:
    // `pathAsWritten`: the URL's path is sent as written, without removing "." and ".."
    // segments (requests made with options, whose URLs name object keys).
    HttpTransfer(const Uri& uri, const HttpSettings& settings,
                 const HttpRequestOptions& options = {}, bool pathAsWritten = false);
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // A GET of the resource (the bytes from `first` to `last` when given), redirects followed.
    // With a range, a non-empty `ifRange` (a strong ETag or a Last-Modified date) is sent as
    // If-Range, so that a server whose resource no longer has that validator answers with the
    // whole new resource (200) instead of a part of it. Returns the final answer; its body
    // went to `sink`. Later requests go where the redirects led.
    HttpResponse get(std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
                     const StatusFilter& accept, HttpBodySink& sink,
                     const std::string& ifRange = {});
    // A PUT of `body`, no redirect followed. Success is a 2xx answer that came after the whole
    // body was sent; any other answer fails, and so does one that came before the last byte
    // (the server did not take the whole body). The answer's body is dropped.
    HttpResponse put(const std::vector<std::uint8_t>& body);
    // `request` (its URL, method, headers and body; the URI the transfer was made with only
    // names it in messages), no redirect followed. See tessik::sendHttpRequest.
    HttpReply send(const HttpRequest& request);

    // The URI for messages: as given, without its password, or the options' display name.
    const std::string& displayUri() const { return m_displayUri; }
    const HttpSettings& settings() const { return m_settings; }

private:
    struct Exchange;
    // Performs the request set up on the handle, with `headers` added (and signed when the
    // options ask for it, with `payloadHash` as the body's hash).
    HttpResponse perform(Exchange& exchange, std::vector<std::string> headers,
                         const std::string& payloadHash);
    // Sets the credentials for a request to m_url: the signing keys, or those of the URI when
    // it goes to their origin, none otherwise.
    void applyCredentials();
    // The reason of a failed transfer, without any secret.
    std::string withoutSecrets(std::string text) const;

    HttpSettings m_settings;
    std::optional<AwsSignature> m_signature;
    bool m_xmlErrorDetails = false;
    std::string m_url;
    std::string m_displayUri;
    // "scheme://host:port" of the URI as given: the one place its credentials may go.
    std::string m_origin;
    bool m_hasUser = false;
    bool m_hasPassword = false;
    std::string m_user;
    std::string m_password;
    bool m_secure;
    struct HandleCleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    std::unique_ptr<CURL, HandleCleanup> m_handle;
    char m_error[CURL_ERROR_SIZE] = {};
};

}  // namespace tessik::detail
