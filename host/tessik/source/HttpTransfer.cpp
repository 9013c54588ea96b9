#include "HttpTransfer.h"

#include <fmt/format.h>
#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cctype>
#include <charconv>
#include <exception>
#include <mutex>
#include <new>

#include "PayloadHash.h"
#include "XmlErrorDetails.h"
#include "tessik/Error.h"

namespace tessik::detail {

namespace {

void initializeCurl() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Error("HTTP access cannot be initialized");
    });
}

// libcurl's global set-up runs once, before the first handle: curl_easy_init would
// otherwise do it itself, which is not thread-safe.
CURL* newHandle() {
    initializeCurl();
    CURL* handle = curl_easy_init();
    if (handle == nullptr)
        throw Error("HTTP access cannot be initialized");
    return handle;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && std::equal(prefix, prefix + n, text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The status code of a status line ("HTTP/1.1 200 OK"); 0 when it has none.
long statusOf(const std::string& line) {
    const auto space = line.find(' ');
    long status = 0;
    if (space != std::string::npos)
        std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
    return status;
}

// "scheme://host:port" of an absolute URL, in lower case, with the scheme's port when none
// is written; empty when the URL cannot be parsed.
std::string originOf(const std::string& url) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return {};
    std::string origin =
        std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_host()) + ":";
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (parsed->has_port() && !parsed->port().empty())
        return origin + std::to_string(parsed->port_number());
    return origin + (parsed->scheme_id() == boost::urls::scheme::https ? "443" : "80");
}

// Request headers set on a handle for one request and taken off again when it ends.
class RequestHeaders {
public:
    RequestHeaders(CURL* handle, const std::vector<std::string>& lines) : m_handle(handle) {
        for (const auto& line : lines) {
            curl_slist* longer = curl_slist_append(m_list, line.c_str());
            if (longer == nullptr) {
                curl_slist_free_all(m_list);
                throw std::bad_alloc();
            }
            m_list = longer;
        }
        curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, m_list);
    }
    ~RequestHeaders() {
        curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(m_list);
    }
    RequestHeaders(const RequestHeaders&) = delete;
    RequestHeaders& operator=(const RequestHeaders&) = delete;

