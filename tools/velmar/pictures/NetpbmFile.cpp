/*
 * Reads binary PGM, PPM and PAM files and writes PPM and PAM files. A NetpbmRows parses the header
 * once with a HeaderReader, from at most the first 64 KiB of the source. After that, each readRows
 * call is one positioned read, so rows always come in order. The writers take a Pixels. Samples
 * already in the output's layout go out with their header through writeAsTheyAre; the others go
 * through writeConverted, which builds converted rows in a buffer of bounded size.
 */
#include "NetpbmFile.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "tessik/Error.h"

namespace velmar::cli {

namespace {

[[noreturn]] void malformed(const std::string& why) {
    throw tessik::Error(why);
}

// Header tokens separated by white space, "#" comments to the end of the line.
class HeaderReader {
public:
    // Keeps a reference to `bytes`, so the vector must outlive the reader; reading starts at
    // offset `at`.
    HeaderReader(const std::vector<std::uint8_t>& bytes, std::size_t at)
        : m_bytes(bytes), m_at(at) {}
    // Skips white space and comments, then takes each byte up to the next white space. At the end
    // of the bytes the token is empty, which callers treat as a missing field.
    std::string token() {
        skipSpace();
        std::string text;
        while (m_at < m_bytes.size() && !std::isspace(m_bytes[m_at]))
            text += static_cast<char>(m_bytes[m_at++]);
        return text;
    }
    // Everything from the next non-space byte up to the newline, which is left unread; this lets a
    // TUPLTYPE value that holds spaces be skipped whole.
    std::string line() {
        skipSpace();
        std::string text;
        while (m_at < m_bytes.size() && m_bytes[m_at] != '\n')
            text += static_cast<char>(m_bytes[m_at++]);
        return text;
    }
    std::uint64_t number() {
        const std::string text = token();
        // Only plain digits are accepted, at most nine of them, so "+12" and "1e3" are refused.
        // The value therefore stays below 10^9, std::stoull cannot overflow, and width x height x
        // channels fits in 64 bits.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
            text.size() > 9) {
            malformed("malformed header");
        }
        return std::stoull(text);
    }
    // Past the one white-space byte that ends the header.
    std::size_t dataStart() const { return m_at + 1; }

private:
    // A "#" starts a comment only where white space may stand; inside a token it is an ordinary
    // byte. The newline that ends a comment is skipped as space on the next pass.
    void skipSpace() {
        while (m_at < m_bytes.size()) {
            if (m_bytes[m_at] == '#') {
                while (m_at < m_bytes.size() && m_bytes[m_at] != '\n')
                    ++m_at;
            } else if (std::isspace(m_bytes[m_at])) {
                ++m_at;
            } else {
                break;
            }
        }
    }
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_at;
};

void requireEightBit(std::uint64_t maxval) {
    if (maxval != 255) {
        throw tessik::Error(
            fmt::format("only 8-bit samples are supported (maximum value {})", maxval));
    }
}

// The header of a P5 or P6 file, after its magic number.
PictureHeader readPnmHeader(HeaderReader& header, char kind) {
    PictureHeader declared;
    declared.channels = kind == '5' ? 1 : 3;
    declared.width = header.number();
    declared.height = header.number();
    requireEightBit(header.number());
    return declared;
}

// The header of a P7 file, after its magic number, up to ENDHDR.
PictureHeader readPamHeader(HeaderReader& header) {
    PictureHeader declared;
    std::uint64_t maxval = 0;
    std::uint64_t depth = 0;
    // Fields may come in any order and may repeat, and the last value wins. Running out of bytes
    // before ENDHDR gives an empty key. TUPLTYPE is skipped, because the layout comes from DEPTH
    // alone.
    while (true) {
        const std::string key = header.token();
        if (key.empty())
            malformed("PAM header without ENDHDR");
        if (key == "ENDHDR")
            break;
        if (key == "WIDTH")
            declared.width = header.number();
        else if (key == "HEIGHT")
            declared.height = header.number();
        else if (key == "DEPTH")
            depth = header.number();
        else if (key == "MAXVAL")
            maxval = header.number();
        else if (key == "TUPLTYPE")
            header.line();
        else
            malformed("unknown PAM header field " + key);
    }
    // A missing MAXVAL stays 0 and fails here; a missing DEPTH stays 0 and fails the range test
    // below.
    requireEightBit(maxval);
    if (depth < 1 || depth > 4)
        malformed("PAM depth must be 1 to 4");
    declared.channels = static_cast<std::uint32_t>(depth);
    return declared;
}

// Converted rows are written in runs of about this many bytes: few writes, little memory.
constexpr std::uint64_t kConvertedRunBytes = 1 << 20;

void writeText(const std::string& text, ByteSink& sink) {
    sink.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The header, then the samples as they are: one write where the header fits in front of them.
void writeAsTheyAre(Pixels& pixels, const std::string& header, ByteSink& sink) {
    // When the header fits in the headroom it sits right before the samples, and both leave as one
    // contiguous block; otherwise they go in two writes.
    if (const std::uint8_t* start = pixels.prepend(header)) {
        sink.write(start, header.size() + pixels.byteCount());
        return;
    }
    writeText(header, sink);
    sink.write(pixels.data(), pixels.byteCount());
}

// The header, then rows of `depth` samples made from each pixel by `convert`, a run of rows
// at a time.
template <typename Convert>
void writeConverted(const Pixels& pixels, const std::string& header, std::uint32_t depth,
                    ByteSink& sink, Convert convert) {
    writeText(header, sink);
    const std::uint64_t rowBytes = pixels.width() * depth;
    // Example: RGB rows 1000 pixels wide take 3000 bytes, so a run is 1048576 / 3000 = 349 rows. A
    // picture 100 rows high is clamped to one 100-row run, and rows over 1 MiB make runs of one
    // row. The max with 1 avoids dividing by zero and keeps the clamp bounds in order.
    const std::uint64_t runRows =
        std::clamp<std::uint64_t>(kConvertedRunBytes / std::max<std::uint64_t>(rowBytes, 1), 1,
                                  std::max<std::uint64_t>(pixels.height(), 1));
    std::vector<std::uint8_t> run(runRows * rowBytes);
    for (std::uint64_t y = 0; y < pixels.height(); y += runRows) {
        // The last run may be shorter: 1000 rows in runs of 349 end with 302.
        const std::uint64_t rows = std::min(runRows, pixels.height() - y);
        std::uint8_t* out = run.data();
        for (std::uint64_t r = 0; r < rows; ++r) {
            const std::uint8_t* in = pixels.row(y + r);
            // `in` steps by the source's channel count and `out` steps by `depth`, so the two
            // layouts may differ.
            for (std::uint64_t x = 0; x < pixels.width(); ++x, out += depth)
                convert(in + x * pixels.channels(), out);
        }
        sink.write(run.data(), rows * rowBytes);
    }
}

// The rows of one PGM, PPM or PAM file, read from their place in the source.
class NetpbmRows final : public RowReader {
public:
    NetpbmRows(std::shared_ptr<tessik::RandomAccess> source, const HeaderCheck& check)
        : m_source(std::move(source)) {
        const std::uint64_t size = m_source->size();
        // Reads the whole file when it is under 64 KiB, otherwise its first 64 KiB; the resize
        // keeps only what the read returned.
        std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min(size, kHeaderBytes)));
        head.resize(static_cast<std::size_t>(m_source->readAt(0, head.size(), head.data())));
        // P1 to P4 also count as Netpbm in the kind check, but they are refused here.
        if (head.size() < 3 || head[0] != 'P' ||
            (head[1] != '5' && head[1] != '6' && head[1] != '7'))
            malformed("not a binary PGM, PPM or PAM file");
        HeaderReader reader(head, 2);
        m_header = head[1] == '7' ? readPamHeader(reader)
                                  : readPnmHeader(reader, static_cast<char>(head[1]));
        m_start = reader.dataStart();
        // A header that used every byte read leaves the start past the buffer. With a full 64 KiB
        // buffer the header may be longer still, so it is refused here; in a shorter file the size
        // test below reports the data as cut short.
        if (m_start > head.size() && head.size() == kHeaderBytes)
            malformed(fmt::format("header longer than {} bytes", kHeaderBytes));
        if (check)
            check(m_header);
        // Widths and heights have at most 9 digits: the product cannot overflow.
        const std::uint64_t count = m_header.width * m_header.height * m_header.channels;
        // Testing m_start > size first keeps size - m_start from wrapping. The whole pixel area is
        // known to be present before any row is read.
        if (m_start > size || size - m_start < count)
            malformed("pixel data cut short");
    }

