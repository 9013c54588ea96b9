// velmar encode: pictures to WebP (or any format a writer plugin claims by extension), one
// output or a folder of them.
#include <fmt/format.h>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <variant>

#include "ArgumentValues.h"
#include "Commands.h"
#include "Conversion.h"
#include "Failure.h"
#include "UsageError.h"
#include "WriterOptions.h"
#include "input/AnimatedInput.h"
#include "input/InputImage.h"
#include "input/NamedView.h"
#include "output/Destination.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/ImageLocation.h"
#include "velmar/ImageOpening.h"
#include "velmar/OptionKeys.h"

namespace velmar::cli {

namespace {

struct Job {
    std::string input;
    std::string output;
};

// How every job of one run is encoded.
struct Settings {
    velmar::OptionMap options;  // the writer's
    // The writer's options for an animated input, over `options`.
    velmar::OptionMap animation;
    std::string to;      // the output format by extension, from --to; empty: OUT's
    bool strip = false;  // no metadata in the output
    bool quiet = false;  // no report of each output
};

// An animated input is encoded as libwebp's gif2webp encodes a GIF: lossless unless --lossy
// or -mixed (which picks lossy or lossless for each frame), quality 75 and method 4 unless
// given, and key frames every 9 to 17 frames (3 to 5 when lossy) unless -kmin and -kmax say.
velmar::OptionMap animationOptions(const ParsedArguments& args, const velmar::OptionMap& writer) {
    velmar::OptionMap options;
    options.set(velmar::keys::kAnimationFrames, true);
    bool lossless = !writer.has("lossless") || writer.getBool("lossless");
    if (args.has("-mixed")) {
        options.set("webp.allow_mixed", true);
        lossless = false;
    }
    options.set("lossless", lossless);
    if (!writer.has("quality"))
        options.set("quality", 75.0);
    if (!writer.has("method"))
        options.set("method", std::int64_t{4});
    const auto kmin = args.value("-kmin"), kmax = args.value("-kmax");
    options.set("webp.kmin", kmin ? parseInteger(*kmin, "-kmin") : lossless ? 9 : 3);
    options.set("webp.kmax", kmax ? parseInteger(*kmax, "-kmax") : lossless ? 17 : 5);
    return options;
}

Settings settingsOf(const ParsedArguments& args) {
    Settings settings;
    settings.options = writerOptions(args);
    settings.animation = animationOptions(args, settings.options);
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

// The extractor options of encode: every row or a failure, strips read from the top, an
// animation told apart, and the metadata's bytes unless stripped.
velmar::OptionMap extractorOptions(const Settings& settings) {
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    options.set(velmar::keys::kReadTopDown, true);
    options.set(velmar::keys::kAnimationFrames, true);
    if (!settings.strip)
        options.set(velmar::keys::kMetadataPayloads, true);
    return options;
}

// The one line that says what an output became, as cwebp says it: size, bits per pixel,
// coding and the metadata kept, read back from the file by the plugin that reads it.
// An animation says its frames, and its bits per pixel count the pixels of every frame.
std::string report(const velmar::PluginLoader& plugins, const std::string& target,
                   const std::string& extension, const tessik::VectorX& shape, std::uint64_t frames,
                   const std::vector<std::uint8_t>& file) {
    const std::uint64_t width = shape[0], height = shape.size() > 1 ? shape[1] : 1;
    std::string text = fmt::format(
        "{}: {} x {}{}, {} bytes, {:.3f} bits per pixel", target, width, height,
        frames > 1 ? fmt::format(", {} frames", frames) : "", file.size(),
        static_cast<double>(file.size()) * 8.0 / static_cast<double>(width * height * frames));
    velmar::OptionMap options;
    options.set(velmar::keys::kFileLayout, true);
    options.set(velmar::keys::kMetadataPayloads, true);
    const auto written = velmar::openImage(plugins, tessik::RandomAccessFactory::fromMemory(file),
                                           velmar::ImageLocation("output." + extension), options);
    const auto layout = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
        written->extension(tessik::kFileLayoutExtensionId));
    if (layout && !layout->layout().coding.empty())
        text += ", " + layout->layout().coding;
    const tessik::MetadataPayloads blocks = tessik::MetadataPayloads::of(written->metadata().get());
    const char* separator = "; metadata ";
    for (const auto& [name, bytes] :
         {std::pair{"ICCP", &blocks.icc}, {"EXIF", &blocks.exif}, {"XMP", &blocks.xmp}}) {
        if (*bytes) {
            text += fmt::format("{}{} {}", separator, name, (*bytes)->size());
            separator = ", ";
        }
    }
    return text + "\n";
}

// Runs `write`; a failure of the writer (not of the input, whose failures name it already)
// says which picture it was writing: "... (16384 x 2 pixels of wide.pam)".
template <typename Write>
decltype(auto) withPictureNamed(const InputImage& input, Write write) {
    try {
        return write();
    } catch (const Failure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        const tessik::VectorX& shape = input.image->shape();
        throw tessik::Error(fmt::format("{} ({} x {} pixels of {})", error.what(), shape[0],
                                        shape.size() > 1 ? shape[1] : 1, input.name));
    }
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
    const OutputWriter writer = findOutputWriter(plugins, extension, target);
    // The output is opened first: a target that cannot be written fails before the work.
    const auto destination = about(target, [&] { return Destination::open(plugins, job.output); });
    const InputImage input = openInputImage(plugins, job.input, extractorOptions(settings));
    velmar::OptionMap options = settings.options;
    if (!settings.strip)
        options.set(velmar::keys::kMetadataWrite, "all");
    // An animation becomes an animation, every frame with its timing.
    const auto animation = about(input.name, [&] { return animationOf(*input.image); });
    std::shared_ptr<tessik::View> picture = withNamedFailures(input.image, input.name);
    if (animation) {
        picture = about(input.name, [&] { return framesOf(input, animation); });
        for (const std::string& key : settings.animation.keys())
            std::visit([&](const auto& value) { options.set(key, value); },
                       settings.animation.value(key));
    }
    const std::uint64_t frames = animation ? animation->frameCount() : 1;
    return about(target, [&] {
        // Encoded in memory, so that the report can read the file back before it goes out.
        const auto encoded = std::make_shared<tessik::MemoryStreamAccess>();
        const auto written = openWriter(writer, picture, encoded, options);
        const auto notices = withPictureNamed(input, [&] { return writeWith(*written); });
        const std::vector<std::uint8_t>& file = encoded->bytes();
        destination->stream()->write(file.size(), file.data());
        destination->finish();
        reportNotices(target, notices);
        return report(plugins, target, extension, input.image->shape(), frames, file);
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
