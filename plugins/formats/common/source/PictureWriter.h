#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FormatPluginIdentity.h"
#include "tessik/ImageView.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccess.h"
#include "tessik/View.h"
#include "tessik/Writer.h"
#include "velmar/OptionMap.h"

namespace velmar::common {

// What every writer of a picture file of 8-bit samples shares (PNG, JPEG, Netpbm): the
// accepted input, the output stream or file, the call order, options, the metadata to
// write, and the input's rows as the file's samples. A concrete writer adds its options
// (applyOption) and its coding (encode), which reads the input with readRows.
//
// Input: a readable image (prepareImage) of 1 to 4 unsigned 8-bit samples a pixel. Three or
// four samples with interpretation RGB are colour, anything else is grey from the first
// sample; the sample after the colour (or grey) ones is alpha when the image says it has
// alpha. Refused: another data type (velmar::UnsupportedFormat "Unsupported data type {}"),
// three or more samples without interpretation (tessik::Error "Cannot determine colorspace to
// apply"), YUV (velmar::UnsupportedFormat "Unsupported interpretation YUV").
//
// Call order, with the texts of every writer of this family: write() once, or writeInit(),
// writeData(), finish(), each once; setOption before writeInit(). A writer given a path
// replaces the file only once its first bytes arrive (a writer that fails before leaves the
// file as it was), and closes it in finish(), which reports a failure to store it.
class PictureWriter : public tessik::Writer {
public:
    enum State : std::int32_t { CREATED = 0, HEADER_WRITTEN = 1, DATA_WRITTEN = 2, DONE = 3 };

    ~PictureWriter() override;

    void write() override;
    void writeInit() override;
    void writeData() override;
    void finish() override;
    std::string pluginName() const override;
    std::string pluginVersion() const override;
    // velmar::EncodingError after writeInit(); tessik::Error "Unknown option parameter.
    // Impossible to set option" for a key applyOption does not know.
    void setOption(const std::string& name,
                   std::shared_ptr<tessik::VariantDataValue> value) override;
    std::vector<std::string> notices() const override { return m_notices; }

protected:
    // Accepts the view (see above) and checks "metadata.write". The concrete constructor
    // then reads its own options and ends with useStream or usePath.
    PictureWriter(const FormatIdentity& identity, std::shared_ptr<tessik::View> view,
                  const velmar::OptionMap& options);

    // tessik::InvalidArgument "output stream must support WRITE capability" for a stream that
    // cannot be written.
    void useStream(std::shared_ptr<tessik::StreamAccess> stream);
    // Opens the file, without truncating it yet.
    void usePath(const std::string& path);

    // Applies option `name`; false when the writer has no such option. Range errors throw.
    virtual bool applyOption(const std::string& name,
                             const std::shared_ptr<tessik::VariantDataValue>& value);
    // Writes the whole file to `output`.
    virtual void encode(tessik::StreamAccess& output) = 0;

    std::uint64_t width() const { return m_width; }
    std::uint64_t height() const { return m_height; }
    // The input is grey (else colour), and carries alpha.
    bool grey() const { return m_grey; }
    bool alpha() const { return m_alpha; }
    // Rows [first, first + count) of the input as packed pixels of `channels` samples: 1
    // grey (the luma of colour pixels, rounded), 2 grey and alpha, 3 RGB (grey repeated), 4
    // RGBA; alpha 255 where the input has none. `dst` holds count × width × channels bytes.
    void readRows(std::uint64_t first, std::uint64_t count, std::uint32_t channels,
                  std::uint8_t* dst);
    // The metadata blocks "metadata.write" chose out of the input's metadata tree.
    tessik::MetadataPayloads metadataToWrite() const;
    // "metadata.write" names the blocks it wants (a list), rather than "all" the format
    // holds: a block the format cannot hold then deserves a notice.
    bool metadataNamed() const;
    // Says what the file leaves out, and why; see notices().
    void addNotice(std::string notice) { m_notices.push_back(std::move(notice)); }

private:
    const FormatIdentity& m_identity;
    std::int32_t m_state = CREATED;
    std::shared_ptr<tessik::ImageView> m_input;
    std::shared_ptr<tessik::StreamAccess> m_output;
    bool m_ownsOutput = false;
    velmar::OptionMap m_metadataChoice;
    std::uint64_t m_width = 0;
    std::uint64_t m_height = 0;
    std::uint32_t m_inputBytes = 0;  // bytes of one input pixel
    bool m_grey = true;
    bool m_alpha = false;
    std::vector<std::uint8_t> m_scratch;  // input rows before conversion
    std::vector<std::string> m_notices;
};

}  // namespace velmar::common
