#pragma once

// GIF files made at test time with giflib's encoder (its LZW coding; the extension blocks are
// written here as the format lays them out), and giflib's own decoding of a GIF, record by
// record, composed into the frames a browser shows, to compare a reader with.
#include <gif_lib.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar::test {

using GifBytes = std::vector<std::uint8_t>;
using GifColour = std::array<std::uint8_t, 3>;

// One image of a GIF file and the graphic control extension before it.
struct GifImage {
    std::uint16_t left = 0, top = 0, width = 0, height = 0;
    // width × height colour indices, row after row (as shown; interlaced images are stored in
    // their passes by makeGif).
    std::vector<std::uint8_t> indices;
    std::vector<GifColour> localColours;  // none: the global table
    bool interlaced = false;
    bool control = true;  // a graphic control extension before it
    std::uint8_t disposal = 0;
    std::uint16_t delay = 10;  // hundredths of a second
    int transparent = -1;
};

struct GifFile {
    std::uint16_t width = 0, height = 0;
    std::vector<GifColour> colours;      // the global table; none when empty
    std::optional<std::uint16_t> loops;  // a NETSCAPE2.0 extension's loop count
    std::string icc, xmp;                // application extensions, when not empty
    std::vector<GifImage> images;
    bool trailer = true;
};

namespace gif_detail {

inline int collect(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<GifBytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// A colour table of giflib's, of a power of two colours (padded with black).
struct ColourMap {
    explicit ColourMap(const std::vector<GifColour>& colours) {
        if (colours.empty())
            return;
        int size = 2;
        while (size < static_cast<int>(colours.size()))
            size *= 2;
        std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
        for (std::size_t i = 0; i < colours.size(); ++i)
            entries[i] = {colours[i][0], colours[i][1], colours[i][2]};
        map = GifMakeMapObject(size, entries.data());
    }
    ~ColourMap() { GifFreeMapObject(map); }
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
    ColorMapObject* map = nullptr;
};

// An extension written as the format lays it out: introducer, label, sub-blocks, terminator.
inline void putExtension(GifBytes& out, std::uint8_t label, const std::vector<GifBytes>& blocks) {
    out.push_back(0x21);
    out.push_back(label);
    for (const GifBytes& block : blocks) {
        out.push_back(static_cast<std::uint8_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    out.push_back(0);
}

// `payload` cut into sub-blocks of at most 255 bytes.
inline std::vector<GifBytes> subBlocks(const std::string& payload) {
    std::vector<GifBytes> blocks;
    for (std::size_t at = 0; at < payload.size(); at += 255) {
        const std::string part = payload.substr(at, 255);
        blocks.emplace_back(part.begin(), part.end());
    }
    return blocks;
}

inline GifBytes bytesOf(const char* text) {
    return GifBytes(text, text + std::strlen(text));
}

}  // namespace gif_detail

// The stored order of an interlaced image's rows.
inline std::vector<std::uint32_t> interlacedOrder(std::uint32_t height) {
    std::vector<std::uint32_t> rows;
    for (const auto& [first, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}}) {
        for (std::uint32_t y = first; y < height; y += step)
            rows.push_back(y);
    }
    return rows;
}

// giflib 5.2 keeps a copy of an image's local colour table, and drops it without freeing
// when the next image has none (or at EGifCloseFile): freed here before either, so that the
// sanitizer's leak check sees none.
inline void releaseLocalColours(GifFileType* gif) {
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
}

inline GifBytes makeGif(const GifFile& layout) {
    using namespace gif_detail;
    GifBytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, collect, &error);
    if (gif == nullptr)
        throw std::runtime_error("giflib cannot open an encoder");
    EGifSetGifVersion(gif, true);
    const ColourMap global(layout.colours);
    bool ok = EGifPutScreenDesc(gif, layout.width, layout.height, 8, 0, global.map) == GIF_OK;
    // Extensions, written straight after giflib's screen descriptor.
    if (layout.loops) {
        putExtension(out, 0xFF,
                     {bytesOf("NETSCAPE2.0"),
                      {1, static_cast<std::uint8_t>(*layout.loops & 0xff),
                       static_cast<std::uint8_t>(*layout.loops >> 8)}});
    }
    if (!layout.icc.empty()) {
        std::vector<GifBytes> blocks = {bytesOf("ICCRGBG1012")};
        for (const GifBytes& block : subBlocks(layout.icc))
            blocks.push_back(block);
        putExtension(out, 0xFF, blocks);
    }
    if (!layout.xmp.empty()) {
        // The packet as raw bytes, then the "magic trailer" that lets readers walk it as
        // sub-blocks: 0x01, 0xFF, 0xFE ... 0x00, and the terminator.
        out.insert(out.end(), {0x21, 0xFF, 11});
        const GifBytes name = bytesOf("XMP DataXMP");
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), layout.xmp.begin(), layout.xmp.end());
        out.push_back(1);
        for (int value = 255; value >= 0; --value)
            out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(0);
    }
    for (const GifImage& image : layout.images) {
        if (!ok)
            break;
        if (image.control) {
            const std::uint8_t packed = static_cast<std::uint8_t>((image.disposal & 7) << 2 |
                                                                  (image.transparent >= 0 ? 1 : 0));
            putExtension(out, 0xF9,
                         {{packed, static_cast<std::uint8_t>(image.delay & 0xff),
                           static_cast<std::uint8_t>(image.delay >> 8),
                           static_cast<std::uint8_t>(std::max(image.transparent, 0))}});
        }
        const ColourMap local(image.localColours);
        releaseLocalColours(gif);
        ok = EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                              image.interlaced, local.map) == GIF_OK;
        std::vector<std::uint32_t> rows;
        if (image.interlaced) {
            rows = interlacedOrder(image.height);
        } else {
            for (std::uint32_t y = 0; y < image.height; ++y)
                rows.push_back(y);
        }
        std::vector<GifPixelType> line(image.width);
        for (const std::uint32_t y : rows) {
            if (!ok)
                break;
            std::copy_n(image.indices.begin() + static_cast<long>(y) * image.width, image.width,
                        line.begin());
            ok = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
        }
    }
    releaseLocalColours(gif);
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        throw std::runtime_error("giflib refused the fixture");
    if (!layout.trailer && !out.empty() && out.back() == 0x3B)
        out.pop_back();
    return out;
}

