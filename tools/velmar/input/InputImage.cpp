#include "InputImage.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <optional>

#include "../Failure.h"
#include "FirstBytes.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/FormatSignature.h"
#include "velmar/ImageLocation.h"
#include "velmar/ImageOpening.h"

namespace velmar::cli {

namespace {

// A local path that names something other than a regular file: a pipe, a device.
bool isSpecialFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The first bytes of a local regular file; none when it cannot be read (the failure to open
// it says why).
std::optional<std::vector<std::uint8_t>> firstBytesOfFile(const std::string& path) {
    std::vector<std::uint8_t> head(velmar::kSignatureBytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    head.resize(static_cast<std::size_t>(n));
    return head;
}

std::optional<std::vector<std::uint8_t>> firstBytesOf(tessik::RandomAccess& source) {
    std::vector<std::uint8_t> head(velmar::kSignatureBytes);
    try {
        head.resize(static_cast<std::size_t>(source.readAt(0, head.size(), head.data())));
    } catch (const std::exception&) {
        return std::nullopt;  // the extractor's own message says what went wrong
    }
    return head;
}

// Runs `open`; a failure gains what the first bytes (`head()`) tell, when they tell more.
template <typename Open, typename Head>
std::shared_ptr<tessik::ImageView> explained(const std::string& name, Open open, Head head) {
    try {
        return open();
    } catch (const std::exception& error) {
        const auto bytes = head();
        const std::string hint = bytes ? firstBytesHint(*bytes, error.what()) : std::string();
        if (hint.empty())
            throw;
        throw Failure(name, fmt::format("{} ({})", error.what(), hint));
    }
}

// The format name of the extractor velmar::openImage chose for `location` by `head`.
std::string chosenFormat(const velmar::PluginLoader& plugins, const velmar::ImageLocation& location,
                         const std::optional<std::vector<std::uint8_t>>& head) {
    if (!head)
        return {};
    return velmar::chooseExtractor(plugins, location, head->data(), head->size()).format;
}

}  // namespace

std::string inputName(const std::string& text) {
    return text == "-" ? "standard input" : text;
}

InputImage openInputImage(const velmar::PluginLoader& plugins, const std::string& text,
                          const velmar::OptionMap& options, bool wholeStreams) {
    InputImage input;
    input.text = text;
    input.name = inputName(text);
    about(input.name, [&] {
        if (text == "-" || (!velmar::ImageLocation(text).isUri() && isSpecialFile(text))) {
            const std::string path = text == "-" ? "/dev/stdin" : text;
            input.bytes = tessik::RandomAccessFactory::spool(
                tessik::StreamAccessFactory::openFileRead(path), kMostStreamBytes);
        }
        const velmar::ImageLocation location(text);
        if (!input.bytes && location.isUri())
            input.bytes = velmar::openSource(plugins, location);
        if (!input.bytes) {
            input.image = explained(
                input.name, [&] { return velmar::openImage(plugins, location, options); },
                [&] { return firstBytesOfFile(location.path()); });
            input.format = chosenFormat(plugins, location, firstBytesOfFile(location.path()));
            return;
        }
        input.image = explained(
            input.name, [&] { return velmar::openImage(plugins, input.bytes, location, options); },
            [&] { return firstBytesOf(*input.bytes); });
        input.format = chosenFormat(plugins, location, firstBytesOf(*input.bytes));
        // The rest of a stream that holds an image, up to its end (at most kMostStreamBytes),
        // so that its size is known.
        if (wholeStreams) {
            std::uint8_t beyond = 0;
            input.bytes->readAt(kMostStreamBytes, 1, &beyond);
        }
    });
    return input;
}

std::shared_ptr<tessik::ImageView> reopenInputImage(const velmar::PluginLoader& plugins,
                                                    const InputImage& input,
                                                    const velmar::OptionMap& options) {
    return about(input.name, [&] {
        const velmar::ImageLocation location(input.text);
        if (input.bytes)
            return velmar::openImage(plugins, input.bytes, location, options);
        return velmar::openImage(plugins, location, options);
    });
}

}  // namespace velmar::cli
