// velmar encode: pictures to WebP (or any format a writer plugin claims by extension), one
// output or a folder of them.
#include <fmt/format.h>
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <variant>

#include "ArgumentValues.h"
#include "Commands.h"
#include "Conversion.h"
#include "Failure.h"
#include "UsageError.h"
#include "WriterOptions.h"
#include "input/AnimatedInput.h"
#include "input/InputImage.h"
#include "input/InputList.h"
#include "input/NamedView.h"
#include "output/Destination.h"
#include "tessik/EncodedImageExtension.h"
#include "tessik/Error.h"
#include "tessik/ExifOrientation.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/ImageViewFactory.h"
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

// The metadata blocks an output may carry, by the words of --metadata, in the order a
// writer's "metadata.write" lists them.
constexpr const char* kMetadataKinds[] = {"icc", "exif", "xmp"};

// How every job of one run is encoded.
struct Settings {
    velmar::OptionMap options;    // the writer's
    velmar::OptionMap animation;  // the writer's for an animated input, over `options`
    bool codingAsked = false;     // an encoder option or --option: the pixels are coded afresh
    std::string to;               // the output format by extension, from --to; empty: OUT's
    std::set<std::string> kept;   // the metadata blocks carried over (--metadata, --strip)
    tessik::MetadataPayloads replaced;  // blocks --set gives
    bool autoOrient = false;            // the pixels turned as the EXIF orientation says
    bool quiet = false;                 // no report of each output
};

// The blocks --metadata and --strip keep, the last of them deciding: all by default, none
// with --strip; --metadata takes "all", "none" or a list of icc, exif, xmp, as cwebp's.
std::set<std::string> keptMetadata(const ParsedArguments& args) {
    std::set<std::string> kept(std::begin(kMetadataKinds), std::end(kMetadataKinds));
    for (const auto& given : args.options()) {
        if (given.name == "--strip") {
            kept.clear();
        } else if (given.name == "--metadata") {
            kept.clear();
            const std::string& list = *given.value;
            const auto refused = [&] {
                return UsageError(
                    fmt::format("{} needs all, none or a list of icc, exif, xmp, not '{}'",
                                given.spelling, list));
            };
            if (list.empty() || list.back() == ',')
                throw refused();
            std::stringstream words(list);
            std::string word;
            while (std::getline(words, word, ',')) {
                if (word == "all")
                    kept.insert(std::begin(kMetadataKinds), std::end(kMetadataKinds));
                else if (word == "none")
                    kept.clear();
                else if (std::find(std::begin(kMetadataKinds), std::end(kMetadataKinds), word) !=
                         std::end(kMetadataKinds))
                    kept.insert(word);
                else
                    throw refused();
            }
        }
    }
    return kept;
}

// The blocks of --set KIND=FILE, each read from its file.
tessik::MetadataPayloads replacedMetadata(const ParsedArguments& args) {
    tessik::MetadataPayloads blocks;
    for (const auto& pair : args.values("--set")) {
        const auto equals = pair.find('=');
        const std::string kind = pair.substr(0, equals);
        std::optional<std::string>* block = kind == "icc"    ? &blocks.icc
                                            : kind == "exif" ? &blocks.exif
                                            : kind == "xmp"  ? &blocks.xmp
                                                             : nullptr;
        if (block == nullptr || equals == std::string::npos || equals + 1 == pair.size()) {
            throw UsageError(
                fmt::format("--set needs KIND=FILE, KIND icc, exif or xmp, not '{}'", pair));
        }
        const std::string path = pair.substr(equals + 1);
        *block = about(path, [&] {
            const auto stream = tessik::StreamAccessFactory::openFileRead(path);
            std::string bytes(static_cast<std::size_t>(stream->size()), '\0');
            if (stream->read(bytes.size(), bytes.data()) != bytes.size())
                throw tessik::Error("the file ends before its size");
            return bytes;
        });
    }
    return blocks;
}

