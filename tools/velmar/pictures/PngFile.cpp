#include "PngFile.h"

#include <png.h>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "SourceReader.h"
#include "tessik/Error.h"

namespace velmar::cli {

namespace {

// What libpng's callbacks report back: its error text, its last warning, or an exception of
// ours that a callback caught so that it does not unwind through libpng.
struct PngContext {
    std::string error;
    std::string warning;
    std::exception_ptr exception;
};

void onError(png_structp png, png_const_charp message) {
    static_cast<PngContext*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

// Kept, not printed: a writer says why it left a chunk out.
void onWarning(png_structp png, png_const_charp message) {
    static_cast<PngContext*>(png_get_error_ptr(png))->warning = message;
}

// The keyword of the text chunk that holds an XMP packet.
constexpr const char* kXmpKeyword = "XML:com.adobe.xmp";

// The iCCP, eXIf and XMP text chunks libpng has read into `info`.
PictureMetadata metadataOf(png_structp png, png_infop info) {
    PictureMetadata metadata;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0 &&
        profile != nullptr) {
        metadata.icc.assign(profile, profile + profileLength);
    }
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0 && exif != nullptr)
        metadata.exif.assign(exif, exif + exifLength);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        const png_text& text = texts[i];
        if (text.key == nullptr || text.text == nullptr || std::strcmp(text.key, kXmpKeyword) != 0)
            continue;
        const std::size_t length =
            text.compression >= PNG_ITXT_COMPRESSION_NONE ? text.itxt_length : text.text_length;
        metadata.xmp.assign(text.text, text.text + length);
    }
    return metadata;
}

// Runs one step of libpng calls under its error handling; false when libpng gave up. The
// steps hold no C++ objects, so that libpng's longjmp skips no destructor.
bool pngStep(png_structp png, void (*step)(png_structp, png_infop, void*), png_infop info,
             void* data) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    step(png, info, data);
    return true;
}

[[noreturn]] void failed(const PngContext& context) {
    if (context.exception)
        std::rethrow_exception(context.exception);
    throw tessik::Error(context.error);
}

struct ReadState {
    explicit ReadState(std::shared_ptr<tessik::RandomAccess> bytes) : source(std::move(bytes)) {}
    PngContext context;
    SourceReader source;
};

class PngReader {
public:
    explicit PngReader(ReadState& state) {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.context, onError, onWarning);
        if (m_png == nullptr)
            throw tessik::Error("PNG reader cannot be created");
        m_info = png_create_info_struct(m_png);
        if (m_info == nullptr) {
            png_destroy_read_struct(&m_png, nullptr, nullptr);
            throw tessik::Error("PNG reader cannot be created");
        }
        png_set_read_fn(m_png, &state, [](png_structp png, png_bytep out, png_size_t n) {
            auto* reading = static_cast<ReadState*>(png_get_io_ptr(png));
            std::size_t got = 0;
            try {
                got = reading->source.read(out, n);
            } catch (...) {
                // Kept for the caller: an exception must not unwind through libpng.
                reading->context.exception = std::current_exception();
            }
            if (reading->context.exception)
                png_error(png, "read failed");
            if (got < n)
                png_error(png, "file cut short");
        });
    }
    ~PngReader() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// The rows of one PNG file, decoded as they are asked for.