// An image of `width` × `height` whose indices run through `colours` from `shift` on.
inline GifImage gifImage(std::uint16_t width, std::uint16_t height, std::uint32_t colours,
                         std::uint32_t shift = 0) {
    GifImage image;
    image.width = width;
    image.height = height;
    image.indices.resize(std::size_t{width} * height);
    for (std::size_t i = 0; i < image.indices.size(); ++i)
        image.indices[i] = static_cast<std::uint8_t>((i * 7 + i / width * 3 + shift) % colours);
    return image;
}

// A palette of `count` distinct colours.
inline std::vector<GifColour> gifPalette(std::uint32_t count, std::uint32_t seed = 0) {
    std::vector<GifColour> colours;
    for (std::uint32_t i = 0; i < count; ++i) {
        colours.push_back({static_cast<std::uint8_t>(i * 37 + seed),
                           static_cast<std::uint8_t>(255 - i * 11 - seed),
                           static_cast<std::uint8_t>(i * 101 + 13 + seed)});
    }
    return colours;
}

// What giflib decodes of a GIF, composed: each frame the whole canvas (RGBA) as a browser
// shows it, how long it shows and how many times the animation plays.
struct GiflibFrames {
    std::uint32_t width = 0, height = 0;
    std::vector<GifBytes> frames;
    std::vector<std::uint32_t> durations;
    std::uint32_t loopCount = 1;
};

inline int readMemory(GifFileType* gif, GifByteType* dst, int count) {
    auto* in = static_cast<std::pair<const GifBytes*, std::size_t>*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(count), in->first->size() - in->second);
    std::memcpy(dst, in->first->data() + in->second, n);
    in->second += n;
    return static_cast<int>(n);
}

