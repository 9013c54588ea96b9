/*
 * Tests the stream and random-access factories. Five ways of streaming the same ten bytes are
 * checked for short reads, end-of-stream and seeking. File opens are checked for truncation,
 * replacement, failed writes and paths holding a NUL, and file URIs for opening local files. A
 * memory stream is checked for growth, and temporary storage for keeping its first mebibyte in
 * memory and the rest in an unnamed file under TMPDIR. tenByteStreams builds the five streams, and
 * openFilesIn counts descriptors that point into a folder.
 */
#include "tessik/StreamAccessFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "ExpectThrow.h"
#include "TempDir.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"

using tessik::SeekOrigin;
using tessik::StreamAccessCapability;
using tessik::StreamAccessFactory;

namespace {

const std::vector<std::uint8_t> kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Every way the library offers to read the same ten bytes as a stream.
std::vector<std::shared_ptr<tessik::StreamAccess>> tenByteStreams(
    const velmar::test::TempDir& dir) {
    const std::string path = dir.file("ten.bin");
    velmar::test::writeBytes(path, kTen);
    return {
        StreamAccessFactory::openFileRead(path),
        StreamAccessFactory::fromMemory(kTen),
        StreamAccessFactory::fromRandomAccess(tessik::RandomAccessFactory::fromMemory(kTen)),
        StreamAccessFactory::fromRandomAccess(
            tessik::RandomAccessFactory::fromStream(StreamAccessFactory::openFileRead(path))),
        [] {
            // Temporary storage starts empty, so the bytes are written and the position rewound
            // before the stream is returned.
            auto stream = StreamAccessFactory::fromRandomAccess(
                tessik::RandomAccessFactory::openTemporary("scratch"));
            stream->write(kTen.size(), kTen.data());
            stream->seek(0, SeekOrigin::BEGIN);
            return stream;
        }(),
    };
}

TEST(StreamAccess, ReadComesUpShortAtTheEndAndThenReportsEof) {
    velmar::test::TempDir dir;
    for (const auto& stream : tenByteStreams(dir)) {
        SCOPED_TRACE(stream->description());
        std::uint8_t block[16] = {};
        EXPECT_EQ(stream->read(4, block), 4u);
        EXPECT_FALSE(stream->isEof());
        // Sixteen bytes are asked for with six left, so the read returns 6 starting at byte 4.
        EXPECT_EQ(stream->read(16, block), 6u);
        EXPECT_EQ(block[0], 4);
        // End-of-stream is set only by the short read, not by the earlier full one.
        EXPECT_TRUE(stream->isEof());
        EXPECT_EQ(stream->read(16, block), 0u);
    }
}

TEST(StreamAccess, SeeksFromStartAndEndAndClearsEof) {
    velmar::test::TempDir dir;
    for (const auto& stream : tenByteStreams(dir)) {
        SCOPED_TRACE(stream->description());
        std::uint8_t block[16];
        stream->read(16, block);
        // Seeking 0 from the end lands at 10; seeking -3 from the end lands at byte 7.
        stream->seek(0, SeekOrigin::END);
        EXPECT_EQ(stream->tell(), 10u);
        stream->seek(-3, SeekOrigin::END);
        EXPECT_EQ(stream->read(1, block), 1u);
        EXPECT_EQ(block[0], 7);
        stream->seek(2, SeekOrigin::BEGIN);
        // Seeking clears the end-of-stream flag set by the first read.
        EXPECT_FALSE(stream->isEof());
        EXPECT_EQ(stream->tell(), 2u);
        EXPECT_EQ(stream->read(1, block), 1u);
        EXPECT_EQ(block[0], 2);
        EXPECT_EQ(stream->size(), 10u);
    }
}

TEST(StreamAccess, FileWriteThenReadGivesTheBytesBack) {
    velmar::test::TempDir dir;
    const std::string path = dir.file("out.bin");
    velmar::test::writeBytes(path, std::vector<std::uint8_t>(100, 0xAA));  // truncated on open
    auto out = StreamAccessFactory::openFileWrite(path);
    EXPECT_TRUE(out->support(StreamAccessCapability::WRITE));
    EXPECT_FALSE(out->support(StreamAccessCapability::READ));
    EXPECT_EQ(out->write(kTen.size(), kTen.data()), kTen.size());
    out->close();
    // The old 100 bytes were dropped on open, so exactly the ten written bytes remain.
    EXPECT_EQ(velmar::test::readBytes(path), kTen);
    auto in = StreamAccessFactory::openFileRead(path);
    EXPECT_FALSE(in->support(StreamAccessCapability::WRITE));
    // Writing to a read-only stream throws rather than returning 0.
    EXPECT_THROW(in->write(1, kTen.data()), tessik::Error);
}

TEST(StreamAccess, OpenFileTruncatesSoNoOldBytesRemain) {
    velmar::test::TempDir dir;
    const std::string path = dir.file("rw.bin");
    velmar::test::writeBytes(path, std::vector<std::uint8_t>(100, 0xAA));
    auto stream = StreamAccessFactory::openFile(path);
    stream->write(3, kTen.data());
    stream->close();
    // Truncation on open leaves only the three written bytes, with none of the old 0xAA following.
    EXPECT_EQ(velmar::test::readBytes(path), (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST(StreamAccess, AFailedWriteIsReportedByItsCountAndByClose) {
    // Every write to /dev/full fails. The write reports 0 bytes, flush throws, and close throws
    // with a message naming the path.
    auto full = StreamAccessFactory::openFileWrite("/dev/full");
    EXPECT_EQ(full->write(kTen.size(), kTen.data()), 0u);
    EXPECT_THROW(full->flush(), tessik::Error);
    try {
        full->close();
        ADD_FAILURE() << "close did not report the failed write";
    } catch (const tessik::Error& error) {
        EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos) << error.what();
    }
}

// Replacing: the old content stays until the first byte is written.
TEST(StreamAccess, OpenFileReplaceKeepsTheOldContentUntilTheFirstWrite) {
    velmar::test::TempDir dir;
    const std::string path = dir.file("old.bin");
    const std::vector<std::uint8_t> old(100, 0xAA);
    velmar::test::writeBytes(path, old);
    {
        auto stream = StreamAccessFactory::openFileReplace(path);
        EXPECT_TRUE(stream->support(StreamAccessCapability::WRITE));
        // Writing zero bytes does not count as the first write, so the old content survives close.
        EXPECT_EQ(stream->write(0, kTen.data()), 0u);  // writing nothing changes nothing
        stream->close();
    }
    EXPECT_EQ(velmar::test::readBytes(path), old);
    {
        auto stream = StreamAccessFactory::openFileReplace(path);
        // Opening alone leaves the old bytes readable.
        EXPECT_EQ(velmar::test::readBytes(path), old);
        EXPECT_EQ(stream->write(3, kTen.data()), 3u);
        EXPECT_EQ(stream->write(2, kTen.data() + 3), 2u);
    }
    // The first write dropped all 100 old bytes, and both writes were kept in order.
    EXPECT_EQ(velmar::test::readBytes(path), (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
}

TEST(StreamAccess, OpenFileReplaceRemovesAFileItCreatedAndNeverWrote) {
    velmar::test::TempDir dir;
    const std::string path = dir.file("new.bin");
    {
        auto stream = StreamAccessFactory::openFileReplace(path);
        // The file exists as soon as the stream is opened, yet dropping the stream unwritten
        // removes it; closing it unwritten does the same.
        EXPECT_TRUE(std::filesystem::exists(path));  // created at once
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    auto closed = StreamAccessFactory::openFileReplace(path);
    closed->close();
    EXPECT_FALSE(std::filesystem::exists(path));
    auto written = StreamAccessFactory::openFileReplace(path);
    written->write(kTen.size(), kTen.data());
    written->close();
    EXPECT_EQ(velmar::test::readBytes(path), kTen);
    // A path that cannot be written is refused at once; a device is written as it is.
    EXPECT_THROW(StreamAccessFactory::openFileReplace(dir.file("no/such/dir/a")), tessik::Error);
    auto full = StreamAccessFactory::openFileReplace("/dev/full");
    EXPECT_EQ(full->write(kTen.size(), kTen.data()), 0u);
    // close reports the failed write even on a device.
    EXPECT_THROW(full->close(), tessik::Error);
}

// The system takes a path only up to its first NUL: "victim\0.bin" would be "victim".
TEST(StreamAccess, FileFactoriesRefuseAPathWithANulCharacter) {
    velmar::test::TempDir dir;
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    velmar::test::writeBytes(dir.file("victim"), precious);
    // The path holds a NUL before .bin, and shown is how error messages print that NUL.
    const std::string path = dir.file("victim") + std::string(1, '\0') + ".bin";
    const std::string shown = dir.file("victim") + "\\0.bin";
    const std::pair<const char*, std::function<void()>> opens[] = {
        {"reading", [&] { StreamAccessFactory::openFileRead(path); }},
        {"writing", [&] { StreamAccessFactory::openFileWrite(path); }},
        {"writing", [&] { StreamAccessFactory::openFileReplace(path); }},
        {"reading and writing", [&] { StreamAccessFactory::openFile(path); }},
        {"reading",
         [&] {
             // A %00 in a file URI yields the same NUL and is refused with the same message.
             tessik::RandomAccessFactory::openURIRead(
                 tessik::Uri("file://" + dir.file("victim") + "%00.bin"));
         }},
        {"writing",
         [&] {
             StreamAccessFactory::openURIWrite(
                 tessik::Uri("file://" + dir.file("victim") + "%00.bin"));
         }},
    };
    for (const auto& [purpose, open] : opens) {
        EXPECT_THROW_EXACT(open(), tessik::InvalidArgument,
                           "Cannot open file " + shown + " for " + purpose +
                               ": the path contains a NUL character");
    }
    // The file named by the part before the NUL is untouched, so no open reached it.
    EXPECT_EQ(velmar::test::readBytes(dir.file("victim")), precious);
}

TEST(StreamAccess, OpeningMissingFilesOrFoldersFails) {
    velmar::test::TempDir dir;
    EXPECT_THROW(StreamAccessFactory::openFileRead(dir.file("missing")), tessik::Error);
    // A folder is refused for reading, and so is the empty path.
    EXPECT_THROW(StreamAccessFactory::openFileRead(dir.path().string()), tessik::Error);
    EXPECT_THROW(StreamAccessFactory::openFileWrite(dir.file("no/such/dir/a")), tessik::Error);
    EXPECT_THROW(StreamAccessFactory::openFileRead(""), tessik::Error);
}

TEST(RandomAccess, ReadsAtOffsetsWithoutAPosition) {
    auto source = tessik::RandomAccessFactory::fromMemory(kTen);
    std::uint8_t block[4];
    // At offset 8 only two of the ten bytes remain, and past the end nothing does.
    EXPECT_EQ(source->readAt(8, 4, block), 2u);
    EXPECT_EQ(block[0], 8);
    EXPECT_EQ(source->readAt(20, 4, block), 0u);
    // The earlier reads moved no position, so offset 1 gives byte 1.
    EXPECT_EQ(source->readAt(1, 1, block), 1u);
    EXPECT_EQ(block[0], 1);
}

TEST(MemoryStreamAccess, GrowsWhenWrittenPastItsEnd) {
    tessik::MemoryStreamAccess stream;
    stream.write(3, kTen.data());
    stream.seek(1, SeekOrigin::BEGIN);
    stream.write(4, kTen.data());
    // Writing 0,1,2, then writing 0,1,2,3 from offset 1, grows the stream to five bytes:
    // 0,0,1,2,3.
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{0, 0, 1, 2, 3}));
}

TEST(UriAccess, FileUrisOpenLocalFiles) {
    velmar::test::TempDir dir;
    const std::string path = dir.file("u.bin");
    auto out = StreamAccessFactory::openURIWrite(tessik::Uri("file://" + path));
    out->write(kTen.size(), kTen.data());
    out->close();
    auto in = tessik::RandomAccessFactory::openURIRead(tessik::Uri("file://" + path));
    EXPECT_EQ(in->size(), 10u);
    // Only the file scheme opens here; ftp is refused.
    EXPECT_THROW(tessik::RandomAccessFactory::openURIRead(tessik::Uri("ftp://h/a")), tessik::Error);
}

// The unnamed files the process holds open in `folder` (their links in /proc name them so).
std::size_t openFilesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(fd.path(), error).string();
        // The trailing slash keeps a sibling folder that shares the prefix from being counted; an
        // entry whose link cannot be read is skipped.
        if (!error && target.rfind(folder.string() + "/", 0) == 0)
            ++count;
    }
    return count;
}

TEST(TemporaryStorage, KeepsItsFirstMebibyteInMemoryAndTheRestInAnUnnamedFile) {
    velmar::test::TempDir folder;
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", folder.path().c_str(), 1);
    auto storage = tessik::RandomAccessFactory::openTemporary("scratch");
    std::vector<std::uint8_t> bytes(3 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 4093);
    // Exactly one mebibyte still fits in memory, so no file is open yet.
    EXPECT_EQ(storage->writeAt(0, 1 << 20, bytes.data()), 1u << 20);
    EXPECT_EQ(openFilesIn(folder.path()), 0u);
    // Writing at any offset, beyond the end too, in memory and in the file alike.
    EXPECT_EQ(storage->writeAt(2 << 20, 1 << 20, bytes.data() + (2 << 20)), 1u << 20);
    EXPECT_EQ(openFilesIn(folder.path()), 1u);
    EXPECT_EQ(storage->size(), 3u << 20);
    std::vector<std::uint8_t> back(bytes.size());
    // Asking for 10 bytes past the end returns only the stored size.
    EXPECT_EQ(storage->readAt(0, back.size() + 10, back.data()), bytes.size());
    EXPECT_TRUE(std::all_of(back.begin() + (1 << 20), back.begin() + (2 << 20),
                            [](std::uint8_t b) { return b == 0; }));  // the gap
    // Filling the gap makes the whole read equal the source bytes.
    storage->writeAt(1 << 20, 1 << 20, bytes.data() + (1 << 20));
    EXPECT_EQ(storage->readAt(0, back.size(), back.data()), bytes.size());
    EXPECT_EQ(back, bytes);
    // The folder stays empty because the open file never had a name there.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));  // no name was ever seen
    storage->close();
    EXPECT_EQ(openFilesIn(folder.path()), 0u);
    // After close, reads and writes throw errors that name the storage.
    EXPECT_THROW_EXACT(storage->readAt(0, 1, back.data()), tessik::Error, "scratch is closed");
    EXPECT_THROW_EXACT(storage->writeAt(0, 1, back.data()), tessik::Error, "scratch is closed");
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(TemporaryStorage, ReportsAFileItCannotMakeWhenItIsNeeded) {
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", "/nonexistent/velmar-test", 1);
    auto storage = tessik::RandomAccessFactory::openTemporary("the upload of s3://b/k");
    const std::vector<std::uint8_t> bytes((1 << 20) + 1);
    EXPECT_EQ(storage->writeAt(0, 1 << 20, bytes.data()), 1u << 20);  // memory is enough
    try {
        // One byte over a mebibyte needs the file, so the error names the storage and the missing
        // temporary folder.
        storage->writeAt(0, bytes.size(), bytes.data());
        ADD_FAILURE() << "no error";
    } catch (const tessik::Error& error) {
        EXPECT_THAT(error.what(), ::testing::StartsWith(
                                      "Cannot store the upload of s3://b/k: no temporary folder"));
    }
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
