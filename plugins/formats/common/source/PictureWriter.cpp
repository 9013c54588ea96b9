/*
 * Implements the shared part of the 8-bit picture writers. The constructor classifies the input as
 * grey or colour, with or without alpha, and checks the metadata choice. write(), or its three
 * steps, moves m_state from CREATED to DONE and calls the concrete encode() inside writeData().
 * encode() pulls pixels through readRows, which converts the input's samples to the channel count
 * the format wants, and gets metadata through metadataToWrite, which applies the checked choice to
 * the tree the input holds at that time.
 */
#include "PictureWriter.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstring>

#include "ImagePreparation.h"
#include "MetadataSelection.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/Exceptions.h"
#include "velmar/OptionKeys.h"

namespace velmar::common {

namespace {

// ITU-R BT.601 luma, rounded: what a grey file keeps of a colour pixel.
std::uint8_t luma(const std::uint8_t* rgb) {
    // The weights sum to 1000 and +500 rounds to nearest: pure red (255, 0, 0) gives 76745 / 1000
    // = 76, and white gives 255.
    return static_cast<std::uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
}

}  // namespace

PictureWriter::PictureWriter(const FormatIdentity& identity, std::shared_ptr<tessik::View> view,
                             const velmar::OptionMap& options)
    : m_identity(identity) {
    m_input = prepareImage(std::move(view));
    const tessik::DataType type = m_input->dataType();
    if (type.primitiveType() != tessik::PrimitiveTypeId::UNSIGNED_INTEGER ||
        type.elementCount() < 1 || type.elementCount() > 4 || type.bitDepth() != 8) {
        throw velmar::UnsupportedFormat(
            fmt::format("Unsupported data type {}", type.toString()).c_str());
    }
    const auto properties = m_input->properties();
    const auto interpretation = properties ? properties->imageInfo().interpretation()
                                           : tessik::ImageInterpretation::UNKNOWN;
    const std::uint32_t samples = type.elementCount();
    if (interpretation == tessik::ImageInterpretation::YUV)
        throw velmar::UnsupportedFormat("Unsupported interpretation YUV");
    if (interpretation == tessik::ImageInterpretation::UNKNOWN && samples >= 3)
        throw tessik::Error("Cannot determine colorspace to apply");
    // Two samples with interpretation RGB, or one or two samples of unknown interpretation, count
    // as grey.
    m_grey = !(interpretation == tessik::ImageInterpretation::RGB && samples >= 3);
    // Alpha needs a sample beyond the colour ones: an RGB input of three samples that claims alpha
    // has none.
    m_alpha = properties && properties->imageInfo().hasAlpha() && samples > (m_grey ? 1u : 3u);
    m_inputBytes = samples;
    const tessik::VectorX& shape = m_input->shape();
    m_width = shape.size() > 0 ? shape[0] : 0;
    // A one-dimensional input is a single row.
    m_height = shape.size() > 1 ? shape[1] : 1;
    // The choice is checked now, and applied to the tree the view has when the file is written.
    if (options.has(velmar::keys::kMetadataWrite)) {
        m_metadataChoice.set(velmar::keys::kMetadataWrite,
                             options.getString(velmar::keys::kMetadataWrite));
        // Selecting from empty payloads only checks the words, so an unknown choice throws here
        // rather than at write time.
        selectedMetadata(tessik::MetadataPayloads{}, m_metadataChoice);
    }
}

PictureWriter::~PictureWriter() = default;

void PictureWriter::useStream(std::shared_ptr<tessik::StreamAccess> stream) {
    if (!stream || !stream->support(tessik::StreamAccessCapability::WRITE))
        throw tessik::InvalidArgument("output stream must support WRITE capability");
    m_output = std::move(stream);
}

void PictureWriter::usePath(const std::string& path) {
    // m_ownsOutput makes finish() close the file; a stream given by the caller is left open.
    m_output = tessik::StreamAccessFactory::openFileReplace(path);
    m_ownsOutput = true;
}

bool PictureWriter::applyOption(const std::string&,
                                const std::shared_ptr<tessik::VariantDataValue>&) {
    return false;
}

void PictureWriter::setOption(const std::string& name,
                              std::shared_ptr<tessik::VariantDataValue> value) {
    if (m_state != CREATED)
        throw velmar::EncodingError("Calling setOption whereas header has already been written.");
    if (!applyOption(name, value))
        throw tessik::Error("Unknown option parameter. Impossible to set option");
}

void PictureWriter::write() {
    writeInit();
    writeData();
    finish();
}

void PictureWriter::writeInit() {
    if (m_state != CREATED)
        throw velmar::EncodingError("Calling writeInit() whereas header has already been written.");
    if (!m_output)
        throw velmar::EncodingError(
            "Calling writeInit() whereas the output stream has been released.");
    m_state = HEADER_WRITTEN;
}

void PictureWriter::writeData() {
    if (m_state != HEADER_WRITTEN)
        throw velmar::EncodingError("Writing data whereas header has not been written yet.");
    // The shape product catches an empty dimension beyond the first two.
    if (m_width == 0 || m_height == 0 || m_input->shape().product() == 0) {
        throw tessik::Error(
            fmt::format("Cannot write a picture without pixels ({} x {})", m_width, m_height));
    }
    m_notices.clear();
    encode(*m_output);
    // Reached only when encode() returns; an encode() that throws leaves the state at
    // HEADER_WRITTEN.
    m_state = DATA_WRITTEN;
}

void PictureWriter::finish() {
    if (m_state != DATA_WRITTEN) {
        // The stream is released even on misuse, so a later writeInit() fails with the
        // released-stream error.
        m_output.reset();
        throw velmar::EncodingError("Finishing file whereas data have not been written yet.");
    }
    // The stream leaves the writer and the state becomes DONE before close(), so a close() that
    // fails still leaves the writer finished and without a stream.
    auto output = std::move(m_output);
    m_state = DONE;
    if (m_ownsOutput)
        output->close();
}

std::string PictureWriter::pluginName() const {
    return m_identity.name;
}

std::string PictureWriter::pluginVersion() const {
    return m_identity.version.toString();
}

bool PictureWriter::metadataNamed() const {
    if (!m_metadataChoice.has(velmar::keys::kMetadataWrite))
        return false;
    const std::string choice = m_metadataChoice.getString(velmar::keys::kMetadataWrite);
    // Any mention of "all" or "none" counts as not naming blocks; "icc,xmp" names them.
    return choice.find("all") == std::string::npos && choice.find("none") == std::string::npos;
}

tessik::MetadataPayloads PictureWriter::metadataToWrite() const {
    // The tree is read at write time, so metadata set on the view after construction is included.
    auto payloads = selectedMetadata(m_input->metadata().get(), m_metadataChoice);
    if (payloads.exif)
        payloads.exif = exifWithoutHeader(*payloads.exif);
    return payloads;
}

void PictureWriter::readRows(std::uint64_t first, std::uint64_t count, std::uint32_t channels,
                             std::uint8_t* dst) {
    const tessik::VectorX& shape = m_input->shape();
    // The region spans the full width and rows first to first + count along the second dimension,
    // with size 1 in any further dimensions.
    tessik::VectorX origin(shape.size());
    tessik::VectorX size = tessik::VectorX::createUniform(shape.size(), 1);
    size[0] = m_width;
    if (shape.size() > 1) {
        origin[1] = first;
        size[1] = count;
    }
    const tessik::RegionX rows(origin, size);
    const std::uint32_t colourSamples = m_grey ? 1 : 3;
    // The input passes through unchanged only when the layouts match: four samples without
    // declared alpha, asked for as 4 channels, still convert, and the fourth becomes 255.
    const bool asIs = channels == m_inputBytes &&
                      ((channels == colourSamples + 1 && m_alpha) || channels == colourSamples);
    if (asIs) {
        m_input->readRegion(rows, dst);
        return;
    }
    const std::uint64_t pixels = count * m_width;
    // m_scratch keeps its capacity between calls.
    m_scratch.resize(pixels * m_inputBytes);
    m_input->readRegion(rows, m_scratch.data());
    for (std::uint64_t i = 0; i < pixels; ++i) {
        const std::uint8_t* in = m_scratch.data() + i * m_inputBytes;
        std::uint8_t* out = dst + i * channels;
        const std::uint8_t alpha = m_alpha ? in[colourSamples] : 255;
        if (channels <= 2) {
            out[0] = m_grey ? in[0] : luma(in);
            if (channels == 2)
                out[1] = alpha;
        } else {
            out[0] = in[0];
            out[1] = m_grey ? in[0] : in[1];
            out[2] = m_grey ? in[0] : in[2];
            if (channels == 4)
                out[3] = alpha;
        }
    }
}

}  // namespace velmar::common