class PngRows final : public RowReader {
public:
    PngRows(std::shared_ptr<tessik::RandomAccess> source, const HeaderCheck& check)
        : m_state(std::move(source)), m_reader(m_state) {
        const auto readInfo = [](png_structp png, png_infop info, void*) {
            png_read_info(png, info);
        };
        if (!pngStep(m_reader.png(), readInfo, m_reader.info(), nullptr))
            failed(m_state.context);
        const auto expand = [](png_structp png, png_infop info, void* passes) {
            const int type = png_get_color_type(png, info);
            if (type == PNG_COLOR_TYPE_PALETTE)
                png_set_palette_to_rgb(png);
            if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            // Rounds to the nearest 8-bit value, where png_set_strip_16 would cut.
            if (png_get_bit_depth(png, info) == 16)
                png_set_scale_16(png);
            if (png_get_valid(png, info, PNG_INFO_tRNS))
                png_set_tRNS_to_alpha(png);
            *static_cast<int*>(passes) = png_set_interlace_handling(png);
            png_read_update_info(png, info);
        };
        int passes = 1;
        if (!pngStep(m_reader.png(), expand, m_reader.info(), &passes))
            failed(m_state.context);
        m_interlaced = passes > 1;
        m_header = {png_get_image_width(m_reader.png(), m_reader.info()),
                    png_get_image_height(m_reader.png(), m_reader.info()),
                    png_get_channels(m_reader.png(), m_reader.info())};
        if (check)
            check(m_header);
    }

    const PictureHeader& header() const override { return m_header; }
    std::uint64_t rowsRead() const override { return m_rowsRead; }
    PictureMetadata metadata() const override {
        return metadataOf(m_reader.png(), m_reader.info());
    }

    void readRows(std::uint64_t count, std::uint8_t* dst) override {
        count = std::min(count, m_header.height - m_rowsRead);
        const std::uint64_t rowBytes = m_header.width * m_header.channels;
        if (m_interlaced) {
            readWhole();
            std::memcpy(dst, m_whole->row(m_rowsRead), count * rowBytes);
        } else {
            Rows rows{dst, count, rowBytes};
            const auto readRows = [](png_structp png, png_infop, void* data) {
                const auto& wanted = *static_cast<const Rows*>(data);
                for (std::uint64_t r = 0; r < wanted.count; ++r)
                    png_read_row(png, wanted.dst + r * wanted.rowBytes, nullptr);
            };
            if (!pngStep(m_reader.png(), readRows, m_reader.info(), &rows))
                failed(m_state.context);
        }
        m_rowsRead += count;
        if (count > 0 && m_rowsRead == m_header.height && !m_interlaced)
            readEnd();
    }

private:
    struct Rows {
        std::uint8_t* dst;
        std::uint64_t count;
        std::uint64_t rowBytes;
    };

    // The chunks after the image data: EXIF and XMP may come there.
    void readEnd() {
        const auto readEnd = [](png_structp png, png_infop info, void*) {
            png_read_end(png, info);
        };
        if (!pngStep(m_reader.png(), readEnd, m_reader.info(), nullptr))
            failed(m_state.context);
    }

    // An interlaced picture comes in passes over the whole of it: it is decoded whole, once.
    void readWhole() {
        if (m_whole)
            return;
        m_whole = std::make_unique<Pixels>(m_header.width, m_header.height, m_header.channels);
        std::vector<png_bytep> rows(m_header.height);
        for (std::uint64_t y = 0; y < m_header.height; ++y)
            rows[y] = m_whole->row(y);
        const auto readImage = [](png_structp png, png_infop, void* data) {
            png_read_image(png, static_cast<png_bytepp>(data));
        };
        if (!pngStep(m_reader.png(), readImage, m_reader.info(), rows.data()))
            failed(m_state.context);
        readEnd();
    }

    ReadState m_state;
    PngReader m_reader;
    PictureHeader m_header;
    bool m_interlaced = false;
    std::uint64_t m_rowsRead = 0;
    std::unique_ptr<Pixels> m_whole;  // an interlaced picture, once read
};

