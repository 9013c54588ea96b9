#include "PngWriter.h"

#include <fmt/format.h>
#include <png.h>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "LibpngCalls.h"
#include "PngChunkWalk.h"
#include "PngWriterPlugin.h"
#include "tessik/Error.h"

namespace velmar::png {

namespace {

// How pictures are compressed: zlib level 2 with the Up filter on every row. Measured on a
// 12-megapixel photograph, this writes in a quarter of the time of libpng's defaults (level 6,
// a filter chosen per row among all five) for a file 2% larger; level 1 saves little more
// time, levels from 3 on cost half as much again, and adaptive filters cost a quarter more for
// 0.5%.
constexpr int kZlibLevel = 2;
constexpr int kRowFilter = PNG_FILTER_UP;
// Bytes libpng compresses before it writes an IDAT chunk (its default is 8 KiB).
constexpr std::size_t kChunkBytes = 1 << 17;
// libpng writes each chunk as its head, its data and its checksum; they are gathered here
// and leave in writes of about this size.
constexpr std::size_t kWriteBytes = 1 << 18;
// Input read at a time: as many rows as fit, at least one.
constexpr std::uint64_t kStripBytes = 1 << 20;
constexpr std::uint64_t kMaxChunkLength = 0x7fffffff;

constexpr const char* kCompressionLevelKey = "png.compression_level";
constexpr const char* kWriteFailure = "PNG file cannot be written";

// libpng's output, gathered into writes of about kWriteBytes; a short write is a failure.
struct Output {
    LibpngContext context;
    tessik::StreamAccess* stream = nullptr;
    std::vector<std::uint8_t> pending;

    void send(const std::uint8_t* data, std::size_t count) {
        if (count > 0 && stream->write(count, data) != count)
            throw tessik::Error(fmt::format("Cannot write {}", stream->description()));
    }
    void flush() {
        send(pending.data(), pending.size());
        pending.clear();
    }
    void add(const std::uint8_t* data, std::size_t count) {
        if (pending.size() + count > kWriteBytes)
            flush();
        if (count >= kWriteBytes)
            send(data, count);
        else
            pending.insert(pending.end(), data, data + count);
    }
};

void writeOutput(png_structp png, png_bytep data, png_size_t count) {
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    try {
        output->add(data, count);
        return;
    } catch (...) {
        // Kept for the caller: an exception must not unwind through libpng.
        output->context.exception = std::current_exception();
    }
    png_error(png, "write failed");
}

// A libpng write structure and its info, released on every path.
class WriteStruct {
public:
    explicit WriteStruct(Output& output) {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output.context, keepLibpngError,
                                        keepLibpngWarning);
        if (m_png == nullptr)
            throw tessik::Error("PNG encoder cannot be created");
        m_info = png_create_info_struct(m_png);
        if (m_info == nullptr) {
            png_destroy_write_struct(&m_png, nullptr);
            throw tessik::Error("PNG encoder cannot be created");
        }
        png_set_write_fn(m_png, &output, writeOutput, [](png_structp) {});
    }
    ~WriteStruct() { png_destroy_write_struct(&m_png, &m_info); }
    WriteStruct(const WriteStruct&) = delete;
    WriteStruct& operator=(const WriteStruct&) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// What the header step sets: IHDR, compression, and the metadata libpng writes itself.
struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int colourType;
    int level;
    const std::string* icc;   // null: none
    const std::string* exif;  // null: none
};

void setHeader(png_structp png, png_infop info, void* data) {
    const auto& header = *static_cast<const Header*>(data);
    png_set_IHDR(png, info, header.width, header.height, 8, header.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, header.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_set_compression_buffer_size(png, kChunkBytes);
    if (header.icc != nullptr) {
        // A profile libpng finds wrong for the picture becomes a warning, not an error.
        png_set_benign_errors(png, 1);
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(header.icc->data()),
                     static_cast<png_uint_32>(header.icc->size()));
    }
    if (header.exif != nullptr) {
        // libpng copies the bytes; it only takes them as non-const.
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(header.exif->size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(header.exif->data())));
    }
}

// The payload of an uncompressed iTXt chunk holding `packet` whole: keyword, NUL, compression
// flag and method, empty language tag and translated keyword, each ended by NUL, then the
// text. libpng's own text chunks stop at the first NUL of the text, hence this.
std::string xmpChunk(const std::string& packet) {
    std::string payload(kXmpKeyword, sizeof kXmpKeyword);  // with its NUL
    payload.append(4, '\0');
    payload += packet;
    return payload;
}

