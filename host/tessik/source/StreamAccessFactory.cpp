/*
 * Implements factory functions that open files in four modes and that wrap memory or random-access
 * sources as streams. They also turn streams into random access. fromStream chooses by capability:
 * a seekable stream is wrapped, while any other is read fully into memory at once. spool instead
 * keeps a stream that cannot seek in a temporary file, reading it lazily up to a limit.
 * openTemporary gives scratch storage.
 */
#include "tessik/StreamAccessFactory.h"

#include "AccessAdapters.h"
#include "FileStreamAccess.h"
#include "SpooledRandomAccess.h"
#include "TemporaryStorage.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"

namespace tessik {

using detail::FileStreamAccess;

std::shared_ptr<StreamAccess> StreamAccessFactory::openFileRead(const std::string& path) {
    return std::make_shared<FileStreamAccess>(path, FileStreamAccess::Mode::READ);
}

std::shared_ptr<StreamAccess> StreamAccessFactory::openFileWrite(const std::string& path) {
    return std::make_shared<FileStreamAccess>(path, FileStreamAccess::Mode::WRITE);
}

std::shared_ptr<StreamAccess> StreamAccessFactory::openFileReplace(const std::string& path) {
    return std::make_shared<FileStreamAccess>(path, FileStreamAccess::Mode::REPLACE);
}

// Unlike the three functions above, this opens in READ_WRITE mode.
std::shared_ptr<StreamAccess> StreamAccessFactory::openFile(const std::string& path) {
    return std::make_shared<FileStreamAccess>(path, FileStreamAccess::Mode::READ_WRITE);
}

std::shared_ptr<StreamAccess> StreamAccessFactory::fromRandomAccess(
    std::shared_ptr<RandomAccess> source) {
    return std::make_shared<detail::StreamOverRandomAccess>(std::move(source));
}

std::shared_ptr<StreamAccess> StreamAccessFactory::fromMemory(std::vector<std::uint8_t> bytes) {
    return std::make_shared<MemoryStreamAccess>(std::move(bytes));
}

std::shared_ptr<RandomAccess> RandomAccessFactory::fromStream(
    std::shared_ptr<StreamAccess> stream) {
    if (!stream)
        throw InvalidArgument("Stream cannot be null");
    if (stream->support(StreamAccessCapability::SEEK)) {
        // A seekable stream is wrapped as it is: nothing is read here.
        return std::make_shared<detail::RandomAccessOverStream>(std::move(stream));
    }
    // A stream that cannot seek is read to its end once.
    std::vector<std::uint8_t> bytes;
    // Reads 64 KiB at a time.
    std::uint8_t block[65536];
    while (true) {
        const std::uint64_t n = stream->read(sizeof block, block);
        // The bytes are appended before the end test, so a short last block is kept.
        bytes.insert(bytes.end(), block, block + n);
        // Stops on an empty read or on the stream's end flag, whichever comes first.
        if (n == 0 || stream->isEof())
            break;
    }
    // Only the bytes and the description pass on, so messages still name the stream.
    return std::make_shared<detail::MemoryRandomAccess>(std::move(bytes), stream->description());
}

std::shared_ptr<RandomAccess> RandomAccessFactory::spool(std::shared_ptr<StreamAccess> stream,
                                                         std::uint64_t maxBytes) {
    if (!stream)
        throw InvalidArgument("Stream cannot be null");
    // Unlike fromStream, this reads nothing yet; maxBytes bounds how much may ever be kept.
    return std::make_shared<detail::SpooledRandomAccess>(std::move(stream), maxBytes);
}

std::shared_ptr<RandomAccess> RandomAccessFactory::fromMemory(std::vector<std::uint8_t> bytes) {
    // Messages about this storage name it "memory".
    return std::make_shared<detail::MemoryRandomAccess>(std::move(bytes), "memory");
}

std::shared_ptr<RandomAccess> RandomAccessFactory::openTemporary(const std::string& description) {
    return std::make_shared<detail::TemporaryStorage>(description);
}

}  // namespace tessik
