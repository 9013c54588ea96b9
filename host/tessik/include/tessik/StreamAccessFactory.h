#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tessik/Export.h"
#include "tessik/HttpRequestOptions.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "tessik/Uri.h"

namespace tessik {

class TESSIK_API StreamAccessFactory {
public:
    // The file factories refuse a path holding a NUL character (the system would open the
    // file named by the part before it) with tessik::InvalidArgument.

    // Reading, seekable. tessik::Error "Cannot open file {path} for reading: {reason}".
    static std::shared_ptr<StreamAccess> openFileRead(const std::string& path);
    // Writing, seekable; the file is created, or truncated when it exists.
    static std::shared_ptr<StreamAccess> openFileWrite(const std::string& path);
    // Writing, seekable, for a file that is to be replaced only once there is something to
    // put in its place. The file is opened at once (created when missing), so a path that
    // cannot be written is refused here, as by openFileWrite; but an existing file keeps its
    // content until the first byte is written, which truncates it. A stream that closes
    // without having written a byte leaves an existing file as it was and removes a file it
    // created itself.
    static std::shared_ptr<StreamAccess> openFileReplace(const std::string& path);
    // Reading and writing, seekable; the file is created, or truncated when it exists, so
    // what is written is exactly what the file holds afterwards.
    static std::shared_ptr<StreamAccess> openFile(const std::string& path);
    // A stream with its own position over a shared random-access source.
    static std::shared_ptr<StreamAccess> fromRandomAccess(std::shared_ptr<RandomAccess> source);
    // A readable, writable in-memory stream holding `bytes`.
    static std::shared_ptr<StreamAccess> fromMemory(std::vector<std::uint8_t> bytes);
    // A writable stream to the resource the URI names: a local file for "file", an upload
    // for "http" and "https" (see tessik/HttpUpload.h for when the bytes are sent).
    static std::shared_ptr<StreamAccess> openURIWrite(const Uri& uri);
};

class TESSIK_API RandomAccessFactory {
public:
    // Random access over a stream: positioned reads on a seekable stream, otherwise the
    // rest of the stream read into memory.
    static std::shared_ptr<RandomAccess> fromStream(std::shared_ptr<StreamAccess> stream);
    static std::shared_ptr<RandomAccess> fromMemory(std::vector<std::uint8_t> bytes);
    // Random access over a stream that can be read only once (a pipe, a device, standard
    // input): the stream is read only as far as reads ask, and what was read is kept in an
    // unnamed temporary file, so that it can be read again while memory stays small. Until
    // the stream has ended, size() is `maxBytes`; afterwards, the bytes it held. A read that
    // needs more than `maxBytes` throws tessik::Error "{stream} holds more than {maxBytes}
    // bytes".
    static std::shared_ptr<RandomAccess> spool(std::shared_ptr<StreamAccess> stream,
                                               std::uint64_t maxBytes);
    // The resource the URI names: a local file for "file"; for "http" and "https", a source
    // that fetches the blocks that reads touch with range requests and keeps a few of them
    // (settings in tessik/HttpSettings.h). Opening asks for the first block and learns the
    // length. Only a 200 or 206 answer is a body ("HTTP {status} for {uri}" otherwise, read
    // no further); a file that changes between two requests is an error; a server that
    // ignores ranges sends the body once, into an unnamed temporary file, and so does a
    // resource larger than one block that has neither a strong ETag nor a Last-Modified
    // date (later range requests carry one of them as If-Range), and a server that refuses
    // the first range (416) without telling the length (as object stores do for an empty
    // object) is asked for the whole body by a second request. Credentials in the URI go
    // only to its own scheme, host and port. Messages and description() show the URI
    // without its password.
    static std::shared_ptr<RandomAccess> openURIRead(const Uri& uri);
    // An "http" or "https" resource read as above, its requests made with `options` (signed,
    // named in messages as asked); any other scheme is refused.
    static std::shared_ptr<RandomAccess> openURIRead(const Uri& uri,
                                                     const HttpRequestOptions& options);
    // Readable, writable scratch storage that nobody else sees, empty at first: the first
    // 1 MiB in memory, anything beyond in an unnamed file in the system's temporary folder,
    // which is gone however the process ends. Writing past the end grows it (a gap reads as
    // zeros). tessik::Error "Cannot store {description} ..." when the file cannot be made or
    // written. close() drops the bytes; later reads and writes fail.
    static std::shared_ptr<RandomAccess> openTemporary(const std::string& description);
};

}  // namespace tessik
