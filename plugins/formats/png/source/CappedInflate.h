#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmar::png {

// The zlib stream in `data` inflated, at most `cap` bytes of it: memory grows with what the
// stream really gives, and a stream that would give more (a zlib bomb) is refused once past
// the cap. Bytes after the end of the stream are ignored. tessik::Error "{what}: ..." for
// damaged data, a stream cut short, or one inflating past `cap`.
std::string inflateCapped(const std::uint8_t* data, std::size_t size, std::size_t cap,
                          const std::string& what);

}  // namespace velmar::png
