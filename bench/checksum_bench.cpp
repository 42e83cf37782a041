// The CRC-32 that binds a run's record to its files: zlib's crc32_z, which the record uses,
// against Boost.CRC's crc_32_type, the same checksum computed a byte at a time from a table.
// Bytes per second of each over rows of et.dat, in the page cache as right after a run.
#include <benchmark/benchmark.h>
#include <boost/crc.hpp>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

// 64 MB of rows shaped like et.dat's (75 characters and a line end).
const std::string& rows() {
  static const std::string text = [] {
    std::string all;
    for (std::int64_t sweep = 1; all.size() < (std::size_t{64} << 20); ++sweep) {
      std::string row = std::to_string(sweep);
      row = std::string(15 - row.size(), ' ') + row +
            "             27              3              3              3\n";
      all += row;
    }
    return all;
  }();
  return text;
}

void Zlib(benchmark::State& state) {
  const std::string& text = rows();
  for (auto _ : state) {
    uLong crc = crc32_z(0, nullptr, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(text.data()), text.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BoostCrc(benchmark::State& state) {
  const std::string& text = rows();
  for (auto _ : state) {
    boost::crc_32_type crc;
    crc.process_bytes(text.data(), text.size());
    benchmark::DoNotOptimize(crc.checksum());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostCrc)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
