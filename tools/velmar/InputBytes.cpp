#include "InputBytes.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "tessik/Error.h"
#include "velmar/ImageLocation.h"

namespace velmar::cli {

namespace {

constexpr std::size_t kBlock = 1 << 16;

// Reads `fd` to its end; the caller closes it.
std::vector<std::uint8_t> readDescriptor(int fd, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    while (true) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kBlock);
        const ssize_t n = ::read(fd, bytes.data() + at, kBlock);
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            bytes.resize(at);
            if (n < 0)
                throw tessik::Error(fmt::format("Cannot read {}: {}", name, std::strerror(error)));
            return bytes;
        }
        bytes.resize(at + static_cast<std::size_t>(n));
    }
}

std::vector<std::uint8_t> readLocalFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw tessik::Error(fmt::format("Cannot open {}: {}", path, std::strerror(errno)));
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    return readDescriptor(fd, path);
}

std::vector<std::uint8_t> readThroughPlugin(const velmar::PluginLoader& plugins,
                                            const velmar::ImageLocation& location) {
    const auto protocol = plugins.findProtocol(location.scheme());
    if (!protocol)
        throw tessik::Error(fmt::format("No protocol plugin for {} URIs", location.scheme()));
    return readAllBytes(*protocol->openRead(location.text(), {}));
}

}  // namespace

std::vector<std::uint8_t> readAllBytes(tessik::RandomAccess& source) {
    std::vector<std::uint8_t> bytes;
    while (true) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kBlock);
        const std::uint64_t n = source.readAt(at, kBlock, bytes.data() + at);
        bytes.resize(at + n);
        if (n == 0)
            return bytes;
    }
}

std::vector<std::uint8_t> readInputBytes(const velmar::PluginLoader& plugins,
                                         const std::string& input) {
    if (input == "-")
        return readDescriptor(STDIN_FILENO, inputName(input));
    const velmar::ImageLocation location(input);
    if (!location.isUri())
        return readLocalFile(location.path());
    return readThroughPlugin(plugins, location);
}

std::string inputName(const std::string& input) {
    return input == "-" ? "standard input" : input;
}

}  // namespace velmar::cli
