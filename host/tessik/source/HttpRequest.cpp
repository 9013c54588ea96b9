/*
 * Checks a caller's HTTP request and passes it to the HTTP module, and looks up reply headers by
 * name. sendHttpRequest runs check first, which refuses a bad scheme, method, header or body range
 * before the module is loaded or anything is sent. HttpReply::header matches names without regard
 * to case.
 */
#include "tessik/HttpRequest.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>

#include "HttpAccess.h"
#include "tessik/Error.h"
#include "tessik/Uri.h"

namespace tessik {

namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A header name: the token characters of HTTP.
bool isToken(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                      std::string_view::npos;
    });
}

bool hasLineBreakOrNul(const std::string& text) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end the set before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

// Refuses a request that cannot be sent as given, before anything is sent.
void check(const HttpRequest& request, const Uri& uri) {
    if (uri.scheme() != "http" && uri.scheme() != "https") {
        throw InvalidArgument(
            fmt::format("Unsupported URI scheme {} in {}", uri.scheme(), uri.toDisplayString()));
    }
    // Upper-case letters only: "get" or "M-SEARCH" is refused.
    if (request.method.empty() || !std::all_of(request.method.begin(), request.method.end(),
                                               [](char c) { return c >= 'A' && c <= 'Z'; })) {
        throw InvalidArgument(fmt::format("Invalid HTTP method: {}", request.method));
    }
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || hasLineBreakOrNul(value))
            throw InvalidArgument(fmt::format("Invalid HTTP header: {}", name));
    }
    if (request.body && request.method == "HEAD")
        throw InvalidArgument("A HEAD request has no body");
    if (request.body) {
        const HttpRequestBody& body = *request.body;
        if (!body.source)
            throw InvalidArgument("Request body without a source");
        const std::uint64_t available = body.source->size();
        // Written as a subtraction so offset plus size cannot overflow: with a 100-byte source,
        // offset 90 and size 20 are refused.
        if (body.offset > available || body.size > available - body.offset) {
            throw InvalidArgument(
                fmt::format("Request body beyond the end of {}", body.source->description()));
        }
    }
}

}  // namespace

// The first match wins when a header repeats; an absent header gives an empty string, the same as
// one sent empty.
std::string HttpReply::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalNoCase(key, name))
            return value;
    }
    return {};
}

HttpReply sendHttpRequest(const HttpRequest& request, const HttpRequestOptions& options) {
    // The check runs before httpSend, so an invalid request never loads the HTTP module.
    check(request, Uri(request.url));
    return detail::httpSend(request, options);
}

}  // namespace tessik
