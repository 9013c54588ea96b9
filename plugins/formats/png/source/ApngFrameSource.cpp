/*
 * Presents one APNG frame as a PNG file by having the constructor record a list of pieces laid end
 * to end. A piece is either bytes made here and kept in m_made, or a byte range of the APNG file
 * that is read only when asked for. readAt finds the piece holding an offset by binary search over
 * the piece starts, then copies from m_made or reads from the file, crossing pieces as needed. The
 * order of the addMade and addFromFile calls is the order of the frame file, and each piece starts
 * where the previous one ended.
 */
#include "ApngFrameSource.h"

#include <zlib.h>
#include <algorithm>
#include <cstring>

#include "tessik/Error.h"

namespace velmar::png {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint64_t kChunkHeaderBytes = 8;
constexpr std::uint64_t kCrcBytes = 4;
constexpr std::uint32_t kSequenceBytes = 4;

// Appends the most significant byte first: 13 gives 00 00 00 0D.
void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0})
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t crcOf(const std::uint8_t* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(size)));
}

// A whole chunk made here: length, type, payload, CRC.
std::vector<std::uint8_t> madeChunk(const char* type, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> chunk;
    putBigEndian32(chunk, static_cast<std::uint32_t>(payload.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    // The CRC covers type and payload, so it skips the 4-byte length.
    putBigEndian32(chunk, crcOf(chunk.data() + 4, chunk.size() - 4));
    return chunk;
}

// The CRC of an IDAT chunk holding what the fdAT chunk of `sequence` and `stored` CRC holds
// after its sequence number (`size` bytes). CRC-32 is linear: the CRC of the shared bytes
// alone is the stored CRC less the contribution of the fdAT chunk's first 8 bytes, shifted
// over them; the IDAT chunk's CRC puts "IDAT" in front of them.
std::uint32_t idatCrc(std::uint32_t sequence, std::uint32_t stored, std::uint64_t size) {
    std::vector<std::uint8_t> head = {'f', 'd', 'A', 'T'};
    putBigEndian32(head, sequence);
    const auto length = static_cast<z_off_t>(size);
    // crc32_combine shifts its first CRC over `length` bytes and XORs in the second, so with 0 as
    // the second it yields the head's contribution alone; XOR with the stored CRC leaves the CRC
    // of the shared bytes.
    const uLong shared = stored ^ crc32_combine(crcOf(head.data(), head.size()), 0, length);
    const std::uint8_t idat[4] = {'I', 'D', 'A', 'T'};
    return static_cast<std::uint32_t>(crc32_combine(crcOf(idat, 4), shared, length));
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

}  // namespace

ApngFrameSource::ApngFrameSource(std::shared_ptr<tessik::RandomAccess> file,
                                 const PngHeader& header,
                                 const std::optional<tessik::FileChunk>& palette,
                                 const std::optional<tessik::FileChunk>& transparency,
                                 const ApngFrame& frame)
    : m_file(std::move(file)) {
    addMade(std::vector<std::uint8_t>(std::begin(kSignature), std::end(kSignature)));
    std::vector<std::uint8_t> fields;
    putBigEndian32(fields, frame.width);
    putBigEndian32(fields, frame.height);
    fields.push_back(static_cast<std::uint8_t>(header.bitDepth));
    fields.push_back(static_cast<std::uint8_t>(header.colourType));
    fields.push_back(0);  // compression
    fields.push_back(0);  // filter
    // Interlace method 1 (Adam7) when the file is interlaced.
    fields.push_back(header.interlaced ? 1 : 0);
    addMade(madeChunk("IHDR", fields));
    // PLTE then tRNS, the order PNG requires, copied whole: the recorded offset is the payload's,
    // so the piece starts 8 bytes earlier and ends after the CRC.
    for (const auto* chunk : {&palette, &transparency}) {
        if (*chunk)
            addFromFile((*chunk)->offset - kChunkHeaderBytes,
                        kChunkHeaderBytes + (*chunk)->size + kCrcBytes);
    }
    for (const ApngData& data : frame.data) {
        if (frame.defaultImage) {
            // The default image's IDAT chunks pass through unchanged, CRC included.
            addFromFile(data.offset - kChunkHeaderBytes, kChunkHeaderBytes + data.size + kCrcBytes);
            continue;
        }
        // The fdAT chunk's sequence number and CRC, from the file.
        std::uint8_t sequence[4] = {}, stored[4] = {};
        // The sequence number opens the payload and the stored CRC follows its last byte.
        if (m_file->readAt(data.offset, 4, sequence) != 4 ||
            m_file->readAt(data.offset + data.size, 4, stored) != 4) {
            throw tessik::Error("PNG file cut short inside an fdAT chunk");
        }
        // apngAnimationOf refused fdAT chunks under 4 bytes, so this does not wrap: a 1004-byte
        // fdAT payload becomes a 1000-byte IDAT read from offset + 4.
        const std::uint64_t size = data.size - kSequenceBytes;
        std::vector<std::uint8_t> head;
        putBigEndian32(head, static_cast<std::uint32_t>(size));
        head.insert(head.end(), {'I', 'D', 'A', 'T'});
        addMade(head);
        addFromFile(data.offset + kSequenceBytes, size);
        std::vector<std::uint8_t> crc;
        putBigEndian32(crc, idatCrc(bigEndian32(sequence), bigEndian32(stored), size));
        addMade(crc);
    }
    addMade(madeChunk("IEND", {}));
}

ApngFrameSource::~ApngFrameSource() = default;

void ApngFrameSource::addMade(const std::vector<std::uint8_t>& bytes) {
    m_pieces.push_back({m_size, bytes.size(), true, m_made.size()});
    m_made.insert(m_made.end(), bytes.begin(), bytes.end());
    m_size += bytes.size();
}

void ApngFrameSource::addFromFile(std::uint64_t offset, std::uint64_t size) {
    m_pieces.push_back({m_size, size, false, offset});
    m_size += size;
}

tessik::FlagSet<tessik::StreamAccessCapability> ApngFrameSource::capabilities() const {
    return tessik::StreamAccessCapability::READ;
}

std::uint64_t ApngFrameSource::readAt(std::uint64_t offset, std::uint64_t count, void* dst) {
    auto* out = static_cast<std::uint8_t*>(dst);
    std::uint64_t done = 0;
    // The piece that holds `offset`: the last that starts at or before it.
    auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                                  [](std::uint64_t at, const Piece& p) { return at < p.start; });
    // Only when no piece starts at or before offset; the first piece, the signature, starts at 0.
    if (piece == m_pieces.begin())
        return 0;
    for (--piece; piece != m_pieces.end() && done < count; ++piece) {
        const std::uint64_t at = offset + done;
        // Skips the found piece when offset lies past its end, which only the last piece allows,
        // so a read from the frame's size onward returns 0.
        if (at >= piece->start + piece->size)
            continue;
        // E.g. with the signature at [0, 8) and IHDR at [8, 33), readAt(5, 10) takes 3 bytes from
        // the signature, then 7 from IHDR.
        const std::uint64_t within = at - piece->start;
        const std::uint64_t n = std::min(count - done, piece->size - within);
        if (piece->made) {
            std::memcpy(out + done, m_made.data() + piece->from + within, n);
        } else {
            const std::uint64_t got = m_file->readAt(piece->from + within, n, out + done);
            done += got;
            if (got < n)
                return done;  // the APNG file ends here
            continue;
        }
        done += n;
    }
    return done;
}

std::uint64_t ApngFrameSource::writeAt(std::uint64_t, std::uint64_t, const void*) {
    throw tessik::Error("An APNG frame cannot be written");
}

std::string ApngFrameSource::description() const {
    return "a frame of " + m_file->description();
}

}  // namespace velmar::png
