/*
 * Hashes a payload of known size with OpenSSL's SHA-256. The payload is pulled through the reader
 * callback in chunks of at most 1 MiB, and the digest is formatted as lower-case hex. Error
 * messages carry the caller's name.
 */
#include "PayloadHash.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <memory>
#include <vector>

#include "tessik/Error.h"

namespace tessik::detail {

std::string sha256Hex(std::uint64_t size, const PayloadReader& read, const std::string& name) {
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw Error(fmt::format("Cannot transfer {}: SHA-256 is not available", name));
    constexpr std::uint64_t kChunk = 1 << 20;
    // The buffer holds min(size, 1,048,576) bytes, so a 300-byte body uses 300. A size of 0 skips
    // the loop and hashes no bytes.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(size, kChunk)));
    std::uint64_t done = 0;
    while (done < size) {
        const std::uint64_t n = read(done, std::min(size - done, kChunk), chunk.data());
        // A reader that gives nothing before `size` would stop progress, so it ends the transfer
        // with an error.
        if (n == 0) {
            throw Error(
                fmt::format("Cannot transfer {}: the request body ended after {} of {} bytes", name,
                            done, size));
        }
        EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(n));
        done += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    hex.reserve(2 * length);
    // Each byte becomes two hex digits: 32 digest bytes give 64 characters.
    for (unsigned int i = 0; i < length; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

}  // namespace tessik::detail
