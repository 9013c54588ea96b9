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
    std::uint64_t received = 0;
    std::exception_ptr failure;
    // The status of the first final (not 1xx) answer; 0 before it.
    long finalStatus = 0;
    // PUT only: the bytes to send, how many libcurl took, and how many it had taken when the
    // final answer began.
    const std::vector<std::uint8_t>* upload = nullptr;
    std::size_t uploaded = 0;
    std::size_t uploadedAtAnswer = 0;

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
            } else if (startsWithNoCase(line, "ETag:")) {
                r.etag = trimmed(line.substr(5));
            } else if (startsWithNoCase(line, "Last-Modified:")) {
                r.lastModified = trimmed(line.substr(14));
            } else if (startsWithNoCase(line, "Content-Range:")) {
                r.contentRange = trimmed(line.substr(14));
            }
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
            if (!exchange->bodyStarted && !exchange->start())
                return 0;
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

    static std::size_t onUpload(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        const std::size_t n = std::min(size * count, exchange->upload->size() - exchange->uploaded);
        std::copy_n(exchange->upload->data() + exchange->uploaded, n, buffer);
        exchange->uploaded += n;
        return n;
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

HttpTransfer::HttpTransfer(const Uri& uri, const HttpSettings& settings)
    : m_settings(settings),
      m_displayUri(uri.toDisplayString()),
      m_secure(uri.scheme() == "https"),
      m_handle(newHandle()) {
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
    curl_easy_setopt(m_handle.get(), CURLOPT_NOSIGNAL, 1L);
    // Only http and https, redirects included: a redirect never reaches a local file, and
    // one that leaves https for plain http is refused.
    curl_easy_setopt(m_handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_handle.get(), CURLOPT_REDIR_PROTOCOLS_STR,
                     m_secure ? "https" : "http,https");
    curl_easy_setopt(m_handle.get(), CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    curl_easy_setopt(m_handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_handle.get(), CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
    curl_easy_setopt(m_handle.get(), CURLOPT_TIMEOUT, settings.deadlineSeconds);
    curl_easy_setopt(m_handle.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_handle.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundle.empty())
        curl_easy_setopt(m_handle.get(), CURLOPT_CAINFO, settings.caBundle.c_str());
    curl_easy_setopt(m_handle.get(), CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_handle.get(), CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(m_handle.get(), CURLOPT_WRITEFUNCTION, &Exchange::onBody);
}

void HttpTransfer::applyCredentials() {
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
    const RequestHeaders requestHeaders(m_handle.get(), headers);
    curl_easy_setopt(m_handle.get(), CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(m_handle.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_handle.get(), CURLOPT_MAXREDIRS, m_settings.maxRedirects);
    curl_easy_setopt(m_handle.get(), CURLOPT_RANGE, range ? rangeText.c_str() : nullptr);
    Exchange exchange;
    exchange.accept = &accept;
    exchange.sink = &sink;
    HttpResponse response = perform(exchange);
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
    curl_easy_setopt(m_handle.get(), CURLOPT_READFUNCTION, &Exchange::onUpload);
    curl_easy_setopt(m_handle.get(), CURLOPT_INFILESIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
    const StatusFilter success = [](long status) { return status >= 200 && status < 300; };
    DiscardingSink sink;
    Exchange exchange;
    exchange.accept = &success;
    exchange.sink = &sink;
    exchange.upload = &body;
    curl_easy_setopt(m_handle.get(), CURLOPT_READDATA, &exchange);
    return perform(exchange);
}

HttpResponse HttpTransfer::perform(Exchange& exchange) {
    exchange.transfer = this;
    m_error[0] = '\0';
    applyCredentials();
    curl_easy_setopt(m_handle.get(), CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(m_handle.get(), CURLOPT_WRITEDATA, &exchange);
    const CURLcode code = curl_easy_perform(m_handle.get());
    if (exchange.failure)
        std::rethrow_exception(exchange.failure);
    if (exchange.refusedStatus != 0)
        throw Error(fmt::format("HTTP {} for {}", exchange.refusedStatus, m_displayUri));
    if (exchange.upload != nullptr && exchange.finalStatus != 0 &&
        (*exchange.accept)(exchange.finalStatus)) {
        // A success counts only after the whole body: an answer that began before libcurl
        // had the last byte (a 2xx in place of "100 Continue", or one given after reading a
        // part) means the rest went nowhere, whether or not the connection then failed.
        curl_off_t sent = 0;
        curl_easy_getinfo(m_handle.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
        const std::size_t total = exchange.upload->size();
        const std::size_t taken = std::min(exchange.uploadedAtAnswer,
                                           static_cast<std::size_t>(std::max<curl_off_t>(sent, 0)));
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
        std::string reason = m_error[0] != '\0' ? m_error : curl_easy_strerror(code);
        if (!m_password.empty()) {
            for (auto at = reason.find(m_password); at != std::string::npos;
                 at = reason.find(m_password))
                reason.erase(at, m_password.size());
        }
        throw Error(fmt::format("Cannot transfer {}: {}", m_displayUri, reason));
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