// An animated input is encoded as gif2webp encodes a GIF: lossless unless --lossy or -mixed
// (which picks lossy or lossless for each frame), and key frames every 9 to 17 frames (3 to 5
// when not lossless) unless -kmin and -kmax say. Quality and method are the still picture's.
velmar::OptionMap animationOptions(const ParsedArguments& args) {
    velmar::OptionMap options;
    options.set(velmar::keys::kAnimationFrames, true);
    bool lossless = !args.has("--lossy");
    if (args.has("-mixed")) {
        options.set("webp.allow_mixed", true);
        lossless = false;
    }
    options.set("lossless", lossless);
    const auto kmin = args.value("-kmin"), kmax = args.value("-kmax");
    options.set("webp.kmin", kmin ? parseInteger(*kmin, "-kmin") : lossless ? 9 : 3);
    options.set("webp.kmax", kmax ? parseInteger(*kmax, "-kmax") : lossless ? 17 : 5);
    return options;
}

Settings settingsOf(const ParsedArguments& args) {
    Settings settings;
    settings.options = writerOptions(args);
    settings.codingAsked = asksForCoding(args);
    settings.animation = animationOptions(args);
    settings.to = args.value("--to").value_or("");
    settings.kept = keptMetadata(args);
    settings.autoOrient = args.has("--auto-orient");
    settings.quiet = args.has("--quiet");
    settings.replaced = replacedMetadata(args);
    return settings;
}