    const PictureHeader& header() const override { return m_header; }
    std::uint64_t rowsRead() const override { return m_rowsRead; }
    PictureMetadata metadata() const override { return {}; }

    void readRows(std::uint64_t count, std::uint8_t* dst) override {
        // Asking past the last row is clamped, so at the end no bytes are read.
        count = std::min(count, m_header.height - m_rowsRead);
        const std::uint64_t rowBytes = m_header.width * m_header.channels;
        const std::uint64_t wanted = count * rowBytes;
        // Each call reads from where the previous one stopped. On a short read it throws and
        // leaves m_rowsRead unchanged.
        if (m_source->readAt(m_start + m_rowsRead * rowBytes, wanted, dst) != wanted)
            malformed("pixel data cut short");
        m_rowsRead += count;
    }

private:
    // The most a header may take, comments included.
    static constexpr std::uint64_t kHeaderBytes = 1 << 16;

    std::shared_ptr<tessik::RandomAccess> m_source;
    PictureHeader m_header;
    std::uint64_t m_start = 0;  // of the samples
    std::uint64_t m_rowsRead = 0;
};

}  // namespace

std::unique_ptr<RowReader> readNetpbmRows(std::shared_ptr<tessik::RandomAccess> source,
                                          const HeaderCheck& check) {
    return std::make_unique<NetpbmRows>(std::move(source), check);
}

