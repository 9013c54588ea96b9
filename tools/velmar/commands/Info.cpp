// velmar info: what an image is, in text or JSON.
#include <fmt/format.h>
#include <iostream>
#include <optional>

#include "Commands.h"
#include "Failure.h"
#include "UsageError.h"
#include "input/FirstBytes.h"
#include "input/InputImage.h"
#include "output/StandardOutput.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "velmar/OptionKeys.h"

namespace velmar::cli {

namespace {

// A JSON string of what a file says: control characters and bytes past ASCII escaped (the
// bytes of a chunk identifier need not be UTF-8), so that the line stays valid JSON.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += fmt::format("\\u{:04x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* interpretationName(tessik::ImageInterpretation interpretation) {
    switch (interpretation) {
        case tessik::ImageInterpretation::GRAYSCALE:
            return "GRAYSCALE";
        case tessik::ImageInterpretation::RGB:
            return "RGB";
        case tessik::ImageInterpretation::YUV:
            return "YUV";
        case tessik::ImageInterpretation::UNKNOWN:
            break;
    }
    return "UNKNOWN";
}

const char* originKindName(std::int32_t kind) {
    static constexpr const char* kNames[] = {"stream",    "memory",  "file", "network",
                                             "generated", "derived", "mixed"};
    return kind >= 0 && kind < 7 ? kNames[kind] : "unknown";
}

// "XMP " as a person reads it: without the padding spaces of the identifier.
std::string chunkName(const std::string& id) {
    return id.substr(0, id.find_last_not_of(' ') + 1);
}

// A chunk's identifier for a terminal: what a file says, with control bytes escaped.
std::string shownChunkName(const std::string& id) {
    return printable(chunkName(id));
}

// Items joined with `separator`, each made by `item`.
template <typename Items, typename Item>
std::string joined(const Items& items, const char* separator, Item item) {
    std::string out;
    for (const auto& each : items) {
        if (!out.empty())
            out += separator;
        out += item(each);
    }
    return out;
}

// Everything info says, gathered once for both forms.
struct Description {
    std::string file;  // as given
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::string dataType;
    std::uint32_t channels = 0;
    bool alpha = false;
    std::string interpretation;
    std::vector<std::string> metadata;
    std::shared_ptr<const tessik::ViewOriginExtension> origin;
    tessik::FileLayout layout;
    // Whether the plugin reported the layout: without it, nothing is known of the bit depth.
    bool layoutReported = false;
    // File bits over the pixels of every frame; none without pixels or image data.
    std::optional<double> bitsPerPixel;
};

// What the file is made of, as its reader reports it; without a report, its size alone. The
// size of bytes the tool opened itself (a stream read to its end, a URI) is theirs.
// Null from a reader that does not report its layout.
std::shared_ptr<tessik::FileLayoutExtension> reportedLayout(const InputImage& input) {
    try {
        return std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
            input.image->extension(tessik::kFileLayoutExtensionId));
    } catch (const tessik::Error&) {
        return nullptr;
    }
}

tessik::FileLayout layoutOf(const InputImage& input) {
    tessik::FileLayout layout;
    if (const auto reported = reportedLayout(input))
        layout = reported->layout();
    if (input.bytes)
        layout.fileSize = input.bytes->size();
    return layout;
}

// Where the chunks of a file that is cut short say it should end: past the end of the last
// one that starts; 0 when none runs past the end (the end comes inside a header, or in data
// the format does not count in chunks, as a JPEG scan).
std::uint64_t claimedEnd(const tessik::FileLayout& layout) {
    std::uint64_t end = 0;
    for (const auto& chunk : layout.chunks)
        end = std::max(end, chunk.offset + chunk.size);
    return end > layout.fileSize ? end : 0;
}

// Why a file is not complete, for a person.
std::string cutShort(const tessik::FileLayout& layout) {
    const std::uint64_t end = claimedEnd(layout);
    if (end == 0)
        return fmt::format("cut short: the file ends after {} bytes, before its structure does",
                           layout.fileSize);
    return fmt::format("cut short: its chunks run to byte {}, the file has {} bytes", end,
                       layout.fileSize);
}

Description describe(const InputImage& input) {
    const tessik::ImageView& image = *input.image;
    Description d;
    d.file = input.text;
    d.width = image.shape().size() > 0 ? image.shape()[0] : 0;
    d.height = image.shape().size() > 1 ? image.shape()[1] : 1;
    d.dataType = image.dataType().toString();
    d.channels = image.dataType().elementCount();
    const auto& info = image.properties()->imageInfo();
    d.alpha = info.hasAlpha();
    d.interpretation = interpretationName(info.interpretation());
    if (image.metadata()) {
        for (const auto& child : image.metadata()->children())
            d.metadata.push_back(child->name());
    }
    d.origin = image.viewOrigin();
    d.layout = layoutOf(input);
    d.layoutReported = reportedLayout(input) != nullptr;
    const std::uint64_t pixels = d.width * d.height * d.layout.frameCount();
    if (pixels > 0)
        d.bitsPerPixel = static_cast<double>(d.layout.fileSize) * 8.0 / pixels;
    return d;
}

