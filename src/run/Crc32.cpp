#include "Crc32.h"

#include <zlib.h>

namespace morvath {

// zlib's, ten times as fast here as Boost.CRC's table taken a byte at a time
// (docs/performance.md).
std::uint32_t crc32Of(std::string_view bytes, std::uint32_t before) {
  return static_cast<std::uint32_t>(
      crc32_z(before, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

} // namespace morvath