// giflib's reading of the file record by record (as libwebp's gif2webp reads it: an extension
// whose first sub-block is empty is over), each image's colour indices from DGifGetLine,
// composed by the rules: a transparent black canvas; each image drawn where it falls on the
// canvas, where its index is not the transparent one of the last graphic control extension
// before it; before the next image, disposal 2 clears its rectangle, 3 puts back what it
// covered, any other leaves it; a delay of 10 ms or less shows for 100 ms; a logical screen
// without pixels takes the first image's size and place. std::runtime_error where giflib
// fails, or a colour index is past its table.
inline GiflibFrames giflibFrames(const GifBytes& file) {
    std::pair<const GifBytes*, std::size_t> input{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readMemory, &error);
    if (gif == nullptr)
        throw std::runtime_error("giflib cannot open the file");
    struct Close {
        GifFileType* gif;
        ~Close() {
            int ignored = 0;
            DGifCloseFile(gif, &ignored);
        }
    } close{gif};
    const auto check = [](int result) {
        if (result == GIF_ERROR)
            throw std::runtime_error("giflib cannot decode the file");
    };
    GiflibFrames out;
    out.width = static_cast<std::uint32_t>(gif->SWidth);
    out.height = static_cast<std::uint32_t>(gif->SHeight);
    bool repeats = false;
    std::uint32_t loops = 0;
    int disposal = 0, delay = 0, transparent = -1;
    GifBytes canvas, saved;
    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        check(DGifGetRecordType(gif, &type));
        if (type == TERMINATE_RECORD_TYPE) {
            done = true;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* data = nullptr;
            check(DGifGetExtension(gif, &code, &data));
            if (data == nullptr)
                continue;
            if (code == GRAPHICS_EXT_FUNC_CODE && data[0] >= 4) {
                disposal = (data[1] >> 2) & 0x07;
                delay = data[2] | data[3] << 8;
                transparent = (data[1] & 0x01) != 0 ? data[4] : -1;
            } else if (code == APPLICATION_EXT_FUNC_CODE && data[0] == 11 &&
                       (std::memcmp(data + 1, "NETSCAPE2.0", 11) == 0 ||
                        std::memcmp(data + 1, "ANIMEXTS1.0", 11) == 0)) {
                check(DGifGetExtensionNext(gif, &data));
                if (data != nullptr && data[0] >= 3 && data[1] == 1) {
                    repeats = true;
                    loops = data[2] | data[3] << 8;
                }
            }
            while (data != nullptr)
                check(DGifGetExtensionNext(gif, &data));
        } else {
            check(DGifGetImageDesc(gif));
            GifImageDesc d = gif->Image;
            if (out.frames.empty()) {
                if (out.width == 0 || out.height == 0) {
                    d.Left = d.Top = 0;
                    out.width = static_cast<std::uint32_t>(d.Width);
                    out.height = static_cast<std::uint32_t>(d.Height);
                }
                canvas.assign(std::size_t{out.width} * out.height * 4, 0);
            }
            std::vector<GifPixelType> indices(static_cast<std::size_t>(d.Width) * d.Height);
            if (indices.empty()) {
                // No pixels: the image data is skipped.
                int size = 0;
                GifByteType* block = nullptr;
                check(DGifGetCode(gif, &size, &block));
                while (block != nullptr)
                    check(DGifGetCodeNext(gif, &block));
            }
            const std::vector<std::uint32_t> order =
                d.Interlace ? interlacedOrder(static_cast<std::uint32_t>(d.Height)) : [&] {
                    std::vector<std::uint32_t> rows(static_cast<std::size_t>(d.Height));
                    for (std::size_t y = 0; y < rows.size(); ++y)
                        rows[y] = static_cast<std::uint32_t>(y);
                    return rows;
                }();
            for (std::size_t line = 0; !indices.empty() && line < order.size(); ++line)
                check(
                    DGifGetLine(gif, indices.data() + std::size_t{order[line]} * d.Width, d.Width));
            const ColorMapObject* table =
                gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
            const auto inside = [&](long x, long y) {
                return x < static_cast<long>(out.width) && y < static_cast<long>(out.height);
            };
            if (disposal == DISPOSE_PREVIOUS)
                saved = canvas;
            for (long y = 0; y < d.Height; ++y) {
                for (long x = 0; x < d.Width; ++x) {
                    const long cx = d.Left + x, cy = d.Top + y;
                    const int index = indices[static_cast<std::size_t>(y * d.Width + x)];
                    if (!inside(cx, cy) || index == transparent)
                        continue;
                    if (table == nullptr || table->Colors == nullptr || index >= table->ColorCount)
                        throw std::runtime_error("colour index past the table");
                    std::uint8_t* p = &canvas[(static_cast<std::size_t>(cy) * out.width + cx) * 4];
                    p[0] = table->Colors[index].Red;
                    p[1] = table->Colors[index].Green;
                    p[2] = table->Colors[index].Blue;
                    p[3] = 255;
                }
            }
            out.frames.push_back(canvas);
            const std::uint32_t ms = static_cast<std::uint32_t>(delay) * 10;
            out.durations.push_back(ms <= 10 ? 100 : ms);
            if (disposal == DISPOSE_BACKGROUND || disposal == DISPOSE_PREVIOUS) {
                for (long y = d.Top; y < d.Top + d.Height; ++y) {
                    for (long x = d.Left; x < d.Left + d.Width; ++x) {
                        if (!inside(x, y))
                            continue;
                        const std::size_t at = (static_cast<std::size_t>(y) * out.width + x) * 4;
                        for (int c = 0; c < 4; ++c)
                            canvas[at + c] = disposal == DISPOSE_BACKGROUND ? 0 : saved[at + c];
                    }
                }
            }
            disposal = 0;
            delay = 0;
            transparent = -1;
        }
    }
    out.loopCount = !repeats ? 1 : loops == 0 ? 0 : std::min(loops + 1, 65535u);
    return out;
}

}  // namespace velmar::test
