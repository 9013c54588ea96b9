/*
 * Parses and builds "s3" URIs and does the percent-encoding that both they and signed requests
 * need. parseS3Uri compares the scheme without regard to case and takes the bucket up to the first
 * "/". It refuses a bad bucket name, a "?" or "#" in the key and a "%" that starts no escape, and
 * only then decodes the key. s3Uri encodes every byte of a key that is not unreserved, so that
 * parseS3Uri gives the key back.
 */
#include "S3Uri.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>

#include "tessik/Error.h"

namespace velmar::s3 {

namespace {

constexpr std::string_view kScheme = "s3://";

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool hasPercentEscapeAt(std::string_view text, std::size_t at) {
    // True only when two hex digits follow: "%2" at the end of the text and "%2G" both fail.
    return at + 2 < text.size() && hexValue(text[at + 1]) >= 0 && hexValue(text[at + 2]) >= 0;
}

[[noreturn]] void invalid(const std::string& uri, std::string_view why) {
    throw tessik::InvalidArgument(fmt::format("Invalid S3 URI: {} ({})", uri, why));
}

// Bucket names: letters, digits, ".", "-" and, in old buckets, "_".
bool isBucketName(std::string_view name) {
    return !name.empty() && name.size() <= 255 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '_';
           });
}

}  // namespace

S3Location parseS3Uri(const std::string& uri) {
    const bool scheme = uri.size() >= kScheme.size() &&
                        std::equal(kScheme.begin(), kScheme.end(), uri.begin(), [](char a, char b) {
                            return a == std::tolower(static_cast<unsigned char>(b));
                        });
    if (!scheme)
        invalid(uri, "it does not start with s3://");
    const std::string_view rest = std::string_view(uri).substr(kScheme.size());
    const auto slash = rest.find('/');
    const std::string_view bucket = rest.substr(0, slash);
    if (!isBucketName(bucket))
        invalid(uri, "no valid bucket name after s3://");
    const std::string_view key =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (key.find_first_of("?#") != std::string_view::npos)
        invalid(uri, "\"?\" and \"#\" are written %3F and %23 in a key");
    for (std::size_t at = key.find('%'); at != std::string_view::npos; at = key.find('%', at + 1)) {
        if (!hasPercentEscapeAt(key, at))
            invalid(uri, "a \"%\" that starts no escape is written %25 in a key");
    }
    return {std::string(bucket), percentDecode(key, false)};
}

std::string s3Uri(const std::string& bucket, const std::string& key) {
    return std::string(kScheme) + bucket + "/" + uriEncode(key, true);
}

std::string uriEncode(std::string_view text, bool keepSlash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte) || (keepSlash && c == '/')) {
            out += c;
        } else {
            out += '%';
            // High four bits, then low four: a space (0x20) becomes "%20", a byte 0xC3 becomes
            // "%C3".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Lower-case hex is accepted as well, so "%2f" gives "/"; i then skips the two digits it
        // used.
        if (text[i] == '%' && hasPercentEscapeAt(text, i)) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace velmar::s3
