/*
 * Opens a JPEG view from a random-access source, a stream or a file path. Each public constructor
 * turns its input into a RandomAccess and passes it to the private constructor with an origin
 * kind, ignoring the format argument. That constructor makes one decoder up front and reads the
 * size, channel count and metadata from it. It then sets the data type, interpretation and
 * read-only capability, and adds the extensions. Last, it hands that decoder to setDecoder with a
 * factory for fresh ones.
 */
#include "JpegExtractor.h"

#include <fmt/format.h>

#include "CheckedSource.h"
#include "JpegDecoder.h"
#include "JpegLayout.h"
#include "OptionFlag.h"
#include "PluginIdentity.h"
#include "ViewOriginExtensionImpl.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

namespace velmar::jpeg {

using common::isSet;

namespace {

// Origin kinds given to the view-origin extension: random-access and stream inputs use
// kOriginStream, a file path uses kOriginFile.
constexpr std::int32_t kOriginStream = 0;
constexpr std::int32_t kOriginFile = 2;

// The metadata tree of the blocks in `payloads`: with their bytes, or only their names.
std::shared_ptr<tessik::MetadataNode> metadataTree(const tessik::MetadataPayloads& payloads,
                                                   bool withBytes) {
    if (withBytes)
        return payloads.toTree();
    auto root = tessik::MetadataNodeFactory::create("root", nullptr);
    // The table's order fixes the children's order (ICC, EXIF, XMP), and each child is created
    // with nullptr as its second argument.
    const std::pair<const std::optional<std::string>*, const char*> blocks[] = {
        {&payloads.icc, tessik::kIccMetadataName},
        {&payloads.exif, tessik::kExifMetadataName},
        {&payloads.xmp, tessik::kXmpMetadataName}};
    for (const auto& [block, name] : blocks) {
        // This tests only that the optional holds a block, so a block holding an empty string
        // still gets a node.
        if (*block)
            root->addChild(tessik::MetadataNodeFactory::create(name, nullptr));
    }
    return root;
}

}  // namespace

JpegExtractor::JpegExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string&,
                             const velmar::OptionMap& options)
    : JpegExtractor(common::requireSource(std::move(source), "JPEG"), kOriginStream, options) {}

// The stream is wrapped by randomAccessOf, because the decoder and the layout walk both take a
// RandomAccess.
JpegExtractor::JpegExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string&,
                             const velmar::OptionMap& options)
    : JpegExtractor(common::randomAccessOf(std::move(source), "JPEG"), kOriginStream, options) {}

JpegExtractor::JpegExtractor(const std::string& filePath, const std::string&,
                             const velmar::OptionMap& options)
    : JpegExtractor(
          common::randomAccessOf(tessik::StreamAccessFactory::openFileRead(filePath), "JPEG"),
          kOriginFile, options) {}

JpegExtractor::JpegExtractor(std::shared_ptr<tessik::RandomAccess> source, std::int32_t originKind,
                             const velmar::OptionMap& options) {
    // This first decoder is built with true, while those from the factory below are built with
    // false. It must answer width, channels and takeMetadata before it is moved into setDecoder.
    auto decoder = std::make_unique<JpegDecoder>(source, true);
    m_shape = {decoder->width(), decoder->height()};
    // Any channel count other than 1 is treated as three-channel: 3 gives UINT8X3 and RGB.
    m_dataType = tessik::DataType(decoder->channels() == 1 ? tessik::DataTypeId::UINT8
                                                           : tessik::DataTypeId::UINT8X3);
    // The properties are derived from the data type first, so the interpretation set next
    // overrides whatever fromDataType chose.
    m_properties = tessik::ImageProperties::fromDataType(m_dataType);
    m_properties->imageInfo().setInterpretation(decoder->channels() == 1
                                                    ? tessik::ImageInterpretation::GRAYSCALE
                                                    : tessik::ImageInterpretation::RGB);
    m_capabilities = tessik::ImageCapability::READ;
    m_metadata =
        metadataTree(decoder->takeMetadata(), isSet(options, velmar::keys::kMetadataPayloads));
    // readJpegLayout walks the whole source a second time; its tessik::Error past
    // kMaxLayoutSegments leaves this constructor.
    if (isSet(options, velmar::keys::kFileLayout)) {
        addExtension(tessik::kFileLayoutExtensionId,
                     std::make_shared<tessik::FileLayoutExtension>(readJpegLayout(source)));
    }
    addExtension(tessik::kViewOriginExtensionId,
                 std::make_shared<common::ViewOriginExtensionImpl>(
                     fmt::format("{0} Extractor", kPluginName), originKind));
    // The lambda holds its own shared_ptr to source, keeping the source alive as long as the
    // factory.
    setDecoder([source] { return std::make_unique<JpegDecoder>(source, false); },
               std::move(decoder));
}

JpegExtractor::~JpegExtractor() = default;

}  // namespace velmar::jpeg