std::string asJson(const Description& d) {
    const tessik::FileLayout& c = d.layout;
    const std::string chunks = joined(c.chunks, ",", [](const tessik::FileChunk& chunk) {
        return fmt::format("{{\"id\":{},\"size\":{}}}", jsonString(chunkName(chunk.id)),
                           chunk.size);
    });
    const std::string animation =
        c.animated ? fmt::format("{{\"loopCount\":{},\"durations\":[{}]}}", c.loopCount,
                                 joined(c.frameDurations, ",",
                                        [](std::uint32_t ms) { return std::to_string(ms); }))
                   : "null";
    return fmt::format(
        "{{\"file\":{},\"width\":{},\"height\":{},\"dataType\":{},\"channels\":{},"
        "\"bitDepth\":{},\"hasAlpha\":{},\"interpretation\":{},\"metadata\":[{}],\"origin\":{},"
        "\"fileSize\":{},\"complete\":{},\"coding\":{},\"bitsPerPixel\":{},\"frameCount\":{},"
        "\"animation\":{},\"chunks\":[{}]}}\n",
        jsonString(d.file), d.width, d.height, jsonString(d.dataType), d.channels,
        d.layoutReported ? std::to_string(c.bitDepth) : "null", d.alpha ? "true" : "false",
        jsonString(d.interpretation), joined(d.metadata, ",", jsonString),
        d.origin ? fmt::format("{{\"kind\":{},\"description\":{}}}", d.origin->kind(),
                               jsonString(d.origin->description()))
                 : "null",
        c.fileSize, c.complete ? "true" : "false", c.coding.empty() ? "null" : jsonString(c.coding),
        d.bitsPerPixel ? fmt::format("{:.4f}", *d.bitsPerPixel) : "null", c.frameCount(), animation,
        chunks);
}

// The chunks in file order; a run of chunks of one kind (the frames of an animation) as
// one entry with their count and total size.
std::string chunkList(const std::vector<tessik::FileChunk>& chunks) {
    std::string out;
    for (std::size_t i = 0; i < chunks.size();) {
        std::size_t end = i;
        std::uint64_t total = 0;
        while (end < chunks.size() && chunks[end].id == chunks[i].id)
            total += chunks[end++].size;
        if (!out.empty())
            out += ", ";
        out += end - i == 1 ? fmt::format("{} {}", shownChunkName(chunks[i].id), total)
                            : fmt::format("{} x {}, {} in all", shownChunkName(chunks[i].id),
                                          end - i, total);
        i = end;
    }
    return out.empty() ? "(none)" : out;
}

// With `named`, the block begins with the file's name.
std::string asText(const Description& d, bool named) {
    const tessik::FileLayout& c = d.layout;
    std::string text = named ? fmt::format("file:           {}\n", printable(d.file)) : "";
    text += fmt::format(
        "width:          {}\nheight:         {}\ndata type:      {}\n"
        "channels:       {}\n",
        d.width, d.height, d.dataType, d.channels);
    if (d.layoutReported)
        text += fmt::format("bit depth:      {}\n", c.bitDepth);
    text += fmt::format("alpha:          {}\ninterpretation: {}\nmetadata:       {}\n",
                        d.alpha ? "yes" : "no", d.interpretation,
                        d.metadata.empty()
                            ? "(none)"
                            : joined(d.metadata, ", ", [](const std::string& s) { return s; }));
    if (d.origin) {
        text += fmt::format("origin:         {} (kind {}, {})\n", d.origin->description(),
                            d.origin->kind(), originKindName(d.origin->kind()));
    }
    text += fmt::format("file size:      {} bytes\n", c.fileSize);
    text += fmt::format("complete:       {}\n", c.complete ? "yes" : "no, " + cutShort(c));
    text += fmt::format("coding:         {}\n", c.coding.empty() ? "(no image data)" : c.coding);
    if (d.bitsPerPixel)
        text += fmt::format("bits per pixel: {:.4f}\n", *d.bitsPerPixel);
    if (c.animated) {
        text += fmt::format("animation:      {} frames, {}\n", c.frameCount(),
                            c.loopCount == 0 ? std::string("looping forever")
                                             : fmt::format("played {} times", c.loopCount));
        text += fmt::format(
            "durations:      {} ms\n",
            joined(c.frameDurations, ", ", [](std::uint32_t ms) { return std::to_string(ms); }));
    } else {
        text += "animation:      no\n";
    }
    text += "chunks:         " + chunkList(c.chunks) + "\n";
    return text;
}

}  // namespace

int runInfo(const Invocation& invocation) {
    const auto& args = invocation.args;
    const auto& images = args.positional();
    if (images.empty())
        throw UsageError("info needs an IMAGE");
    velmar::OptionMap options;
    options.set(velmar::keys::kFileLayout, true);
    const bool json = args.has("--json");
    const bool several = images.size() > 1;
    int status = 0;
    bool first = true;
    for (const auto& text : images) {
        // A failure to read one image is reported and the others are still described; a
        // failure to print is the end.
        std::optional<Description> description;
        try {
            // A stream is read to its end (at most kMostStreamBytes) once it is known to hold
            // an image: its size is part of what info says.
            const InputImage input = openInputImage(invocation.plugins, text, options, true);
            description = about(input.name, [&] { return describe(input); });
        } catch (const UsageError&) {
            throw;
        } catch (const std::exception& error) {
            std::cerr << "velmar: " << error.what() << "\n";
            status = 1;
            continue;
        }
        const std::string block = json ? asJson(*description) : asText(*description, several);
        printOut(json || first ? block : "\n" + block);
        first = false;
        if (!description->layout.complete) {
            std::cerr << "velmar: "
                      << Failure(inputName(text), cutShort(description->layout)).what() << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace velmar::cli
