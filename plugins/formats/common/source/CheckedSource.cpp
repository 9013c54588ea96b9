/*
 * Rejects null plugin inputs with tessik::InvalidArgument, naming the format in the message.
 * requireSource hands back a random-access source unchanged, and randomAccessOf wraps a stream in
 * random access through tessik::RandomAccessFactory::fromStream.
 */
#include "CheckedSource.h"

#include <fmt/format.h>

#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

namespace velmar::common {

std::shared_ptr<tessik::RandomAccess> requireSource(std::shared_ptr<tessik::RandomAccess> source,
                                                    std::string_view format) {
    if (!source)
        throw tessik::InvalidArgument(fmt::format("{} source cannot be null", format));
    return source;
}

std::shared_ptr<tessik::RandomAccess> randomAccessOf(std::shared_ptr<tessik::StreamAccess> stream,
                                                     std::string_view format) {
    if (!stream)
        throw tessik::InvalidArgument(fmt::format("{} source stream cannot be null", format));
    return tessik::RandomAccessFactory::fromStream(std::move(stream));
}

}  // namespace velmar::common
