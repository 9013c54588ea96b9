// velmar encode: pictures to WebP (or any format a writer plugin claims by extension), one
// output or a folder of them.
#include <fmt/format.h>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <map>

#include "Commands.h"
#include "Failure.h"
#include "InputBytes.h"
#include "UsageError.h"
#include "WriterOptions.h"
#include "output/Destination.h"
#include "pictures/PictureFiles.h"
#include "tessik/Error.h"
#include "velmar/ImageLocation.h"
#include "velmar/ImageOpening.h"

namespace velmar::cli {

namespace {

// The largest side of a WebP image (libwebp's WEBP_MAX_DIMENSION).
constexpr std::uint64_t kWebPMaxSide = 16383;

struct Job {
    std::string input;
    std::string output;
};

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

void encodeOne(const velmar::PluginLoader& plugins, const Job& job,
               const velmar::OptionMap& options) {
    const velmar::ImageLocation target =
        about(job.output, [&] { return velmar::ImageLocation(job.output); });
    const auto writer = plugins.findWriterByExtension(target.extension());
    if (!writer) {
        const std::string files = target.extension().empty()
                                      ? "files without an extension"
                                      : fmt::format(".{} files", target.extension());
        throw Failure(job.output,
                      fmt::format("No writer plugin for {}; see 'velmar plugins'", files));
    }
    const std::string format =
        about(job.output, [&] { return velmar::imageFormatOf(*writer, target); });
    // The output is opened first: a target that cannot be written fails before the work.
    const auto destination =
        about(job.output, [&] { return Destination::open(plugins, job.output); });
    Pixels pixels = about(job.input, [&] {
        return readPicture(readInputBytes(plugins, job.input),
                           format == "WEBP" ? HeaderCheck(checkWebPSize) : HeaderCheck());
    });
    about(job.output, [&] {
        writer->createWriter(viewOf(pixels), destination->stream(), format, options)->write();
        destination->finish();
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
    const velmar::OptionMap options = writerOptions(invocation.args);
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
            encodeOne(invocation.plugins, jobs[i], options);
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
