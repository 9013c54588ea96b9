/*
 * Parses a URI with Boost.URL and keeps the original text along with its parts, which stay
 * percent-encoded except the scheme, which is lower-cased. The display and decoded-path methods
 * parse the stored text again.
 */
#include "tessik/Uri.h"

#include <fmt/format.h>
#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include "tessik/Error.h"

namespace tessik {

Uri::Uri(const std::string& text) : m_text(text) {
    const auto parsed = boost::urls::parse_uri(text);
    if (!parsed)
        throw InvalidArgument(fmt::format("Invalid URI: {}", text));
    const boost::urls::url_view& uri = *parsed;
    m_scheme = std::string(uri.scheme());
    // Lower-casing lets "HTTP" and "http" compare equal.
    std::transform(m_scheme.begin(), m_scheme.end(), m_scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    m_hasAuthority = uri.has_authority();
    m_userInfo = std::string(uri.encoded_userinfo());
    m_host = std::string(uri.encoded_host());
    m_port = std::string(uri.port());
    m_path = std::string(uri.encoded_path());
    // Query and fragment are set only when the URI has them.
    if (uri.has_query())
        m_query = std::string(uri.encoded_query());
    if (uri.has_fragment())
        m_fragment = std::string(uri.encoded_fragment());
}

std::string Uri::toDisplayString() const {
    // Without a ':' in the user info there is no password to hide, so the text is returned as
    // given.
    if (m_userInfo.find(':') == std::string::npos)
        return m_text;
    boost::urls::url url(*boost::urls::parse_uri(m_text));
    // Drops the password but keeps the user name.
    url.remove_password();
    return std::string(url.buffer());
}

std::string Uri::decodedPath() const {
    // path() decodes percent escapes, so "/a%20b" becomes "/a b".
    return boost::urls::parse_uri(m_text)->path();
}

}  // namespace tessik
