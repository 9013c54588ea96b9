// velmar encode: pictures to WebP (or any format a writer plugin claims by extension), one
// output or a folder of them.
#include <fmt/format.h>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <map>

#include "Commands.h"
#include "Failure.h"
#include "PictureInput.h"
#include "UsageError.h"
#include "WriterOptions.h"
#include "output/Destination.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/ImageLocation.h"
#include "velmar/ImageOpening.h"
#include "webp/WebPContainer.h"
#include "webp/WebPMetadataChunks.h"

namespace velmar::cli {

namespace {

// The largest side of a WebP image (libwebp's WEBP_MAX_DIMENSION).
constexpr std::uint64_t kWebPMaxSide = 16383;

struct Job {
    std::string input;
    std::string output;
};

// How every job of one run is encoded.
struct Settings {
    velmar::OptionMap options;  // the writer's
    std::string to;             // the output format by extension, from --to; empty: OUT's
    bool strip = false;         // no metadata in the output
    bool quiet = false;         // no report of each output
};

Settings settingsOf(const ParsedArguments& args) {
    Settings settings;
    settings.options = writerOptions(args);
    settings.to = args.value("--to").value_or("");
    settings.strip = args.has("--strip");
    settings.quiet = args.has("--quiet");
    return settings;
}

// The output name of an input in a folder: its stem with ".webp".
std::string outputName(const std::string& input) {
    const std::string name = velmar::ImageLocation(input).fileName();
    const auto dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".webp";
}

std::string inFolder(const velmar::ImageLocation& folder, const std::string& name) {
    if (folder.isLocal())
        return (std::filesystem::path(folder.path()) / name).lexically_normal().string();
    return folder.text() + (folder.text().back() == '/' ? "" : "/") + name;
}

// What goes where: IN OUT, or each IN into the folder of -o. Two inputs that would write one
// output are refused before any work.
std::vector<Job> plan(const ParsedArguments& args) {
    const auto& inputs = args.positional();
    const auto folderText = args.value("-o");
    if (!folderText) {
        if (inputs.size() != 2)
            throw UsageError("encode needs IN and OUT, or IN... -o DIR");
        return {{inputs[0], inputs[1]}};
    }
    if (inputs.empty())
        throw UsageError("encode -o DIR needs at least one IN");
    // "-o -": standard output, as cwebp's.
    if (*folderText == "-") {
        if (inputs.size() != 1)
            throw UsageError("encode -o - takes one IN");
        return {{inputs[0], "-"}};
    }
    const velmar::ImageLocation folder =
        about(*folderText, [&] { return velmar::ImageLocation(*folderText); });
    const bool isFolder = folder.isLocal() ? std::filesystem::is_directory(folder.path())
                                           : folder.text().back() == '/';
    if (!isFolder) {
        // One input and an output file name: written there, as cwebp's -o does.
        if (inputs.size() == 1 && !folder.extension().empty())
            return {{inputs[0], *folderText}};
        if (!folder.isLocal())
            throw Failure(*folderText, "A folder URI ends in \"/\"");
        throw Failure(*folderText,
                      std::filesystem::exists(folder.path()) ? "Not a folder" : "No such folder");
    }
    std::vector<Job> jobs;
    std::map<std::string, std::string> inputOf;
    for (const auto& input : inputs) {
        if (input == "-")
            throw UsageError("- (standard input) needs an output name: OUT, or -o FILE");
        const std::string output =
            about(input, [&] { return inFolder(folder, outputName(input)); });
        const auto [known, added] = inputOf.emplace(output, input);
        if (!added) {
            throw UsageError(
                fmt::format("{} and {} would both be written to {}", known->second, input, output));
        }
        jobs.push_back({input, output});
    }
    return jobs;
}

// Refuses, from its header, a picture WebP cannot hold, before its pixels are allocated.
void checkWebPSize(const PictureHeader& header) {
    if (header.width > kWebPMaxSide || header.height > kWebPMaxSide) {
        throw tessik::Error(
            fmt::format("{} x {} pixels: larger than a WebP image can be ({} x {} at most)",
                        header.width, header.height, kWebPMaxSide, kWebPMaxSide));
    }
}

// The one line that says what an output became, as cwebp says it: size, bits per pixel,
// coding and the metadata kept.
std::string report(const std::string& target, const PictureHeader& picture,
                   const std::vector<std::uint8_t>& file) {
    const auto source = tessik::RandomAccessFactory::fromMemory(file);
    const WebPContainer container = readWebPContainer(*source);
    std::string text = fmt::format("{}: {} x {}, {} bytes, {:.3f} bits per pixel", target,
                                   picture.width, picture.height, file.size(),
                                   static_cast<double>(file.size()) * 8.0 /
                                       static_cast<double>(picture.width * picture.height));
    if (!container.coding.empty())
        text += ", " + container.coding;
    const char* separator = "; metadata ";
    for (const auto& [id, name] : {std::pair{"ICCP", "ICCP"}, {"EXIF", "EXIF"}, {"XMP ", "XMP"}}) {
        if (const WebPChunk* chunk = container.find(id)) {
            text += fmt::format("{}{} {}", separator, name, chunk->size);
            separator = ", ";
        }
    }
    return text + "\n";
}

// Encodes one input; returns the report of its output.
std::string encodeOne(const velmar::PluginLoader& plugins, const Job& job,
                      const Settings& settings) {
    const std::string target = job.output == "-" ? "standard output" : job.output;
    const velmar::ImageLocation location =
        about(target, [&] { return velmar::ImageLocation(job.output); });
    // Standard output takes WebP unless --to names another format.
    const std::string extension = !settings.to.empty() ? settings.to
                                  : job.output == "-"  ? "webp"
                                                       : location.extension();
    const auto writer = plugins.findWriterByExtension(extension);
    if (!writer) {
        const std::string files =
            extension.empty() ? "files without an extension" : fmt::format(".{} files", extension);
        throw Failure(target, fmt::format("No writer plugin for {}; see 'velmar plugins'", files));
    }
    const std::string format = about(target, [&] {
        return velmar::imageFormatOf(*writer, velmar::ImageLocation("output." + extension));
    });
    // The output is opened first: a target that cannot be written fails before the work.
    const auto destination = about(target, [&] { return Destination::open(plugins, job.output); });
    // The picture is decoded as the writer reads it; its failures name the input.
    const auto picture = openInputPicture(
        plugins, job.input, format == "WEBP" ? HeaderCheck(checkWebPSize) : HeaderCheck());
    return about(target, [&] {
        // Encoded in memory, so that the metadata chunks can be added to the writer's file.
        const auto encoded = std::make_shared<tessik::MemoryStreamAccess>();
        writer->createWriter(picture, encoded, format, settings.options)->write();
        std::vector<std::uint8_t> file = encoded->bytes();
        if (format == "WEBP" && !settings.strip) {
            const PictureMetadata metadata = picture->pictureMetadata();
            if (!metadata.empty())
                file = withMetadataChunks(file, metadata);
        }
        destination->bytes().write(file.data(), file.size());
        destination->finish();
        return report(target, picture->header(), file);
    });
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

}  // namespace

int runEncode(const Invocation& invocation) {
    const Settings settings = settingsOf(invocation.args);
    const std::vector<Job> jobs = plan(invocation.args);
    const bool keepGoing = invocation.args.has("--keep-going");
    const bool progress = jobs.size() > 1 && ::isatty(STDERR_FILENO) != 0;
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (progress) {
            std::cerr << fmt::format("\r[{}/{}] {}\x1b[K", i + 1, jobs.size(), jobs[i].output)
                      << std::flush;
        }
        try {
            const std::string line = encodeOne(invocation.plugins, jobs[i], settings);
            if (!settings.quiet)
                std::cerr << (progress ? "\r\x1b[K" : "") << line << std::flush;
        } catch (const std::exception& error) {
            if (progress)
                std::cerr << "\n";
            if (!keepGoing)
                throw;
            std::cerr << "velmar: " << error.what() << "\n";
            failed.push_back(jobs[i].input);
        }
    }
    if (progress)
        std::cerr << "\r\x1b[K";
    if (failed.empty())
        return 0;
    std::cerr << fmt::format("velmar: {} of {} inputs failed: {}\n", failed.size(), jobs.size(),
                             joined(failed));
    return 1;
}

}  // namespace velmar::cli