private:
    CURL* m_handle;
    curl_slist* m_list = nullptr;
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Refuses keys that would not make a well-formed request. The messages never show the
// secret key or the session token, nor the key id (which may be a secret key put in its
// place by mistake).
void checkSignature(const AwsSignature& signature) {
    const auto scopePart = [](const std::string& text) {
        return !text.empty() && text.size() <= 64 &&
               std::all_of(text.begin(), text.end(), [](unsigned char c) {
                   return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
               });
    };
    if (!scopePart(signature.region))
        throw InvalidArgument(fmt::format("Invalid AWS region: {}", signature.region));
    if (!scopePart(signature.service))
        throw InvalidArgument(fmt::format("Invalid AWS service name: {}", signature.service));
    const auto& id = signature.accessKeyId;
    if (id.empty() || id.size() > 128 || !std::all_of(id.begin(), id.end(), [](unsigned char c) {
            return c > 0x20 && c < 0x7F && c != '/' && c != ',';
        })) {
        throw InvalidArgument(
            "Invalid AWS access key id: it must be 1 to 128 printable characters without "
            "spaces, \"/\" or \",\"");
    }
    if (signature.secretAccessKey.empty() ||
        signature.secretAccessKey.find('\0') != std::string::npos) {
        throw InvalidArgument("Invalid AWS secret access key: it is empty or holds a NUL");
    }
    if (std::any_of(signature.sessionToken.begin(), signature.sessionToken.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
        throw InvalidArgument("Invalid AWS session token: it holds a control character");
    }
}

// The longest refused answer read for its XML error document.
constexpr std::size_t kMaxErrorDocument = 16 * 1024;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// The state of one request, as its callbacks see it.
struct HttpTransfer::Exchange {
    HttpTransfer* transfer = nullptr;
    const StatusFilter* accept = nullptr;
    HttpBodySink* sink = nullptr;
    HttpResponse response;
    bool bodyStarted = false;
    long refusedStatus = 0;
    // The start of a refused answer's body, kept when its XML error details are wanted.
    std::string errorDocument;
    std::uint64_t received = 0;
    std::exception_ptr failure;
    // The status of the first final (not 1xx) answer; 0 before it.
    long finalStatus = 0;
    // Requests with a body: its size, where its bytes come from, how many libcurl took, and
    // how many it had taken when the final answer began.
    bool uploading = false;
    std::uint64_t uploadSize = 0;
    PayloadReader readUpload;
    std::uint64_t uploaded = 0;
    std::uint64_t uploadedAtAnswer = 0;

    [[noreturn]] void tooLarge() const {
        throw Error(fmt::format("Cannot transfer {}: body larger than {} bytes",
                                transfer->displayUri(), transfer->settings().maxBodyBytes));
    }

    // Sees each header line of each answer (redirects and interim answers included); a
    // status line starts a new answer.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        try {
            const std::string line(data, size * count);
            HttpResponse& r = exchange->response;
            if (startsWithNoCase(line, "HTTP/")) {
                r = HttpResponse{};
                const long status = statusOf(line);
                if (exchange->finalStatus == 0 && (status < 100 || status >= 200)) {
                    exchange->finalStatus = status;
                    exchange->uploadedAtAnswer = exchange->uploaded;
                }
                return size * count;
            }
            const auto colon = line.find(':');
            if (colon == std::string::npos || colon == 0)
                return size * count;
            std::string name = lowerCase(line.substr(0, colon));
            std::string value = trimmed(line.substr(colon + 1));
            if (name == "etag") {
                r.etag = value;
            } else if (name == "last-modified") {
                r.lastModified = value;
            } else if (name == "content-range") {
                r.contentRange = value;
            }
            r.headers.emplace_back(std::move(name), std::move(value));
        } catch (...) {
            exchange->failure = std::current_exception();
            return 0;
        }
        return size * count;
    }

    // Takes the body of the final answer; refuses it at the first byte when its status is
    // not wanted or it is announced larger than the cap.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        const std::size_t n = size * count;
        try {
            if (exchange->refusedStatus != 0 || (!exchange->bodyStarted && !exchange->start()))
                return exchange->keepErrorDocument(data, n) ? n : 0;
            exchange->received += n;
            if (exchange->received > exchange->transfer->settings().maxBodyBytes)
                exchange->tooLarge();
            exchange->sink->write(reinterpret_cast<const std::uint8_t*>(data), n);
        } catch (...) {
            exchange->failure = std::current_exception();
            return 0;
        }
        return n;
    }

    bool start() {
        CURL* handle = transfer->m_handle.get();
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        response.contentLength = length;
        if (!(*accept)(response.status)) {
            refusedStatus = response.status;
            return false;
        }
        if (length > 0 && static_cast<std::uint64_t>(length) > transfer->settings().maxBodyBytes)
            tooLarge();
        bodyStarted = true;
        sink->begin(response);
        return true;
    }

    // Keeps the start of a refused answer's body when its error details are wanted; false
    // ends the transfer (not wanted, or too long to be an error document).
    bool keepErrorDocument(const char* data, std::size_t n) {
        if (!transfer->m_xmlErrorDetails || errorDocument.size() + n > kMaxErrorDocument)
            return false;
        errorDocument.append(data, n);
        return true;
    }

    static std::size_t onUpload(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        try {
            const std::uint64_t want =
                std::min<std::uint64_t>(size * count, exchange->uploadSize - exchange->uploaded);
            if (want == 0)
                return 0;
            const std::uint64_t n = exchange->readUpload(exchange->uploaded, want, buffer);
            if (n == 0) {
                throw Error(fmt::format(
                    "Cannot transfer {}: the request body ended after {} of {} bytes",
                    exchange->transfer->displayUri(), exchange->uploaded, exchange->uploadSize));
            }
            exchange->uploaded += n;
            return static_cast<std::size_t>(n);
        } catch (...) {
            exchange->failure = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
    }
};

namespace {

// Drops what it is given: the answer to an upload is never shown.
class DiscardingSink final : public HttpBodySink {
public:
    void begin(const HttpResponse&) override {}
    void write(const std::uint8_t*, std::size_t) override {}
};

}  // namespace

HttpTransfer::HttpTransfer(const Uri& uri, const HttpSettings& settings,
                           const HttpRequestOptions& options, bool pathAsWritten)
    : m_settings(settings),
      m_signature(options.signature),
      m_xmlErrorDetails(options.xmlErrorDetails),
      m_displayUri(options.displayName.empty() ? uri.toDisplayString() : options.displayName),
      m_secure(uri.scheme() == "https"),
      m_handle(newHandle()) {
    if (m_signature)
        checkSignature(*m_signature);
    // Credentials go to libcurl apart from the URL, never with it, and are set for each
    // request by its origin (applyCredentials).
    boost::urls::url url(*boost::urls::parse_uri(uri.toString()));
    if (url.has_userinfo()) {
        m_hasUser = true;
        m_user = url.user();
        if (url.has_password()) {
            m_hasPassword = true;
            m_password = url.password();
        }
        url.remove_userinfo();
    }
    m_url = std::string(url.buffer());
    m_origin = originOf(m_url);
    CURL* handle = m_handle.get();
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Only http and https, redirects included: a redirect never reaches a local file, and
    // one that leaves https for plain http is refused.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, m_secure ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, settings.deadlineSeconds);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundle.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caBundle.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    if (pathAsWritten)
        curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    if (m_signature) {
        const std::string scope = "aws:amz:" + m_signature->region + ":" + m_signature->service;
        curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, scope.c_str());
    }
}

