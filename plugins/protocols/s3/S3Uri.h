#pragma once

#include <string>
#include <string_view>

namespace velmar::s3 {

// An object, or with an empty key a whole bucket, as an "s3" URI names it.
struct S3Location {
    std::string bucket;
    // The object's key as stored: percent-decoding done.
    std::string key;
};

// Parses "s3://BUCKET/KEY" (the scheme in any case). The key is everything after the first
// "/" behind the bucket, percent-decoded ("%20" is a space, "%25" a percent sign, "+" stays
// a plus sign); characters a URI would have to encode (a space, non-ASCII letters) are
// taken as they are. "s3://BUCKET" and "s3://BUCKET/" name the bucket (an empty key). A
// "?" or "#" is refused rather than guessed at: in a key they are written %3F and %23.
// tessik::InvalidArgument "Invalid S3 URI: {uri} ({why})" for anything else.
S3Location parseS3Uri(const std::string& uri);

// The URI of an object: "s3://BUCKET/" and the key with every byte but the unreserved
// characters (letters, digits, "-", ".", "_", "~") and "/" percent-encoded, so that
// parseS3Uri gives the key back exactly, whatever it holds.
std::string s3Uri(const std::string& bucket, const std::string& key);

// Percent-encoding as Signature Version 4 wants it in paths and queries: every byte but the
// unreserved characters as "%XX" (upper-case hex); "/" kept when `keepSlash`.
std::string uriEncode(std::string_view text, bool keepSlash);

// Undoes percent-encoding; with `plusIsSpace` a "+" is a space (as in the keys of a listing
// asked for with encoding-type=url). A "%" not followed by two hex digits stays as written.
std::string percentDecode(std::string_view text, bool plusIsSpace);

}  // namespace velmar::s3
