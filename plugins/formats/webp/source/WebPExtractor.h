#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AbstractExtractor.h"
#include "AnimationFrames.h"
#include "ByteBuffer.h"
#include "DecodeWindow.h"
#include "TopDownDecoder.h"
#include "ViewGeometry.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "velmar/OptionMap.h"

namespace velmar::webp {

// A read-only view of a WebP image. Construction reads the bitstream features and notes
// which ICCP, EXIF and XMP chunks the file has; every read decodes the stream afresh,
// cropped to the requested rectangle, straight into the caller's buffer when the
// rectangle starts at even coordinates. Pixels are RGB, or RGBA when the image has alpha.
//
// Every region equals the matching part of the full image, also where libwebp's own cropped
// decode does not: lossy files whose alpha is lossless-coded and horizontally filtered are
// decoded from the top row for regions below it.
//
// Creation options, each read only when present:
// - "webp.require_complete" (bool): when true, a read whose stream ends before every row of
//   the requested region is decoded throws tessik::Error "Image data ends early: {decoded} of
//   {wanted} rows" instead of returning with those rows left as they were. Without it, or
//   false, such a read returns normally.
// - "webp.threads" (bool): when true, libwebp decodes lossy images with a second thread
//   (its use_threads option), for the same pixels sooner. Without it, or false, every read
//   runs on the caller's thread alone.
// - "webp.fancy_upsampling" (bool): when true, lossy chroma is upsampled as dwebp does by
//   default, and every region is the same rectangle of that whole picture (decoded with the
//   chroma row and column around it, which libwebp's own crop treats as absent). Without it,
//   or false, simple upsampling.
// - "webp.scaled_size" ("W,H") and "webp.crop" ("X,Y,W,H"): the view is the picture scaled
//   by libwebp while it decodes, or a rectangle of it, or the rectangle scaled (see
//   ViewGeometry.h); its shape is theirs.
// - "metadata.payloads" (bool): the "ICCP", "EXIF" and "XMP" nodes carry the chunks' payloads
//   as string values (EXIF without the "Exif\0\0" header some files put in front of it),
//   read at opening; a chunk the stream does not hold whole is an error naming it.
// - "file.layout" (bool): tessik::FileLayoutExtension under tessik::kFileLayoutExtensionId,
//   from the container's chunk headers.
// - "animation.frames" (bool): an animated file offers tessik::AnimationExtension under
//   tessik::kAnimationExtensionId, and the view is RGBA and reads its first frame as shown.
//   Without it an animated file cannot be read.
// - "webp.lenient_container" (bool): when true, a still file whose container libwebp's
//   demuxer refuses but its decoder reads (its last chunk without the padding byte, say)
//   opens instead of failing with "Error during parsing"; its ICCP, EXIF and XMP chunks are
//   the first of each kind on the decoder's walk over the chunks.
// - "file.encoded_image" (bool): a still file offers itself whole under
//   tessik::kEncodedImageExtensionId, for a writer that copies its coded picture.
// - "read.top_down" (bool): reads of whole rows from the top down, each starting where the
//   one before ended, share one decoding of the picture (held until its last row is read, or
//   until a read that does not continue the sequence, which is decoded on its own).
class WebPExtractor final : public common::AbstractExtractor {
public:
    WebPExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string& format,
                  const velmar::OptionMap& options);
    WebPExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string& format,
                  const velmar::OptionMap& options);
    WebPExtractor(const std::string& filePath, const std::string& format,
                  const velmar::OptionMap& options);
    ~WebPExtractor() override;

    void read(const tessik::VectorX& index, void* dst) override;
    // Rows the stream does not hold (a file cut short) are left as they were in `dst`, unless
    // "webp.require_complete" asked for an error.
    void readRegion(const tessik::RegionX& region, void* dst) override;

private:
    WebPExtractor(std::shared_ptr<tessik::StreamAccess> stream, std::int32_t originKind,
                  const velmar::OptionMap& options);
    void readOptions(const velmar::OptionMap& options);
    void readHeader();
    void readGeometry(const velmar::OptionMap& options);
    void readMetadata();
    std::string readPayload(const std::string& name, std::uint64_t offset, std::uint64_t size);
    // Reads the region from a top-down decoding when it continues one, or starts one; false
    // when the region takes the ordinary path.
    bool readRowsInOrder(const tessik::RegionX& region, void* dst);
    // libwebp's options for this view: upsampling, threads, and its crop and scaled size.
    WebPDecoderOptions decoderOptions() const;
    // What libwebp decodes for a region of the view.
    DecodeWindow windowOf(const tessik::RegionX& region) const;

    std::shared_ptr<tessik::StreamAccess> m_stream;
    common::ByteBuffer m_buffer;
    bool m_hasAlpha = false;
    bool m_requireComplete = false;
    bool m_useThreads = false;
    bool m_fancy = false;
    // The picture is lossy-coded (its chroma sub-sampled).
    bool m_lossy = false;
    // The picture's own size; the view's (m_shape) is that of its crop or scaled size.
    tessik::VectorX m_picture;
    ViewGeometry m_geometry;
    bool m_payloads = false;
    bool m_layout = false;
    bool m_animationFrames = false;
    bool m_topDownReads = false;
    bool m_encodedImage = false;
    bool m_lenientContainer = false;
    bool m_animated = false;
    // The frames of an animated file, with "animation.frames".
    std::shared_ptr<AnimationFrames> m_animation;
    // The decoding kept between top-down reads, with "read.top_down".
    std::unique_ptr<TopDownDecoder> m_topDown;
    // libwebp's cropped decode gets this file's alpha wrong below the top row: regions that
    // start below it are decoded from the top row.
    bool m_decodeFromTopRow = false;
};

}  // namespace velmar::webp