void HttpTransfer::applyCredentials() {
    if (m_signature) {
        curl_easy_setopt(m_handle.get(), CURLOPT_USERNAME, m_signature->accessKeyId.c_str());
        curl_easy_setopt(m_handle.get(), CURLOPT_PASSWORD, m_signature->secretAccessKey.c_str());
        return;
    }
    // libcurl itself drops them on a redirect to another origin within one request (and
    // CURLOPT_UNRESTRICTED_AUTH stays off); a later request sent straight to where such a
    // redirect led must go without them as well.
    const bool own = m_hasUser && !m_origin.empty() && originOf(m_url) == m_origin;
    curl_easy_setopt(m_handle.get(), CURLOPT_USERNAME, own ? m_user.c_str() : nullptr);
    curl_easy_setopt(m_handle.get(), CURLOPT_PASSWORD,
                     own && m_hasPassword ? m_password.c_str() : nullptr);
}

HttpResponse HttpTransfer::get(std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
                               const StatusFilter& accept, HttpBodySink& sink,
                               const std::string& ifRange) {
    const std::string rangeText =
        range ? fmt::format("{}-{}", range->first, range->second) : std::string();
    std::vector<std::string> headers;
    if (range && !ifRange.empty())
        headers.push_back("If-Range: " + ifRange);
    curl_easy_setopt(m_handle.get(), CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(m_handle.get(), CURLOPT_HTTPGET, 1L);
    // A signature holds for one host: a signed request is not redirected.
    curl_easy_setopt(m_handle.get(), CURLOPT_FOLLOWLOCATION, m_signature ? 0L : 1L);
    curl_easy_setopt(m_handle.get(), CURLOPT_MAXREDIRS, m_settings.maxRedirects);
    curl_easy_setopt(m_handle.get(), CURLOPT_RANGE, range ? rangeText.c_str() : nullptr);
    Exchange exchange;
    exchange.accept = &accept;
    exchange.sink = &sink;
    HttpResponse response = perform(exchange, std::move(headers), kEmptyPayloadHash);
    // Later requests go where the redirects led, so they are not redirected again.
    long redirects = 0;
    char* effective = nullptr;
    curl_easy_getinfo(m_handle.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    if (redirects > 0 &&
        curl_easy_getinfo(m_handle.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
        m_url = effective;
    }
    return response;
}

HttpResponse HttpTransfer::put(const std::vector<std::uint8_t>& body) {
    curl_easy_setopt(m_handle.get(), CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(m_handle.get(), CURLOPT_RANGE, nullptr);
    curl_easy_setopt(m_handle.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_handle.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_handle.get(), CURLOPT_INFILESIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
    const StatusFilter success = [](long status) { return status >= 200 && status < 300; };
    DiscardingSink sink;
    Exchange exchange;
    exchange.accept = &success;
    exchange.sink = &sink;
    exchange.uploading = true;
    exchange.uploadSize = body.size();
    exchange.readUpload = [&body](std::uint64_t offset, std::uint64_t count, void* dst) {
        std::copy_n(body.data() + offset, count, static_cast<std::uint8_t*>(dst));
        return count;
    };
    const std::string hash =
        m_signature ? sha256Hex(body.size(), exchange.readUpload, m_displayUri) : std::string();
    return perform(exchange, {}, hash);
}

namespace {

// Keeps an answer's body, up to the cap the transfer was made with.
class KeepingSink final : public HttpBodySink {
public:
    void begin(const HttpResponse&) override {}
    void write(const std::uint8_t* bytes, std::size_t count) override {
        body.append(reinterpret_cast<const char*>(bytes), count);
    }
    std::string body;
};

}  // namespace

HttpReply HttpTransfer::send(const HttpRequest& request) {
    CURL* handle = m_handle.get();
    curl_easy_setopt(handle, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(handle, CURLOPT_RANGE, nullptr);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
    const std::uint64_t bodySize = request.body ? request.body->size : 0;
    // libcurl's own kinds of request, renamed where the method is another.
    const char* kind = "GET";
    if (request.method == "HEAD") {
        kind = "HEAD";
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        kind = "POST";
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
    } else if (request.method == "PUT" || request.body) {
        kind = "PUT";
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bodySize));
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    if (request.method != kind)
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    const std::vector<long>& wanted = request.acceptedStatuses;
    const StatusFilter accept = [&wanted](long status) {
        return wanted.empty() ? status >= 200 && status < 300
                              : std::find(wanted.begin(), wanted.end(), status) != wanted.end();
    };
    KeepingSink sink;
    Exchange exchange;
    exchange.accept = &accept;
    exchange.sink = &sink;
    exchange.uploading = request.method == "POST" || request.method == "PUT" || request.body;
    exchange.uploadSize = bodySize;
    if (request.body) {
        const HttpRequestBody& body = *request.body;
        exchange.readUpload = [&body](std::uint64_t offset, std::uint64_t count, void* dst) {
            return body.source->readAt(body.offset + offset, count, dst);
        };
    } else {
        exchange.readUpload = [](std::uint64_t, std::uint64_t, void*) { return std::uint64_t{0}; };
    }
    std::vector<std::string> headers;
    for (const auto& [name, value] : request.headers)
        headers.push_back(name + ": " + value);
    std::string hash;
    if (m_signature) {
        hash = bodySize == 0 ? kEmptyPayloadHash
                             : sha256Hex(bodySize, exchange.readUpload, m_displayUri);
    }
    HttpResponse response = perform(exchange, std::move(headers), hash);
    return HttpReply{response.status, std::move(response.headers), std::move(sink.body)};
}

std::string HttpTransfer::withoutSecrets(std::string text) const {
    std::vector<std::string> secrets = {m_password};
    if (m_signature)
        secrets.insert(secrets.end(), {m_signature->secretAccessKey, m_signature->sessionToken});
    for (const auto& secret : secrets) {
        if (secret.empty())
            continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret))
            text.erase(at, secret.size());
    }
    return text;
}

HttpResponse HttpTransfer::perform(Exchange& exchange, std::vector<std::string> headers,
                                   const std::string& payloadHash) {
    exchange.transfer = this;
    m_error[0] = '\0';
    applyCredentials();
    if (m_signature) {
        // libcurl signs every header set here; the body's hash is one of them.
        headers.push_back("x-amz-content-sha256: " + payloadHash);
        if (!m_signature->sessionToken.empty())
            headers.push_back("x-amz-security-token: " + m_signature->sessionToken);
    }
    const RequestHeaders requestHeaders(m_handle.get(), headers);
    curl_easy_setopt(m_handle.get(), CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(m_handle.get(), CURLOPT_WRITEDATA, &exchange);
    if (exchange.uploading) {
        curl_easy_setopt(m_handle.get(), CURLOPT_READFUNCTION, &Exchange::onUpload);
        curl_easy_setopt(m_handle.get(), CURLOPT_READDATA, &exchange);
    }
    const CURLcode code = curl_easy_perform(m_handle.get());
    if (exchange.failure)
        std::rethrow_exception(exchange.failure);
    if (exchange.refusedStatus != 0) {
        throw Error(fmt::format("HTTP {} for {}{}", exchange.refusedStatus, m_displayUri,
                                withoutSecrets(xmlErrorDetails(exchange.errorDocument))));
    }
    if (exchange.uploading && exchange.finalStatus >= 200 && exchange.finalStatus < 300) {
        // A success counts only after the whole body: an answer that began before libcurl
        // had the last byte (a 2xx in place of "100 Continue", or one given after reading a
        // part) means the rest went nowhere, whether or not the connection then failed.
        curl_off_t sent = 0;
        curl_easy_getinfo(m_handle.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
        const std::uint64_t total = exchange.uploadSize;
        const std::uint64_t taken = std::min(
            exchange.uploadedAtAnswer, static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0)));
        if (taken < total) {
            throw Error(fmt::format(
                "Cannot transfer {}: the server answered before it received the whole body ({} "
                "of {} bytes sent)",
                m_displayUri, taken, total));
        }
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        throw Error(fmt::format("Cannot transfer {}: redirect to a scheme other than {} refused",
                                m_displayUri, m_secure ? "https" : "http or https"));
    }
    if (code != CURLE_OK) {
        const std::string reason = m_error[0] != '\0' ? m_error : curl_easy_strerror(code);
        throw Error(fmt::format("Cannot transfer {}: {}", m_displayUri, withoutSecrets(reason)));
    }
    if (!exchange.bodyStarted) {
        // No body came: the status alone decides, and an accepted empty answer still opens.
        curl_easy_getinfo(m_handle.get(), CURLINFO_RESPONSE_CODE, &exchange.response.status);
        if (!(*exchange.accept)(exchange.response.status))
            throw Error(fmt::format("HTTP {} for {}", exchange.response.status, m_displayUri));
        exchange.response.contentLength = 0;
        exchange.sink->begin(exchange.response);
    }
    return exchange.response;
}

}  // namespace tessik::detail