class PngWriter {
public:
    explicit PngWriter(PngContext& context) {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
        if (m_png == nullptr)
            throw tessik::Error("PNG writer cannot be created");
        m_info = png_create_info_struct(m_png);
        if (m_info == nullptr)
            throw tessik::Error("PNG writer cannot be created");
    }
    ~PngWriter() { png_destroy_write_struct(&m_png, m_info != nullptr ? &m_info : nullptr); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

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

struct WriteState {
    PngContext context;
    ByteSink* sink = nullptr;
    const Pixels* pixels = nullptr;
    const PictureMetadata* metadata = nullptr;
    std::string xmp;                    // the packet as the NUL-terminated text libpng takes
    std::vector<std::uint8_t> pending;  // bytes libpng wrote that the sink has not had yet

    void send() {
        sink->write(pending.data(), pending.size());
        pending.clear();
    }
    void add(const std::uint8_t* data, std::size_t count) {
        if (pending.size() + count > kWriteBytes)
            send();
        if (count >= kWriteBytes)
            sink->write(data, count);
        else
            pending.insert(pending.end(), data, data + count);
    }
};

}  // namespace

std::unique_ptr<RowReader> readPngRows(std::shared_ptr<tessik::RandomAccess> source,
                                       const HeaderCheck& check) {
    return std::make_unique<PngRows>(std::move(source), check);
}

void writePng(const Pixels& pixels, ByteSink& sink, const PictureMetadata& metadata,
              const OmissionNotice& omitted) {
    WriteState state;
    state.sink = &sink;
    state.pixels = &pixels;
    state.metadata = &metadata;
    state.xmp.assign(metadata.xmp.begin(), metadata.xmp.end());
    state.pending.reserve(kWriteBytes);
    const PngWriter writer(state.context);
    png_set_write_fn(
        writer.png(), &state,
        [](png_structp png, png_bytep data, png_size_t n) {
            auto* target = static_cast<WriteState*>(png_get_io_ptr(png));
            try {
                target->add(data, n);
                return;
            } catch (...) {
                target->context.exception = std::current_exception();
            }
            png_error(png, "write failed");
        },
        [](png_structp) {});
    const auto header = [](png_structp png, png_infop info, void* data) {
        static constexpr int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                         PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
        const auto& writing = *static_cast<const WriteState*>(data);
        const Pixels& image = *writing.pixels;
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                     static_cast<png_uint_32>(image.height()), 8, kTypes[image.channels()],
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, kZlibLevel);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
        png_set_compression_buffer_size(png, kChunkBytes);
        const PictureMetadata& chunks = *writing.metadata;
        if (!chunks.icc.empty()) {
            // A profile libpng finds wrong for the picture becomes a warning, not an error.
            png_set_benign_errors(png, 1);
            png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, chunks.icc.data(),
                         static_cast<png_uint_32>(chunks.icc.size()));
        }
        if (!chunks.exif.empty()) {
            // libpng copies the bytes; it only takes them as non-const.
            png_set_eXIf_1(png, info, static_cast<png_uint_32>(chunks.exif.size()),
                           const_cast<png_bytep>(chunks.exif.data()));
        }
        if (!writing.xmp.empty()) {
            png_text text{};
            text.compression = PNG_ITXT_COMPRESSION_NONE;
            text.key = const_cast<png_charp>(kXmpKeyword);
            text.text = const_cast<png_charp>(writing.xmp.c_str());
            png_set_text(png, info, &text, 1);
        }
    };
    if (!pngStep(writer.png(), header, writer.info(), &state))
        failed(state.context);
    if (!state.metadata->icc.empty() &&
        png_get_valid(writer.png(), writer.info(), PNG_INFO_iCCP) == 0 && omitted) {
        omitted("ICC profile left out: " + (state.context.warning.empty()
                                                ? std::string("libpng refused it")
                                                : state.context.warning));
    }
    const auto write = [](png_structp png, png_infop info, void* data) {
        const Pixels& image = *static_cast<const WriteState*>(data)->pixels;
        png_write_info(png, info);
        for (std::uint64_t y = 0; y < image.height(); ++y)
            png_write_row(png, image.row(y));
        png_write_end(png, nullptr);
    };
    if (!pngStep(writer.png(), write, writer.info(), &state))
        failed(state.context);
    state.send();
}

}  // namespace velmar::cli
