#include "Crc32.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

std::uint32_t boostCrc(const std::string& bytes) {
  boost::crc_32_type crc;
  crc.process_bytes(bytes.data(), bytes.size());
  return crc.checksum();
}

std::string randomBytes(std::size_t length, std::mt19937& engine) {
  std::string bytes(length, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(engine());
  return bytes;
}

} // namespace

// The catalogue's check value of CRC-32 (ISO-HDLC, the one of zlib, PNG and Ethernet), and
// nothing for no bytes.
TEST(Crc32, GivesTheCheckValueOfItsVariant) {
  EXPECT_EQ(morvath::crc32Of("123456789"), 0xcbf43926U);
  EXPECT_EQ(morvath::crc32Of(""), 0U);
}

// The same checksum as Boost.CRC's crc_32_type, whatever the length.
TEST(Crc32, AgreesWithBoostCrc) {
  std::mt19937 engine(7);
  for (const std::size_t length : {0U, 1U, 3U, 4U, 15U, 16U, 17U, 63U, 64U, 65U, 1000U, 70000U}) {
    const std::string bytes = randomBytes(length, engine);
    EXPECT_EQ(morvath::crc32Of(bytes), boostCrc(bytes)) << length << " bytes";
  }
}

// Taken in two pieces at any cut, the bytes give the CRC-32 of the whole.
TEST(Crc32, GoesOnFromTheBytesBefore) {
  std::mt19937 engine(11);
  const std::string bytes = randomBytes(300, engine);
  for (const std::size_t cut : {0U, 1U, 7U, 150U, 299U, 300U}) {
    const std::string_view whole(bytes);
    EXPECT_EQ(morvath::crc32Of(whole.substr(cut), morvath::crc32Of(whole.substr(0, cut))),
              morvath::crc32Of(whole))
        << "cut at " << cut;
  }
}
