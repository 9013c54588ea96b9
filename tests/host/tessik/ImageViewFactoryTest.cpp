/*
 * Tests the image view factory with images whose bytes equal their own offsets, so each byte read
 * back shows where it came from. Counting owns a buffer and a view over it, and readAll reads a
 * whole view through readRegion. The tests check that fromBuffer reads the caller's bytes in place
 * and refuses short buffers and outside regions, and that allocate starts zeroed and uses memory
 * only where written. They also check that copyInMemory detaches from its source, and the shapes
 * and byte orders that extractChannel, subSample, assembleChannels and stack give. A two-image
 * stub feeds stack and the toImage check.
 */
#include "tessik/ImageViewFactory.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>
#include <numeric>
#include <vector>

#include "ExpectThrow.h"
#include "SanitizedBuild.h"
#include "tessik/Error.h"

using tessik::DataType;
using tessik::DataTypeId;
using tessik::ImageViewFactory;
using tessik::RegionX;
using tessik::VectorX;

namespace {

// A packed image whose byte at offset i is i: each sample tells where it came from.
struct Counting {
    // The buffer size is the pixel count times the bytes per pixel, so {4, 3} of UINT8X2 is 24
    // bytes.
    Counting(VectorX shape, DataTypeId type)
        : samples(shape.product() * DataType(type).byteCount()) {
        // The uint8_t counter wraps after 255, so offsets stay unique only while an image is at
        // most 256 bytes; the largest here is 45.
        std::iota(samples.begin(), samples.end(), std::uint8_t{0});
        // The view reads samples in place, so later writes to samples show through the view.
        view = ImageViewFactory::fromBuffer(shape, DataType(type), samples.data(), samples.size());
    }
    std::vector<std::uint8_t> samples;
    std::shared_ptr<tessik::ImageView> view;
};

// The buffer is sized by byteCount, and the full region is read in the order readRegion packs
// pixels.
std::vector<std::uint8_t> readAll(tessik::ImageView& view) {
    std::vector<std::uint8_t> out(view.byteCount());
    view.readRegion(RegionX::createFullRegion(view.shape()), out.data());
    return out;
}

TEST(ImageViewFactory, FromBufferReadsRegionsOutOfTheCallersBytes) {
    Counting image({4, 3}, DataTypeId::UINT8X2);
    std::vector<std::uint8_t> out(2 * 2 * 2);
    image.view->readRegion(RegionX({1, 1}, {2, 2}), out.data());
    // Row 1 starts at byte 8, row 2 at byte 16; pixel x=1 is 2 bytes in.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{10, 11, 12, 13, 18, 19, 20, 21}));
    // Because the view reads the vector itself, the new first byte is what pixel (0,0) now gives.
    image.samples[0] = 99;  // not copied
    std::uint8_t pixel[2];
    image.view->read({0, 0}, pixel);
    EXPECT_EQ(pixel[0], 99);
}

TEST(ImageViewFactory, RefusesABufferTooSmallAndRegionsOutside) {
    // Eleven bytes is one short of the twelve that a 4x3 one-byte image needs.
    std::vector<std::uint8_t> bytes(11);
    EXPECT_THROW(
        ImageViewFactory::fromBuffer({4, 3}, DataType(DataTypeId::UINT8), bytes.data(), 11),
        tessik::InvalidArgument);
    Counting image({4, 3}, DataTypeId::UINT8);
    std::uint8_t sink[16];
    // Starting at x=3 with width 2 reaches column 4, one past the last column.
    EXPECT_THROW_EXACT(image.view->readRegion(RegionX({3, 0}, {2, 1}), sink),
                       tessik::InvalidArgument, "Required region out of image bounds");
    // A one-axis region against a two-axis image is refused with the same message.
    EXPECT_THROW_EXACT(image.view->readRegion(RegionX({0}, {1}), sink), tessik::InvalidArgument,
                       "Required region out of image bounds");
}

TEST(ImageViewFactory, AllocateIsZeroFilledAndWritable) {
    // 3x2 pixels of 3 bytes each make 18 bytes.
    auto view = ImageViewFactory::allocate({3, 2}, DataType(DataTypeId::UINT8X3));
    EXPECT_EQ(view->bufferSize(), 18u);
    EXPECT_EQ(readAll(*view), std::vector<std::uint8_t>(18, 0));
    const std::uint8_t pixel[3] = {1, 2, 3};
    // Pixel (2,1) starts at byte (1*3+2)*3 = 15, so its bytes are 15, 16 and 17.
    view->write({2, 1}, pixel);
    const auto* samples = static_cast<const std::uint8_t*>(view->bufferReadOnly());
    EXPECT_EQ(samples[15], 1);
    EXPECT_EQ(samples[17], 3);
}

// Resident memory of this process, in bytes.
std::uint64_t residentBytes() {
    // The second field of statm counts resident pages. If the file cannot be read, both stay 0 and
    // the result is 0.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A writer fills an allocated view as its input arrives: the zeros it starts with cost no
// memory, so an input that ends early costs only what it filled.
TEST(ImageViewFactory, AllocatedMemoryBecomesResidentOnlyWhereWritten) {
    // A sanitizer's allocator keeps its own memory, so the count would not reflect this
    // allocation.
    if (!velmar::test::kMeasuresOwnMemory)
        GTEST_SKIP() << "a sanitizer's allocator keeps memory of its own";
    constexpr std::uint64_t kSide = 8192;  // 256 MiB of 32-bit pixels
    const std::uint64_t before = residentBytes();
    auto view = ImageViewFactory::allocate({kSide, kSide}, DataType(DataTypeId::UINT32));
    const std::uint32_t one = 1;
    // A single 4-byte write should make only its page resident.
    view->write({5, 7}, &one);
    std::uint32_t far = 1;
    // far starts at 1, so reading 0 shows the read really overwrote it from the untouched zeros.
    view->read({kSide - 1, kSide - 1}, &far);
    EXPECT_EQ(far, 0u);
    // 16 MiB is a sixteenth of the allocation, so this fails if allocating touched the whole
    // buffer.
    EXPECT_LT(residentBytes() - before, std::uint64_t{16} << 20);
}

TEST(ImageViewFactory, CopyInMemoryOwnsItsSamplesAndKeepsProperties) {
    Counting image({5, 3}, DataTypeId::UINT8X3);
    auto properties = tessik::ImageProperties::fromDataType(DataType(DataTypeId::UINT8X3));
    properties->imageInfo().setInterpretation(tessik::ImageInterpretation::RGB);
    image.view->setProperties(properties);
    // The source is zeroed after copying. A fresh Counting recreates the original bytes, so
    // equality shows the copy kept its own samples, and the RGB interpretation shows the
    // properties came along.
    auto copy = ImageViewFactory::copyInMemory(image.view);
    image.samples.assign(image.samples.size(), 0);
    Counting fresh({5, 3}, DataTypeId::UINT8X3);
    EXPECT_EQ(readAll(*copy), fresh.samples);
    EXPECT_EQ(copy->properties()->imageInfo().interpretation(), tessik::ImageInterpretation::RGB);
    EXPECT_NE(copy->bufferReadOnly(), image.samples.data());
}

TEST(ImageViewFactory, ExtractChannelPicksOneElementOfEveryPixel) {
    // Each expected list is one channel of a 3x1 image. For UINT8X4 channel 3, pixel p gives byte
    // p*4+3, so 3, 7, 11.
    struct Case {
        DataTypeId type;
        std::uint32_t channel;
        std::vector<std::uint8_t> expected;  // 3 x 1 image
    } cases[] = {
        {DataTypeId::UINT8X2, 0, {0, 2, 4}},
        {DataTypeId::UINT8X2, 1, {1, 3, 5}},
        {DataTypeId::UINT8X4, 3, {3, 7, 11}},
        {DataTypeId::UINT8X4, 1, {1, 5, 9}},
    };
    for (const auto& c : cases) {
        Counting image({3, 1}, c.type);
        auto channel = ImageViewFactory::extractChannel(image.view, c.channel);
        // Whatever the source pixel type, the extracted view has one-byte pixels.
        EXPECT_EQ(channel->dataType(), DataType(DataTypeId::UINT8));
        EXPECT_EQ(readAll(*channel), c.expected) << "channel " << c.channel;
    }
    Counting grey({3, 1}, DataTypeId::UINT8X2);
    // UINT8X2 has channels 0 and 1 only.
    EXPECT_THROW(ImageViewFactory::extractChannel(grey.view, 2), tessik::InvalidArgument);
}

TEST(ImageViewFactory, SubSampleRoundsOddSizesUp) {
    Counting image({5, 3}, DataTypeId::UINT8);
    // Each side is divided by 2 rounding up: width 5 becomes 3 and height 3 becomes 2.
    auto half = ImageViewFactory::subSample(image.view, 2);
    EXPECT_EQ(half->shape(), (VectorX{3, 2}));
    // Pixels (0,0) (2,0) (4,0) (0,2) (2,2) (4,2) of a 5-wide image.
    EXPECT_EQ(readAll(*half), (std::vector<std::uint8_t>{0, 2, 4, 10, 12, 14}));
    std::uint8_t corner = 0;
    // Pixel (2,1) of the half image is source pixel (4,2), at byte 2*5+4 = 14.
    half->read({2, 1}, &corner);
    EXPECT_EQ(corner, 14);
    Counting single({1, 1}, DataTypeId::UINT8);
    // A one-pixel side stays 1 instead of rounding down to 0.
    EXPECT_EQ(ImageViewFactory::subSample(single.view, 2)->shape(), (VectorX{1, 1}));
}

TEST(ImageViewFactory, AssembleChannelsFoldsTheChannelAxisIntoThePixel) {
    // The last axis selects the plane, so sample (x, y, c) is at byte c*4 + y*2 + x.
    Counting image({2, 2, 3}, DataTypeId::UINT8);  // three planes of four samples
    auto properties = tessik::ImageProperties::fromDataType(DataType(DataTypeId::UINT8));
    properties->imageInfo().setAxesInterpretation(tessik::ImageTypeId::IMAGE_CHANNELS);
    image.view->setProperties(properties);
    auto assembled = ImageViewFactory::assembleChannels(image.view);
    EXPECT_EQ(assembled->shape(), (VectorX{2, 2}));
    EXPECT_EQ(assembled->dataType(), DataType(DataTypeId::UINT8X3));
    // Pixel (0,0) gathers bytes 0, 4, 8 from the three planes; pixel (1,1), at offset 3, gathers
    // 3, 7, 11.
    EXPECT_EQ(readAll(*assembled),
              (std::vector<std::uint8_t>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));
    std::uint8_t pixel[3];
    assembled->read({1, 1}, pixel);
    EXPECT_EQ(pixel[2], 11);

    Counting volume({2, 2, 3}, DataTypeId::UINT8);  // axes IMAGE: no channel axis
    // Without IMAGE_CHANNELS axes set in its properties, the third axis is not taken as channels.
    EXPECT_THROW(ImageViewFactory::assembleChannels(volume.view), tessik::InvalidArgument);
}

// A two-image source for stack. extension always throws, READ is its only capability, and image
// gives first for index 0 and second for any other index.
class TwoImages final : public tessik::MultiImageView {
public:
    std::shared_ptr<tessik::Extension> extension(std::uint64_t) const override {
        throw tessik::Error("none");
    }
    tessik::FlagSet<tessik::MultiImageCapability> capabilities() const override {
        return tessik::MultiImageCapability::READ;
    }
    std::uint64_t imageCount() const override { return 2; }
    std::shared_ptr<tessik::ImageView> image(std::uint64_t index) const override {
        return index == 0 ? first.view : second.view;
    }
    Counting first{{2, 1}, DataTypeId::UINT8};
    Counting second{{2, 1}, DataTypeId::UINT8};
};

TEST(ImageViewFactory, StackPutsImagesAlongANewLastAxis) {
    auto images = std::make_shared<TwoImages>();
    // This assigns the same number of bytes as before, and the view over second reads them.
    images->second.samples = {7, 8};
    auto stacked = ImageViewFactory::stack(images);
    // The image count becomes a new last axis, and the bytes of image 0 come before those of image
    // 1.
    EXPECT_EQ(stacked->shape(), (VectorX{2, 1, 2}));
    EXPECT_EQ(readAll(*stacked), (std::vector<std::uint8_t>{0, 1, 7, 8}));
}

TEST(ImageViewProvider, ToImageGivesNullForOtherViews) {
    // A MultiImageView passed as a View gives null, while an image view comes back as the same
    // pointer.
    std::shared_ptr<tessik::View> stack = std::make_shared<TwoImages>();
    EXPECT_EQ(tessik::ImageViewProvider::toImage(stack), nullptr);
    Counting image({1, 1}, DataTypeId::UINT8);
    EXPECT_EQ(tessik::ImageViewProvider::toImage(image.view), image.view);
}

}  // namespace
