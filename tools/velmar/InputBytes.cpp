#include "InputBytes.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "pictures/PictureKind.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/ImageLocation.h"

namespace velmar::cli {

namespace {

constexpr std::size_t kBlock = 1 << 16;
// "RIFF", the size of what follows, "WEBP".
constexpr std::uint64_t kRiffHeader = 12;
// The most a stream that cannot be read twice is allowed to hold in memory: the size of the
// largest WebP file, far beyond any picture the tool can encode.
constexpr std::uint64_t kMostHeld = (std::uint64_t{1} << 32) + 8;

// Appends what `fd` holds to `bytes`, up to its end or until `bytes` holds `limit` bytes;
// the caller closes it.
void readDescriptor(int fd, const std::string& name, std::vector<std::uint8_t>& bytes,
                    std::uint64_t limit = UINT64_MAX) {
    while (bytes.size() < limit) {
        const std::size_t at = bytes.size();
        const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, limit - at));
        bytes.resize(at + block);
        const ssize_t n = ::read(fd, bytes.data() + at, block);
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            bytes.resize(at);
            if (n < 0)
                throw tessik::Error(fmt::format("Cannot read {}: {}", name, std::strerror(error)));
            return;
        }
        bytes.resize(at + static_cast<std::size_t>(n));
    }
}

// Runs `read` on the descriptor of a local file or of standard input ("-").
template <typename Read>
void withDescriptor(const std::string& input, Read read) {
    if (input == "-")
        return read(STDIN_FILENO, inputName(input));
    const std::string path = velmar::ImageLocation(input).path();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw tessik::Error(fmt::format("Cannot open {}: {}", path, std::strerror(errno)));
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    read(fd, path);
}

// A local regular file, read by positioned reads; it owns the descriptor.
class FileSource final : public tessik::RandomAccess {
public:
    FileSource(int fd, std::string path, std::uint64_t size)
        : m_fd(fd), m_path(std::move(path)), m_size(size) {}
    ~FileSource() override { close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override {
        return {tessik::StreamAccessCapability::READ, tessik::StreamAccessCapability::SEEK};
    }
    void close() override {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }
    void flush() override {}
    std::uint64_t size() override { return m_size; }
    std::uint64_t readAt(std::uint64_t offset, std::uint64_t count, void* dst) override {
        auto* out = static_cast<std::uint8_t*>(dst);
        std::uint64_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(m_fd, out + done, static_cast<std::size_t>(count - done),
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw tessik::Error(
                    fmt::format("Cannot read {}: {}", m_path, std::strerror(errno)));
            if (n == 0)
                break;
            done += static_cast<std::uint64_t>(n);
        }
        return done;
    }
    std::uint64_t writeAt(std::uint64_t, std::uint64_t, const void*) override {
        throw tessik::Error(fmt::format("Cannot write {}: opened for reading", m_path));
    }
    std::string description() const override { return m_path; }

private:
    int m_fd;
    std::string m_path;
    std::uint64_t m_size;
};

std::shared_ptr<tessik::RandomAccess> openThroughPlugin(const velmar::PluginLoader& plugins,
                                                        const velmar::ImageLocation& location) {
    const auto protocol = plugins.findProtocol(location.scheme());
    if (!protocol)
        throw tessik::Error(fmt::format("No protocol plugin for {} URIs", location.scheme()));
    return protocol->openRead(location.text(), {});
}

// Reads the first bytes of a stream, enough to tell what it holds, and the rest of a WebP
// file, as far as its RIFF header says and no further. The kind of picture it holds.
PictureKind readStreamStart(int fd, const std::string& name, std::vector<std::uint8_t>& bytes) {
    readDescriptor(fd, name, bytes, kRiffHeader);
    const PictureKind kind = pictureKindOf(bytes.data(), bytes.size());
    if (kind == PictureKind::WebP) {
        const std::uint64_t riffSize =
            bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint64_t>(bytes[7]) << 24;
        readDescriptor(fd, name, bytes, 8 + riffSize);
    }
    return kind;
}

// Reads the start of a stream that cannot be read twice, then as far as the file goes: a
// WebP file as far as its RIFF header says, a PNG, JPEG or Netpbm file to the stream's end
// (at most kMostHeld bytes), anything else no further than the bytes that tell what it is,
// so that an endless stream of something else (/dev/zero, `yes`) is refused at once. The
// bytes read are held in memory.
std::shared_ptr<tessik::RandomAccess> heldInMemory(int fd, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    const PictureKind kind = readStreamStart(fd, name, bytes);
    if (kind == PictureKind::Png || kind == PictureKind::Jpeg || kind == PictureKind::Netpbm) {
        readDescriptor(fd, name, bytes, kMostHeld + 1);
        if (bytes.size() > kMostHeld)
            throw tessik::Error(
                fmt::format("Cannot read {}: it holds more than {} bytes", name, kMostHeld));
    }
    return tessik::RandomAccessFactory::fromMemory(std::move(bytes));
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

std::shared_ptr<tessik::RandomAccess> openInputSource(const velmar::PluginLoader& plugins,
                                                      const std::string& input) {
    if (input == "-")
        return heldInMemory(STDIN_FILENO, inputName(input));
    const velmar::ImageLocation location(input);
    if (location.isUri())
        return openThroughPlugin(plugins, location);
    const std::string path = location.path();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw tessik::Error(fmt::format("Cannot open {}: {}", path, std::strerror(errno)));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        return heldInMemory(fd, path);
    }
    return std::make_shared<FileSource>(fd, path, static_cast<std::uint64_t>(status.st_size));
}

std::vector<std::uint8_t> readWebPStream(const std::string& input) {
    std::vector<std::uint8_t> bytes;
    withDescriptor(input,
                   [&](int fd, const std::string& name) { readStreamStart(fd, name, bytes); });
    return bytes;
}

std::string inputName(const std::string& input) {
    return input == "-" ? "standard input" : input;
}

}  // namespace velmar::cli
