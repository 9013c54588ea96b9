#pragma once

#include <memory>
#include <string>

#include "tessik/ImageView.h"
#include "tessik/RandomAccess.h"
#include "velmar/OptionMap.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// The most a stream that cannot be read twice (standard input, a pipe, a device) may hold.
// What is read of one is kept in an unnamed temporary file, read only as far as the
// extractor asks: a picture followed by endless bytes costs the picture.
inline constexpr std::uint64_t kMostStreamBytes = std::uint64_t{1} << 30;

// An image as the commands read it.
struct InputImage {
    std::string text;  // as given: a path, a URI or "-"
    std::string name;  // as messages name it: the text given, or "standard input"
    // The format name the extractor plugin was asked for ("WEBP", "PNG").
    std::string format;
    // The bytes, where the tool opened them itself (standard input, a pipe or device, a URI);
    // null for a local file the extractor plugin opened by its path.
    std::shared_ptr<tessik::RandomAccess> bytes;
    std::shared_ptr<tessik::ImageView> image;
};

// Opens IMAGE as a host does (velmar::openImage: the extractor of the format its first bytes
// announce, else of its extension), with the extractor creation `options`: a local path (the
// plugin opens it), a URI (through the protocol plugin of its scheme), "-" for standard input
// or a local pipe or device (read as far as the extractor asks). A failure is a Failure about
// IMAGE carrying the plugin's message; where the file's first bytes tell something the
// message did not (an empty file, not an image), it says so. With `wholeStreams`, a stream
// that holds an image is then read to its end, so that bytes->size() is its size.
InputImage openInputImage(const velmar::PluginLoader& plugins, const std::string& text,
                          const velmar::OptionMap& options, bool wholeStreams = false);

// The image of `input` opened again, by the same plugin from the same bytes (those the tool
// read itself are not read again), with other extractor `options`; failures as
// openInputImage's.
std::shared_ptr<tessik::ImageView> reopenInputImage(const velmar::PluginLoader& plugins,
                                                    const InputImage& input,
                                                    const velmar::OptionMap& options);

// How messages name an input: "standard input" for "-", the text itself otherwise.
std::string inputName(const std::string& text);

}  // namespace velmar::cli
