#pragma once

#include <webp/encode.h>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "AnimationEncoder.h"
#include "tessik/EncodedImageExtension.h"
#include "tessik/ImageView.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccess.h"
#include "tessik/View.h"
#include "tessik/Writer.h"
#include "velmar/OptionMap.h"

namespace velmar::webp {

// Writes one image as one WebP file, lossless by default. Options: "lossless" (bool),
// "quality" (0 to 100), "method" (0 to 6), "alpha_compression" (bool), "alpha_quality"
// (0 to 100). Either write(), or writeInit(), writeData(), finish(), each once.
//
// Creation options, each read only from the creation option map and only when present;
// setOption knows none of them:
// - the encoder's controls, "webp.preset", "webp.near_lossless", "webp.exact",
//   "webp.threads" and the others of EncoderControls.h, each mapped onto libwebp's
//   configuration;
// - "webp.ignore_alpha" (bool): when true the picture is written opaque, its alpha left out
//   (as if the image had none);
// - "metadata.write" (string): the blocks of the view's metadata tree it chooses ("all",
//   "none", or a list of "icc", "exif", "xmp") are added to the file as ICCP, EXIF and XMP
//   chunks by libwebp's mux library; an unknown choice is refused at construction. Only then
//   is the encoded file held in memory, to be assembled with its chunks before it goes to the
//   output in one piece;
// - "webp.copy_bitstream" (bool): when true the view must offer the coded picture of the
//   still WebP file it reads (tessik::EncodedImageExtension, which the WebP extractor offers
//   under "file.encoded_image"; otherwise construction fails): nothing is decoded or encoded,
//   the file is copied with its image chunks (and chunks the writer does not know) byte for
//   byte and its ICCP, EXIF and XMP chunks made what "metadata.write" and the view's tree say
//   (a chunk whose block the tree holds unchanged stays as it is), assembled by libwebp's mux
//   library as its webpmux tool does. A file the mux library refuses (metadata chunks twice,
//   flags that do not match, bytes after the image) is first rebuilt from the chunks libwebp's
//   decoder reads; one whose image chunk is cut short fails with "Image data ends early".
//
// The pixels are read from the input top to bottom in strips of rows, straight into what the
// encoder reads: packed words for lossless coding (and for lossy coding where libwebp converts
// them itself: sharp YUV, dithering presets), luma, chroma and alpha planes for other lossy
// coding and for YUV input. Beside those the writer holds one strip at most.
//
// Creation option "animation.frames" (bool, read only from the creation option map and only
// when present): a multi-image view is written as an animated file; see AnimationEncoder.
//
// Beyond the call order: a writer whose stream was released by a refused finish() refuses
// to write; a writeData() that failed may be called again and encodes the accepted input
// afresh, rewinding a seekable stream over what the failed attempt left in it (a stream
// that cannot seek and already holds part of the file refuses the retry).
class WebPWriter final : public tessik::Writer {
public:
    enum State : std::int32_t { CREATED = 0, HEADER_WRITTEN = 1, DATA_WRITTEN = 2, DONE = 3 };

    // Writes to a stream shared with the caller, which stays open after finish().
    WebPWriter(std::shared_ptr<tessik::View> view, std::shared_ptr<tessik::StreamAccess> stream,
               const std::string& format, const velmar::OptionMap& options);
    // Writes to a file. The view and the options are checked first: a refused writer
    // leaves a file at `path` untouched and creates none. Then the file is opened, so a
    // path that cannot be written is refused here too, but an existing file keeps its
    // content until the encoder hands over the first bytes: a writer that never gets that
    // far (a picture libwebp refuses, say) leaves it as it was, and removes a file it
    // created. finish() closes the file and reports a failure to do so.
    WebPWriter(std::shared_ptr<tessik::View> view, const std::string& path,
               const std::string& format, const velmar::OptionMap& options);
    // Logs a warning when the writer did not reach DONE; never throws.
    ~WebPWriter() override;

    void write() override;
    void writeInit() override;
    void writeData() override;
    void finish() override;
    std::string pluginName() const override;
    std::string pluginVersion() const override;
    void setOption(const std::string& name,
                   std::shared_ptr<tessik::VariantDataValue> value) override;

    std::int32_t state() const { return m_state; }

private:
    struct Option;
    static const Option kOptions[];

    void accept(std::shared_ptr<tessik::View> view, const velmar::OptionMap& options);
    void applyOptions(const velmar::OptionMap& options);
    WebPConfig configWith(const velmar::OptionMap& options);
    void setLossless(bool value);
    void setQuality(double value);
    void setMethod(std::int64_t value);
    void setAlphaCompression(bool value);
    void setAlphaQuality(std::int64_t value);

    void requireOutput(const char* refusal) const;
    void requireEncodableSize() const;
    void startAttempt();
    bool hasAlphaSample(bool grey) const;
    void requireAlphaChannel(bool grey) const;
    void writeWithMetadata(const tessik::MetadataPayloads& metadata);
    void writeCopy(const tessik::MetadataPayloads& metadata);
    void importPacked(bool grey);
    void importColourAsPlanes(bool grey);
    void importYuvPlanes();
    tessik::RegionX rowStrip(std::uint64_t firstRow, std::uint64_t rowCount) const;
    static int writeOutput(const std::uint8_t* data, std::size_t size, const WebPPicture* picture);

    std::int32_t m_state = CREATED;
    std::shared_ptr<tessik::ImageView> m_inputImage;
    std::shared_ptr<tessik::ImageView> m_image;
    std::shared_ptr<tessik::ImageView> m_planeY;
    std::shared_ptr<tessik::ImageView> m_planeU;
    std::shared_ptr<tessik::ImageView> m_planeV;
    std::shared_ptr<tessik::ImageView> m_alphaPlane;
    std::shared_ptr<tessik::StreamAccess> m_output;
    WebPConfig m_config;
    WebPPicture m_picture;
    // The writer opened the output itself (path form) and closes it in finish().
    bool m_ownsOutput = false;
    // An exception the output stream raised inside the encoder's callback, rethrown once
    // the encoder has returned: it must not unwind through libwebp.
    std::exception_ptr m_outputError;
    // Where the file starts in a seekable stream, and how many bytes of it the current (or
    // the last failed) attempt handed to the stream.
    std::uint64_t m_fileStart = 0;
    std::uint64_t m_bytesHandedOver = 0;
    // The "metadata.write" choice, checked at construction and applied when writing.
    velmar::OptionMap m_metadataChoice;
    // While metadata chunks are to be added, the encoder's output collects here.
    bool m_holdEncoded = false;
    std::vector<std::uint8_t> m_encoded;
    // "webp.ignore_alpha": the picture is written opaque, whatever alpha it has.
    bool m_ignoreAlpha = false;
    // "webp.copy_bitstream": the file whose coded picture is copied instead of encoded.
    std::shared_ptr<tessik::EncodedImageExtension> m_copySource;
    // The animation a multi-image view is written as, with "animation.frames".
    std::unique_ptr<AnimationEncoder> m_animation;
};

}  // namespace velmar::webp