void writePpm(Pixels& pixels, ByteSink& sink) {
    const std::string header = fmt::format("P6\n{} {}\n255\n", pixels.width(), pixels.height());
    if (pixels.channels() == 3)
        return writeAsTheyAre(pixels, header, sink);
    // RGBA: the first three samples of each pixel are kept and alpha is dropped.
    if (pixels.channels() == 4) {
        return writeConverted(
            pixels, header, 3, sink,
            [](const std::uint8_t* in, std::uint8_t* out) { std::memcpy(out, in, 3); });
    }
    // Any other count, that is grey or grey with alpha: the first sample fills R, G and B, and a
    // second sample is ignored.
    writeConverted(pixels, header, 3, sink, [](const std::uint8_t* in, std::uint8_t* out) {
        out[0] = out[1] = out[2] = in[0];
    });
}

void writePam(Pixels& pixels, ByteSink& sink) {
    const std::uint32_t channels = pixels.channels();
    // Example: 2 channels give GRAYSCALE_ALPHA, 3 give RGB and 4 give RGB_ALPHA; DEPTH is the
    // channel count.
    const bool alpha = channels == 2 || channels == 4;
    const bool colour = channels >= 3;
    const std::string header = fmt::format(
        "P7\nWIDTH {}\nHEIGHT {}\nDEPTH {}\nMAXVAL 255\nTUPLTYPE {}\nENDHDR\n", pixels.width(),
        pixels.height(), channels,
        colour ? (alpha ? "RGB_ALPHA" : "RGB") : (alpha ? "GRAYSCALE_ALPHA" : "GRAYSCALE"));
    // The samples are already in PAM's order.
    writeAsTheyAre(pixels, header, sink);
}

}  // namespace velmar::cli
