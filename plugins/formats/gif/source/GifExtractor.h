#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AbstractExtractor.h"
#include "GifFrames.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "velmar/OptionMap.h"

namespace velmar::gif {

// A read-only view of a GIF file: its first frame as shown, on the logical screen (the
// canvas). RGB when that frame covers the canvas without a transparent colour, RGBA
// otherwise. A file whose logical screen is 0 pixels wide or high takes its first image's size
// (as libwebp's gif2webp does).
//
// Opening walks the file's blocks (see GifBlockWalk) without decoding any image; pixels are
// decoded by giflib when read, and frames composed as GifFrames says. Failures, all
// tessik::Error: at opening, bytes that are not GIF, a header cut short, a block of no known
// kind, a whole file without an image; at a read, an image cut short or damaged (LZW data that
// ends early included), a colour index past its table, a canvas or an animation beyond what
// GifFrames composes.
//
// Creation options, each read only when present:
// - "metadata.payloads" (bool): the "ICCP" and "XMP" nodes (the first "ICCRGBG1012" and "XMP
//   DataXMP" application extensions) carry their bytes, read at opening; a block the file cuts
//   short fails the opening.
// - "file.layout" (bool): a tessik::FileLayoutExtension: every block in file order (header,
//   colour table, extensions, images, trailer, each from its first byte), coding "lzw", bit
//   depth 8, whether the file is complete, and for more than one frame its loop count and
//   frame durations.
// - "animation.frames" (bool): a file of more than one frame offers tessik::AnimationExtension
//   under tessik::kAnimationExtensionId: every frame as shown (RGBA), how long it shows (its
//   delay; 100 ms for 10 ms or less, as browsers show it) and how many times the animation
//   plays (once without a NETSCAPE2.0 loop count, forever for 0, otherwise once more than the
//   repeats it stores).
class GifExtractor final : public common::AbstractExtractor {
public:
    GifExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string& format,
                 const velmar::OptionMap& options);
    GifExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string& format,
                 const velmar::OptionMap& options);
    GifExtractor(const std::string& filePath, const std::string& format,
                 const velmar::OptionMap& options);
    ~GifExtractor() override;

    void read(const tessik::VectorX& index, void* dst) override;
    // tessik::InvalidArgument "Required region out of image bounds" for a region outside the
    // image; a region without pixels reads nothing.
    void readRegion(const tessik::RegionX& region, void* dst) override;

private:
    GifExtractor(std::shared_ptr<tessik::RandomAccess> source, const velmar::OptionMap& options,
                 std::int32_t originKind);

    std::shared_ptr<tessik::RandomAccess> m_source;
    std::shared_ptr<GifFrames> m_frames;
    std::string m_cutShort;               // where a file without image ends
    std::vector<std::uint8_t> m_rgbaRow;  // a row as composed, for RGB reads
};

}  // namespace velmar::gif
