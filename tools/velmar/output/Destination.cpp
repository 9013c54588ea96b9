#include "Destination.h"

#include <fmt/format.h>

#include "AtomicOutput.h"
#include "StandardOutput.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

namespace velmar::cli {

namespace {

// Bytes written to a data-model stream; a short write is a failure.
class StreamSink final : public ByteSink {
public:
    explicit StreamSink(std::shared_ptr<tessik::StreamAccess> stream)
        : m_stream(std::move(stream)) {}
    void write(const std::uint8_t* data, std::size_t count) override {
        if (count > 0 && m_stream->write(count, data) != count)
            throw tessik::Error(fmt::format("Cannot write {}", m_stream->description()));
    }

private:
    std::shared_ptr<tessik::StreamAccess> m_stream;
};

class StandardOutputDestination final : public Destination {
public:
    ByteSink& bytes() override { return standardOutput(); }
    void finish() override {}
};

class LocalFileDestination final : public Destination {
public:
    explicit LocalFileDestination(const std::string& path)
        : m_output(path),
          m_stream(tessik::StreamAccessFactory::openFileWrite(m_output.temporaryPath())),
          m_sink(m_stream) {}
    ByteSink& bytes() override { return m_sink; }
    void finish() override {
        m_stream->close();
        m_output.commit();
    }

private:
    AtomicOutput m_output;
    std::shared_ptr<tessik::StreamAccess> m_stream;
    StreamSink m_sink;
};

class ProtocolDestination final : public Destination {
public:
    explicit ProtocolDestination(std::shared_ptr<tessik::StreamAccess> stream)
        : m_stream(std::move(stream)), m_sink(m_stream) {}
    ByteSink& bytes() override { return m_sink; }
    void finish() override { m_stream->close(); }

private:
    std::shared_ptr<tessik::StreamAccess> m_stream;
    StreamSink m_sink;
};

}  // namespace

std::unique_ptr<Destination> Destination::open(const velmar::PluginLoader& plugins,
                                               const std::string& target) {
    if (target == "-")
        return std::make_unique<StandardOutputDestination>();
    const velmar::ImageLocation location(target);
    if (location.isLocal())
        return std::make_unique<LocalFileDestination>(location.path());
    const auto protocol = plugins.findProtocol(location.scheme());
    if (!protocol)
        throw tessik::Error(fmt::format("No protocol plugin for {} URIs", location.scheme()));
    return std::make_unique<ProtocolDestination>(protocol->openWrite(target, {}));
}

}  // namespace velmar::cli