// Which of the blocks can go into the file; the others are said in a notice.
const std::string* writable(const std::optional<std::string>& block, const char* name,
                            std::uint64_t maxBytes, std::vector<std::string>& notices) {
    if (!block)
        return nullptr;
    if (block->empty()) {
        notices.push_back(fmt::format("{} left out: empty", name));
        return nullptr;
    }
    if (block->size() > maxBytes) {
        notices.push_back(fmt::format("{} left out: larger than a PNG chunk holds", name));
        return nullptr;
    }
    return &*block;
}

}  // namespace

PngWriter::PngWriter(std::shared_ptr<tessik::View> view,
                     std::shared_ptr<tessik::StreamAccess> stream, const std::string&,
                     const velmar::OptionMap& options)
    : PictureWriter(kWriterIdentity, std::move(view), options) {
    readOptions(options);
    useStream(std::move(stream));
}

PngWriter::PngWriter(std::shared_ptr<tessik::View> view, const std::string& path,
                     const std::string&, const velmar::OptionMap& options)
    : PictureWriter(kWriterIdentity, std::move(view), options) {
    readOptions(options);
    usePath(path);
}

PngWriter::~PngWriter() = default;

void PngWriter::readOptions(const velmar::OptionMap& options) {
    m_compressionLevel = kZlibLevel;
    if (options.has(kCompressionLevelKey)) {
        const std::int64_t level = options.getInt(kCompressionLevelKey);
        if (level < 0 || level > 9)
            throw tessik::Error("png.compression_level must be between 0 and 9");
        m_compressionLevel = static_cast<int>(level);
    }
}

void PngWriter::encode(tessik::StreamAccess& stream) {
    static constexpr int kColourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                           PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    const std::uint32_t channels = (grey() ? 1 : 3) + (alpha() ? 1 : 0);
    if (width() > PNG_UINT_31_MAX || height() > PNG_UINT_31_MAX) {
        throw tessik::Error(
            fmt::format("{}: {} x {} is larger than PNG allows", kWriteFailure, width(), height()));
    }
    const tessik::MetadataPayloads metadata = metadataToWrite();
    std::vector<std::string> notices;
    const std::string xmpPrefix = xmpChunk({});
    const std::string* icc = writable(metadata.icc, "ICC profile", PNG_UINT_32_MAX, notices);
    const std::string* exif = writable(metadata.exif, "EXIF", kMaxChunkLength, notices);
    const std::string* xmp =
        writable(metadata.xmp, "XMP", kMaxChunkLength - xmpPrefix.size(), notices);

    Output output;
    output.stream = &stream;
    output.pending.reserve(kWriteBytes);
    const WriteStruct writer(output);
    const auto run = [&](LibpngStep step, void* data) {
        if (!runLibpngStep(writer.png(), writer.info(), step, data))
            throwLibpngFailure(output.context, kWriteFailure);
    };

    Header header{static_cast<png_uint_32>(width()),
                  static_cast<png_uint_32>(height()),
                  kColourTypes[channels],
                  m_compressionLevel,
                  icc,
                  exif};
    run(setHeader, &header);
    if (icc != nullptr && png_get_valid(writer.png(), writer.info(), PNG_INFO_iCCP) == 0) {
        notices.push_back("ICC profile left out: " + (output.context.warning.empty()
                                                          ? std::string("libpng refused it")
                                                          : output.context.warning));
    }
    run([](png_structp png, png_infop info, void*) { png_write_info(png, info); }, nullptr);
    if (xmp != nullptr) {
        std::string chunk = xmpChunk(*xmp);
        run(
            [](png_structp png, png_infop, void* data) {
                const auto& payload = *static_cast<const std::string*>(data);
                png_write_chunk(png, reinterpret_cast<png_const_bytep>("iTXt"),
                                reinterpret_cast<png_const_bytep>(payload.data()), payload.size());
            },
            &chunk);
    }

    struct Strip {
        const std::uint8_t* rows;
        std::uint64_t count;
        std::uint64_t rowBytes;
    };
    const std::uint64_t rowBytes = width() * channels;
    const std::uint64_t stripRows = std::max<std::uint64_t>(1, kStripBytes / rowBytes);
    std::vector<std::uint8_t> pixels(std::min(stripRows, height()) * rowBytes);
    for (std::uint64_t first = 0; first < height(); first += stripRows) {
        const std::uint64_t count = std::min(stripRows, height() - first);
        readRows(first, count, channels, pixels.data());
        Strip strip{pixels.data(), count, rowBytes};
        run(
            [](png_structp png, png_infop, void* data) {
                const auto& rows = *static_cast<const Strip*>(data);
                for (std::uint64_t r = 0; r < rows.count; ++r)
                    png_write_row(png, rows.rows + r * rows.rowBytes);
            },
            &strip);
    }
    run([](png_structp png, png_infop, void*) { png_write_end(png, nullptr); }, nullptr);
    output.flush();
    for (auto& notice : notices)
        addNotice(std::move(notice));
}

}  // namespace velmar::png
