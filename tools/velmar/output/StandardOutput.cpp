#include "StandardOutput.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "Failure.h"

namespace velmar::cli {

namespace {

class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(int fd) : m_fd(fd) {}
    void write(const std::uint8_t* data, std::size_t count) override {
        while (count > 0) {
            const ssize_t n = ::write(m_fd, data, count);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                throw Failure("standard output",
                              std::string("Cannot write: ") + std::strerror(n < 0 ? errno : EIO));
            }
            data += n;
            count -= static_cast<std::size_t>(n);
        }
    }

private:
    int m_fd;
};

}  // namespace

ByteSink& standardOutput() {
    static DescriptorSink sink(STDOUT_FILENO);
    return sink;
}

void printOut(std::string_view text) {
    standardOutput().write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace velmar::cli
