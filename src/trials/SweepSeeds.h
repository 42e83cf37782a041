// The seed each sweep of a run hands its generator, and what a run's seeds allow.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morvath {

// Drawn seeds stay below 2^53, which every JSON reader holds exactly (many read numbers as
// doubles); a run, at most 2^31 blocks of 1000 sweeps, then never passes the largest seed.
inline constexpr std::uint64_t drawnSeedLimit = std::uint64_t{1} << 53;

// The bound below which a drawn first seed keeps the consecutive seeds of a run of `sweeps`
// sweeps on `generator` below its seed period (seedPeriod), where no two of them coincide; for a
// generator that tells every seed apart, drawnSeedLimit less the run's sweeps.
std::uint64_t drawnFirstSeedLimit(const std::string& generator, std::uint64_t sweeps);

// The smallest seed that gives the same run as `seed` on `generator`: the generator does not
// tell a seed from its value modulo the period (mt19937 keeps the low 32 bits).
long effectiveSeed(const std::string& generator, long seed);

// The sweep, counted from 1, from which a run of `sweeps` sweeps on `generator`, first seed
// `firstSeed`, takes seeds drawn afresh, so that it cannot be repeated; nothing when every sweep
// keeps its seed (always with Philox).
std::optional<std::int64_t> firstDrawnSweep(const std::string& generator, long firstSeed,
                                            std::int64_t sweeps);

// The seed each sweep of a run hands the generator (MorvathSys::sweep). GSL's types take
// consecutive seeds s, s + 1, ...: past the largest long the seed wraps to a negative value, and
// the sweep after that one takes a seed drawn afresh, from which they count on. Philox, keyed by
// s, takes the sweep's number instead. Where the seeds stand is saved with a checkpoint
// (savedSeed) and restored from it by the constructor.
class SweepSeeds {
public:
  // Draws a seed afresh (from the system's entropy), for the sweeps past the wrap.
  using SeedDraw = std::function<long()>;

  // The seeds of a run on `generator` after `sweepsDone` sweeps, `saved` being savedSeed of that
  // moment: a new run's first seed with 0 sweeps done, or a checkpoint's.
  SweepSeeds(const std::string& generator, std::int64_t sweepsDone, long saved, SeedDraw drawing);

  // The seed of the sweep that follows k sweeps (sweep k + 1): k + 1 under Philox's key. Asked
  // from the sweeps done at construction on, in order: a seed drawn afresh stays the one drawn.
  long sweepSeed(std::int64_t k);

  // What a checkpoint after `sweepsDone` sweeps saves: the seed of the next sweep, or Philox's
  // key.
  long savedSeed(std::int64_t sweepsDone);

private:
  bool counterBased;
  std::int64_t anchorSweep; // the sweeps done before the sweep that takes anchorSeed
  long anchorSeed;          // Philox's key when counterBased
  SeedDraw drawSeed;
};

} // namespace morvath
