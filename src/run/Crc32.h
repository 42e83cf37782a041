// The checksum that binds a run's files to its record and to its checkpoint.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvath {

// The CRC-32 of `bytes` (zlib's, as the crc32 tool prints it; the same as Boost.CRC's
// crc_32_type), going on from `before`, the CRC-32 of the bytes that precede them (0 for none),
// so that a long file may be taken piece by piece.
std::uint32_t crc32Of(std::string_view bytes, std::uint32_t before = 0);

} // namespace morvath
