/*
 * Chooses how one output target is written and gives the stream its bytes go to; finish() makes
 * the output final. "-" gets the shared standard output stream. A local location gets a file
 * stream into AtomicOutput's temporary file, renamed over the target by finish(). Any other
 * location gets the stream that openTarget returns from the protocol plugin, which finish()
 * closes.
 */
#include "Destination.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <cerrno>
#include <cstring>

#include "AtomicOutput.h"
#include "DescriptorStream.h"
#include "StandardOutput.h"
#include "tessik/Error.h"
#include "velmar/ImageLocation.h"
#include "velmar/ImageOpening.h"

namespace velmar::cli {

namespace {

class StandardOutputDestination final : public Destination {
public:
    std::shared_ptr<tessik::StreamAccess> stream() override { return standardOutput(); }
    // Nothing to finish: each write already reached descriptor 1, and standard output stays open
    // for later outputs.
    void finish() override {}
};

// The temporary file next to the target, written as the target: its failures name the
// target.
class LocalFileDestination final : public Destination {
public:
    explicit LocalFileDestination(const std::string& path) : m_output(path) {
        // AtomicOutput has already created the temporary file, so it is opened without O_CREAT.
        // O_CLOEXEC keeps the descriptor from child processes.
        const int fd = ::open(m_output.temporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            throw tessik::Error(fmt::format("Cannot write {}: {}", path, std::strerror(errno)));
        }
        // Named by the target path so that write failures name it, and owned so that close()
        // closes the descriptor.
        m_stream = std::make_shared<DescriptorStream>(fd, path, true);
    }
    std::shared_ptr<tessik::StreamAccess> stream() override { return m_stream; }
    void finish() override {
        // Closing first means a failed close throws before the rename, leaving the target as it
        // was.
        m_stream->close();
        m_output.commit();
    }

private:
    AtomicOutput m_output;
    std::shared_ptr<DescriptorStream> m_stream;
};

class ProtocolDestination final : public Destination {
public:
    explicit ProtocolDestination(std::shared_ptr<tessik::StreamAccess> stream)
        : m_stream(std::move(stream)) {}
    std::shared_ptr<tessik::StreamAccess> stream() override { return m_stream; }
    void finish() override { m_stream->close(); }

private:
    std::shared_ptr<tessik::StreamAccess> m_stream;
};

}  // namespace

std::unique_ptr<Destination> Destination::open(const velmar::PluginLoader& plugins,
                                               const std::string& target) {
    // "-" is tested before any parsing as a location.
    if (target == "-")
        return std::make_unique<StandardOutputDestination>();
    const velmar::ImageLocation location(target);
    if (location.isLocal())
        return std::make_unique<LocalFileDestination>(location.path());
    return std::make_unique<ProtocolDestination>(velmar::openTarget(plugins, location));
}

}  // namespace velmar::cli
