#pragma once

// The WebP files the reading tests run over, made at test time with libwebp so that every
// behaviour is tested on a bare clone: each is a case a reader handles apart (lossy and
// lossless; alpha filtered, unfiltered or stored raw; 1-pixel and odd sizes; grey-looking and
// few-colour pictures; files larger than the reader's 1 MiB blocks; extended files with
// metadata or unknown chunks; animations). The conformance corpus, where present, adds its
// files in tests of their own (corpusWebPFiles()).
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "RiffChunks.h"
#include "TempDir.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"

namespace velmar::test {

// The pattern (translucent: with alpha 128 everywhere), grey-looking, 4 colours, or noise.
enum class MadePicture { Pattern, Translucent, Grey, FewColours, Noise };
enum class MadeContainer { Plain, Metadata, UnknownChunks, Animation };

struct MadeWebP {
    std::string name;  // a file name, "made-" first so that no corpus file has it
    int width = 0, height = 0;
    EncodeSettings settings;
    MadePicture picture = MadePicture::Pattern;
    MadeContainer container = MadeContainer::Plain;

    bool still() const { return container != MadeContainer::Animation; }
};

inline const std::vector<MadeWebP>& madeWebPCatalogue() {
    EncodeSettings lossless, losslessAlpha, lossy, lossyAlpha;
    losslessAlpha.alpha = true;
    lossy.lossless = false;
    lossyAlpha.lossless = false;
    lossyAlpha.alpha = true;
    const auto with = [](EncodeSettings settings, auto change) {
        change(settings);
        return settings;
    };
    static const std::vector<MadeWebP> catalogue = {
        {"made-lossless-64x48.webp", 64, 48, lossless},
        {"made-lossless-alpha-64x48.webp", 64, 48, losslessAlpha},
        {"made-lossy-128x128.webp", 128, 128, lossy},
        {"made-lossy-alpha-64x48.webp", 64, 48, lossyAlpha},
        {"made-lossy-alpha-unfiltered-33x21.webp", 33, 21,
         with(lossyAlpha, [](auto& s) { s.alphaFilter = 0; })},
        {"made-lossy-alpha-best-filter-40x30.webp", 40, 30,
         with(lossyAlpha, [](auto& s) { s.alphaFilter = 2; })},
        {"made-lossy-alpha-uncompressed-24x17.webp", 24, 17,
         with(lossyAlpha, [](auto& s) { s.alphaCompression = false; })},
        {"made-lossy-simple-filter-one-segment-48x40.webp", 48, 40,
         with(lossy,
              [](auto& s) {
                  s.segments = 1;
                  s.partitions = 3;
                  s.filterType = 0;
                  s.filterSharpness = 7;
              })},
        {"made-lossy-q0-unfiltered-40x24.webp", 40, 24,
         with(lossy,
              [](auto& s) {
                  s.quality = 0;
                  s.filterStrength = 0;
              })},
        {"made-near-lossless-40x40.webp", 40, 40,
         with(lossless, [](auto& s) { s.nearLossless = 60; })},
        {"made-lossless-1x1.webp", 1, 1, lossless},
        {"made-lossy-1x1.webp", 1, 1, lossy},
        {"made-lossy-alpha-1x1.webp", 1, 1, lossyAlpha, MadePicture::Translucent},
        {"made-lossless-13x1.webp", 13, 1, lossless},
        {"made-lossy-1x13.webp", 1, 13, lossy},
        {"made-lossy-31x13.webp", 31, 13, lossy},
        {"made-lossless-alpha-31x13.webp", 31, 13, losslessAlpha},
        {"made-grey-lossy-48x40.webp", 48, 40, lossy, MadePicture::Grey},
        {"made-grey-lossless-48x40.webp", 48, 40, lossless, MadePicture::Grey},
        {"made-palette-lossless-50x30.webp", 50, 30, lossless, MadePicture::FewColours},
        // Larger than the reader's 1 MiB blocks, in each coding.
        {"made-noise-lossless-608x608.webp", 608, 608,
         with(lossless, [](auto& s) { s.method = 0; }), MadePicture::Noise},
        {"made-noise-lossy-1024x640.webp", 1024, 640,
         with(lossy,
              [](auto& s) {
                  s.quality = 100;
                  s.method = 0;
              }),
         MadePicture::Noise},
        {"made-metadata-lossy-alpha-48x32.webp", 48, 32, lossyAlpha, MadePicture::Pattern,
         MadeContainer::Metadata},
        {"made-unknown-chunks-lossless-32x24.webp", 32, 24, lossless, MadePicture::Pattern,
         MadeContainer::UnknownChunks},
        {"made-unknown-chunks-lossy-alpha-32x24.webp", 32, 24, lossyAlpha, MadePicture::Pattern,
         MadeContainer::UnknownChunks},
        {"made-animated-lossless-20x10.webp", 20, 10, lossless, MadePicture::Pattern,
         MadeContainer::Animation},
        {"made-animated-lossy-24x16.webp", 24, 16, lossy, MadePicture::Pattern,
         MadeContainer::Animation},
    };
    return catalogue;
}

inline const MadeWebP& madeWebPEntry(const std::string& name) {
    for (const auto& entry : madeWebPCatalogue()) {
        if (entry.name == name)
            return entry;
    }
    throw std::invalid_argument("no made WebP file " + name);
}

// Names of the catalogue's files that `keep` accepts, in catalogue order.
inline std::vector<std::string> madeWebPNames(const std::function<bool(const MadeWebP&)>& keep =
                                                  [](const MadeWebP&) { return true; }) {
    std::vector<std::string> names;
    for (const auto& entry : madeWebPCatalogue()) {
        if (keep(entry))
            names.push_back(entry.name);
    }
    return names;
}

inline std::vector<std::string> madeStillWebPNames() {
    return madeWebPNames([](const MadeWebP& entry) { return entry.still(); });
}

// The RGBA samples an entry encodes: alpha is 255 where the entry has none.
inline Bytes madePicture(const MadeWebP& entry) {
    const int w = entry.width, h = entry.height;
    Bytes pixels;
    switch (entry.picture) {
        case MadePicture::Pattern:
            pixels = rgbaPattern(w, h, entry.settings.alpha);
            break;
        case MadePicture::Translucent:
            pixels = rgbaPattern(w, h, false);
            for (std::size_t i = 3; i < pixels.size(); i += 4)
                pixels[i] = 128;
            break;
        case MadePicture::Grey:
            pixels = greyPattern(w, h);
            break;
        case MadePicture::FewColours:
            pixels = fewColours(w, h);
            break;
        case MadePicture::Noise:
            pixels = noisePattern(w, h, entry.settings.alpha);
            break;
    }
    if (!entry.settings.alpha) {
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    }
    return pixels;
}

// An extended file of the image with unknown chunks around its image data (one of odd size,
// so padded): readers skip chunks they do not know.
inline Bytes withUnknownChunks(const Bytes& image, int w, int h, bool alpha) {
    auto chunks = riffChunks(image);
    if (chunks.front().fourcc != "VP8X") {
        Bytes vp8x = {static_cast<std::uint8_t>(alpha ? 0x10 : 0), 0, 0, 0};
        for (const int side : {w - 1, h - 1}) {
            for (const int shift : {0, 8, 16})
                vp8x.push_back(static_cast<std::uint8_t>(side >> shift));
        }
        chunks.insert(chunks.begin(), RiffChunk{"VP8X", 0, vp8x});
    }
    chunks.insert(chunks.begin() + 1, RiffChunk{"UNKN", 0, Bytes{'o', 'd', 'd'}});
    chunks.push_back(RiffChunk{"ZZZZ", 0, Bytes(16, 0x5A)});
    return riffFile(chunks);
}

inline Bytes makeMadeWebP(const MadeWebP& entry) {
    const int w = entry.width, h = entry.height;
    switch (entry.container) {
        case MadeContainer::Animation:
            return makeAnimatedWebP(w, h, 3, 100, entry.settings.lossless);
        case MadeContainer::Metadata:
            return withMetadata(encodeWebP(madePicture(entry), w, h, entry.settings),
                                {"made-icc-profile", "made-exif", "<x:xmpmeta/>"});
        case MadeContainer::UnknownChunks:
            return withUnknownChunks(encodeWebP(madePicture(entry), w, h, entry.settings), w, h,
                                     entry.settings.alpha);
        case MadeContainer::Plain:
            break;
    }
    return encodeWebP(madePicture(entry), w, h, entry.settings);
}

// The bytes of a catalogue file, made once per process.
inline const Bytes& madeWebPBytes(const std::string& name) {
    static std::map<std::string, Bytes> made;
    const auto found = made.find(name);
    if (found != made.end())
        return found->second;
    return made.emplace(name, makeMadeWebP(madeWebPEntry(name))).first->second;
}

// A catalogue file on disk, in a folder of this process removed when it ends.
inline std::string madeWebPFile(const std::string& name) {
    static const TempDir folder;
    const std::string path = folder.file(name);
    if (!std::filesystem::exists(path))
        writeBytes(path, madeWebPBytes(name));
    return path;
}

// A made file by its catalogue name ("made-..."), or else a corpus file by its name: so that
// one parameterised test runs over both.
inline std::string sampleWebPFile(const std::string& name) {
    return name.rfind("made-", 0) == 0 ? madeWebPFile(name) : corpusFile(name);
}

}  // namespace velmar::test
