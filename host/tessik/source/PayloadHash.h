#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessik::detail {

// Reads up to `count` bytes from `offset` into `dst` and returns how many it read.
using PayloadReader =
    std::function<std::uint64_t(std::uint64_t offset, std::uint64_t count, void* dst)>;

// The SHA-256 of `size` bytes that `read` gives from offset 0, in lower-case hex, as
// Signature Version 4 names a request body. tessik::Error "Cannot transfer {name}: the
// request body ended after {n} of {size} bytes" when `read` gives fewer.
std::string sha256Hex(std::uint64_t size, const PayloadReader& read, const std::string& name);

// The SHA-256 of nothing, the body of a GET or HEAD.
inline const std::string kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace tessik::detail
