#include "SweepSeeds.h"

#include "AcceptedGenerators.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace morvath {
namespace {

bool isCounterBased(const std::string& generator) { return generator == philoxName; }

// The seeds the generator tells apart: all below 2^53 for one that tells every seed apart.
std::uint64_t seedsToldApart(const std::string& generator) {
  return seedPeriod(generator).value_or(drawnSeedLimit);
}

// How many sweeps after the one that takes `seed` count on from it: up to and including the one
// whose seed has wrapped to a negative value.
std::uint64_t sweepsCountingOn(long seed) {
  if (seed < 0)
    return 0;
  return static_cast<std::uint64_t>(LONG_MAX) - static_cast<std::uint64_t>(seed) + 1;
}

} // namespace

std::uint64_t drawnFirstSeedLimit(const std::string& generator, std::uint64_t sweeps) {
  const std::uint64_t toldApart = seedsToldApart(generator);
  return toldApart - std::min(sweeps, toldApart - 1);
}

long effectiveSeed(const std::string& generator, long seed) {
  const std::optional<std::uint64_t> period = seedPeriod(generator);
  if (!period || static_cast<std::uint64_t>(seed) < *period)
    return seed;
  return static_cast<long>(static_cast<std::uint64_t>(seed) % *period);
}

std::optional<std::int64_t> firstDrawnSweep(const std::string& generator, long firstSeed,
                                            std::int64_t sweeps) {
  if (isCounterBased(generator) || LONG_MAX - firstSeed > sweeps - 3)
    return std::nullopt;
  return (LONG_MAX - firstSeed) + 3;
}

SweepSeeds::SweepSeeds(const std::string& generator, std::int64_t sweepsDone, long saved,
                       SeedDraw drawing)
    : counterBased(isCounterBased(generator)), anchorSweep(sweepsDone), anchorSeed(saved),
      drawSeed(std::move(drawing)) {}

long SweepSeeds::sweepSeed(std::int64_t k) {
  if (counterBased)
    return static_cast<long>(k + 1);
  auto after = static_cast<std::uint64_t>(k - anchorSweep);
  while (after > sweepsCountingOn(anchorSeed)) {
    const std::uint64_t counted = sweepsCountingOn(anchorSeed) + 1;
    anchorSweep += static_cast<std::int64_t>(counted);
    anchorSeed = drawSeed();
    after -= counted;
  }
  return static_cast<long>(static_cast<std::uint64_t>(anchorSeed) + after);
}

long SweepSeeds::savedSeed(std::int64_t sweepsDone) {
  return counterBased ? anchorSeed : sweepSeed(sweepsDone);
}

} // namespace morvath