// The writer's "metadata.write": the blocks kept and those --set gives; none: no key.
std::optional<std::string> metadataChoice(const Settings& settings) {
    std::set<std::string> kinds = settings.kept;
    const tessik::MetadataPayloads& set = settings.replaced;
    for (const auto& [kind, block] :
         {std::pair{"icc", &set.icc}, {"exif", &set.exif}, {"xmp", &set.xmp}}) {
        if (*block)
            kinds.insert(kind);
    }
    if (kinds.empty())
        return std::nullopt;
    if (kinds.size() == std::size(kMetadataKinds))
        return "all";
    std::string choice;
    for (const char* kind : kMetadataKinds) {
        if (kinds.count(kind) != 0)
            choice += (choice.empty() ? "" : ",") + std::string(kind);
    }
    return choice;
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
std::vector<Job> plan(const velmar::PluginLoader& plugins, const ParsedArguments& args) {
    const auto folderText = args.value("-o");
    // A batch's patterns are expanded, and a worker of many keeps its share.
    std::vector<std::string> inputs = args.positional();
    const auto shardText = args.value("--shard");
    if (shardText && !folderText)
        throw UsageError("--shard shares the inputs of a batch: IN... -o DIR");
    const auto share = shardText ? std::optional(parseShare(*shardText)) : std::nullopt;
    if (folderText)
        inputs = expandInputs(plugins, inputs);
    if (share)
        inputs = shareOf(std::move(inputs), *share);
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
// animation told apart, the metadata's bytes when `payloads` (what is kept, and the EXIF
// orientation), the coded picture, for a copy, and a WebP container read as libwebp's decoder
// reads it, its lossy chroma upsampled as cwebp's own WebP reader does.
velmar::OptionMap extractorOptions(bool payloads) {
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    options.set("webp.fancy_upsampling", true);
    options.set("webp.lenient_container", true);
    options.set(velmar::keys::kReadTopDown, true);
    options.set(velmar::keys::kAnimationFrames, true);
    if (payloads)
        options.set(velmar::keys::kMetadataPayloads, true);
    options.set(velmar::keys::kEncodedImage, true);
    return options;
}

// Whether the input's blocks are read with it: some are kept, or its EXIF turns the pixels.
bool readsBlocks(const Settings& settings) {
    return !settings.kept.empty() || settings.autoOrient;
}

// The metadata blocks of the input, with their bytes. Where none is kept (--strip), the input
// was opened without them, so that a damaged block it drops anyway cannot fail the encode; its
// EXIF, if it has one, is then read only to warn of the orientation lost with it, and one that
// cannot be read is said to be unknown.
tessik::MetadataPayloads storedBlocks(const velmar::PluginLoader& plugins, const InputImage& input,
                                      const Settings& settings, std::ostream& said) {
    const auto tree = input.image->metadata();
    if (readsBlocks(settings))
        return tessik::MetadataPayloads::of(tree.get());
    const bool hasExif =
        tree && std::any_of(tree->children().begin(), tree->children().end(), [](const auto& node) {
            return node->name() == tessik::kExifMetadataName;
        });
    if (!hasExif)
        return {};
    try {
        const auto withBytes = reopenInputImage(plugins, input, extractorOptions(true));
        tessik::MetadataPayloads blocks;
        blocks.exif = tessik::MetadataPayloads::of(withBytes->metadata().get()).exif;
        return blocks;
    } catch (const Failure& failure) {
        said << fmt::format(
            "velmar: warning: {}; its EXIF is left out, and with it any orientation it gives\n",
            failure.what());
        return {};
    }
}

// What an EXIF orientation asks of the stored pixels, as a warning says it.
const char* orientationWords(int orientation) {
    static const char* const kWords[] = {"",
                                         "as stored",
                                         "mirrored left to right",
                                         "turned half way",
                                         "mirrored top to bottom",
                                         "mirrored along the diagonal",
                                         "turned a quarter clockwise",
                                         "mirrored along the other diagonal",
                                         "turned a quarter anticlockwise"};
    return kWords[orientation];
}

// The picture a writer gets, and how it came to be.
struct Picture {
    std::shared_ptr<tessik::ImageView> image;
    bool turned = false;  // the pixels were turned as the EXIF orientation says
};

// The input as the output is to show it: with --auto-orient, its pixels turned as its EXIF
// orientation says and that EXIF saying 1; the blocks of --set in place of its own. An EXIF
// orientation that would be lost with the EXIF (not kept, pixels not turned) is warned of,
// as is one an animation keeps (its frames are not turned).
Picture pictureOf(const velmar::PluginLoader& plugins, const InputImage& input,
                  const Settings& settings, bool animated, std::ostream& said) {
    tessik::MetadataPayloads blocks = storedBlocks(plugins, input, settings, said);
    const std::optional<int> orientation =
        blocks.exif ? tessik::exifOrientation(*blocks.exif) : std::nullopt;
    Picture picture{input.image};
    const bool turns = orientation && *orientation != 1;
    if (turns && settings.autoOrient && animated) {
        said << fmt::format(
            "velmar: {}: warning: --auto-orient turns still pictures; the frames of this "
            "animation stay as stored, with its EXIF orientation {} ({})\n",
            input.name, *orientation, orientationWords(*orientation));
    } else if (turns && settings.autoOrient) {
        // Turned pixels are read across the stored rows: a picture that is not only
        // mirrored is read once, into memory.
        std::shared_ptr<tessik::ImageView> stored = input.image;
        if (*orientation != 2) {
            stored = about(input.name, [&] {
                return tessik::ImageViewFactory::copyInMemory(
                    withNamedFailures(input.image, input.name));
            });
        }
        picture.image = tessik::ImageViewFactory::orient(stored, *orientation);
        picture.turned = true;
    } else if (turns && settings.kept.count("exif") == 0 && !settings.replaced.exif) {
        said << fmt::format(
            "velmar: {}: warning: its EXIF orientation {} ({}) goes with the EXIF, so the "
            "picture will show as stored; --auto-orient turns its pixels instead\n",
            input.name, *orientation, orientationWords(*orientation));
    }
    const tessik::MetadataPayloads& set = settings.replaced;
    for (const auto& [block, replacement] :
         {std::pair{&blocks.icc, &set.icc}, {&blocks.exif, &set.exif}, {&blocks.xmp, &set.xmp}}) {
        if (*replacement)
            *block = *replacement;
    }
    if (picture.turned && blocks.exif)
        blocks.exif = tessik::withExifOrientation(*blocks.exif, 1);
    if (picture.turned || !set.empty())
        picture.image = tessik::ImageViewFactory::withMetadata(picture.image, blocks.toTree());
    return picture;
}

// Whether the writer copies the coded picture of the input's file: nothing asks for new
// pixels, and the file's reader offers it in the writer's format (WebP).
bool copiesCodedPicture(const Settings& settings, const Picture& picture,
                        const OutputWriter& writer) {
    if (settings.codingAsked || picture.turned || writer.format != "WEBP")
        return false;
    try {
        const auto encoded = std::dynamic_pointer_cast<tessik::EncodedImageExtension>(
            picture.image->extension(tessik::kEncodedImageExtensionId));
        return encoded && encoded->format() == writer.format;
    } catch (const tessik::Error&) {
        return false;  // no coded picture offered
    }
}

// The one line that says what an output became, as cwebp says it: size, bits per pixel,
// coding and the metadata kept, read back from the file by the plugin that reads it.
// An animation says its frames, and its bits per pixel count the pixels of every frame.
std::string report(const velmar::PluginLoader& plugins, const std::string& target,
                   const std::string& extension, const tessik::VectorX& shape, std::uint64_t frames,
                   const std::vector<std::uint8_t>& file, bool copied) {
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
    if (copied)
        text += " (image data copied)";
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
decltype(auto) withPictureNamed(const InputImage& input, const tessik::VectorX& shape,
                                Write write) {
    try {
        return write();
    } catch (const Failure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw tessik::Error(fmt::format("{} ({} x {} pixels of {})", error.what(), shape[0],
                                        shape.size() > 1 ? shape[1] : 1, input.name));
    }
}

// Encodes one input; returns the report of its output. What it says on the way (warnings,
// what the writer left out) goes to `said`, so that a batch prints it in input order.
std::string encodeOne(const velmar::PluginLoader& plugins, const Job& job, const Settings& settings,
                      std::ostream& said) {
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
    const InputImage input =
        openInputImage(plugins, job.input, extractorOptions(readsBlocks(settings)));
    // An animation becomes an animation, every frame with its timing.
    const auto animation = about(input.name, [&] { return animationOf(*input.image); });
    const Picture picture = pictureOf(plugins, input, settings, animation != nullptr, said);
    velmar::OptionMap options = settings.options;
    if (const auto choice = metadataChoice(settings))
        options.set(velmar::keys::kMetadataWrite, *choice);
    std::shared_ptr<tessik::View> toWrite = withNamedFailures(picture.image, input.name);
    if (animation) {
        toWrite = about(input.name,
                        [&] { return framesOf(input, animation, picture.image->metadata()); });
        for (const std::string& key : settings.animation.keys())
            std::visit([&](const auto& value) { options.set(key, value); },
                       settings.animation.value(key));
    }
    const bool copied = !animation && copiesCodedPicture(settings, picture, writer);
    if (copied)
        options.set("webp.copy_bitstream", true);
    const std::uint64_t frames = animation ? animation->frameCount() : 1;
    return about(target, [&] {
        // Encoded in memory, so that the report can read the file back before it goes out.
        const auto encoded = std::make_shared<tessik::MemoryStreamAccess>();
        const auto written = openWriter(writer, toWrite, encoded, options);
        const auto notices =
            withPictureNamed(input, picture.image->shape(), [&] { return writeWith(*written); });
        const std::vector<std::uint8_t>& file = encoded->bytes();
        destination->stream()->write(file.size(), file.data());
        destination->finish();
        reportNotices(target, notices, said);
        return report(plugins, target, extension, picture.image->shape(), frames, file, copied);
    });
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// What one job came to: what it said, its report, or its failure.
struct Outcome {
    std::string said;
    std::string report;
    std::exception_ptr failure;
};

// Runs the jobs, on `workers` threads when there are several (each taking the next job not
// yet taken), and hands each outcome to `done` in input order, as soon as it and those before
// it are there. A `done` that returns false stops the run: no further job is started, and
// those being run finish.
template <typename Job, typename Done>
void runJobs(std::size_t count, std::size_t workers, Job job, Done done) {
    if (workers <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!done(i, job(i)))
                return;
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::optional<Outcome>> outcomes(count);
    std::size_t next = 0;
    bool stopped = false;
    const auto work = [&] {
        while (true) {
            std::size_t index = 0;
            {
                const std::lock_guard lock(mutex);
                if (stopped || next == count)
                    return;
                index = next++;
            }
            Outcome outcome = job(index);
            const std::lock_guard lock(mutex);
            outcomes[index] = std::move(outcome);
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    // Joined on every path out: no job is left running.
    struct Stop {
        std::vector<std::thread>& threads;
        std::mutex& mutex;
        bool& stopped;
        ~Stop() {
            {
                const std::lock_guard lock(mutex);
                stopped = true;
            }
            for (auto& thread : threads)
                thread.join();
        }
    } stop{threads, mutex, stopped};
    for (std::size_t i = 0; i < std::min(workers, count); ++i)
        threads.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return outcomes[i].has_value(); });
        Outcome outcome = std::move(*outcomes[i]);
        lock.unlock();
        if (!done(i, outcome))
            return;
    }
}

// The number of jobs of -j: the processors there are, unless given.
std::size_t workerCount(const ParsedArguments& args) {
    const auto text = args.value("--jobs");
    if (!text)
        return std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t count = parseInteger(*text, "-j");
    if (count < 1 || count > 64)
        throw UsageError(fmt::format("-j needs a number of jobs from 1 to 64, not '{}'", *text));
    return static_cast<std::size_t>(count);
}

}  // namespace

int runEncode(const Invocation& invocation) {
    const Settings settings = settingsOf(invocation.args);
    const std::size_t workers = workerCount(invocation.args);
    const std::vector<Job> jobs = plan(invocation.plugins, invocation.args);
    const bool keepGoing = invocation.args.has("--keep-going");
    const bool progress = jobs.size() > 1 && ::isatty(STDERR_FILENO) != 0;
    std::vector<std::string> failed;
    std::exception_ptr firstFailure;
    runJobs(
        jobs.size(), workers,
        [&](std::size_t i) {
            Outcome outcome;
            std::ostringstream said;
            try {
                outcome.report = encodeOne(invocation.plugins, jobs[i], settings, said);
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            outcome.said = said.str();
            return outcome;
        },
        [&](std::size_t i, const Outcome& outcome) {
            if (progress)
                std::cerr << "\r\x1b[K";
            std::cerr << outcome.said;
            if (!outcome.failure) {
                if (!settings.quiet)
                    std::cerr << outcome.report;
            } else {
                if (!keepGoing) {
                    firstFailure = outcome.failure;
                    return false;
                }
                try {
                    std::rethrow_exception(outcome.failure);
                } catch (const std::exception& error) {
                    std::cerr << "velmar: " << error.what() << "\n";
                }
                failed.push_back(jobs[i].input);
            }
            if (progress && i + 1 < jobs.size()) {
                std::cerr << fmt::format("\r[{}/{}] {}\x1b[K", i + 2, jobs.size(),
                                         jobs[i + 1].output);
            }
            std::cerr << std::flush;
            return true;
        });
    if (progress)
        std::cerr << "\r\x1b[K";
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    if (failed.empty())
        return 0;
    std::cerr << fmt::format("velmar: {} of {} inputs failed: {}\n", failed.size(), jobs.size(),
                             joined(failed));
    return 1;
}

}  // namespace velmar::cli
