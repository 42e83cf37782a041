// Philox4x32-10, keyed by a run's seed, its trials drawn by the kernels of three instruction sets.
#pragma once

#include "TrialChoice.h"
#include "VectorPath.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvath {

// Philox4x32-10 (J. K. Salmon, M. A. Moraes, R. O. Dror and D. E. Shaw, "Parallel random
// numbers: as easy as 1, 2, 3", SC11), the counter-based generator of Random123: a keyed
// bijection of 128-bit counters, each counter giving four random words, with no state between
// calls. A run with seed s keys it with s, all 64 bits; sweep k of the run draws from the
// counters (b, k), b = 0, 1, ... Runs on different seeds share no counter under one key, and
// consecutive seeds are as unrelated as any.
//
// Block b's words w0 ... w3 make trials 2b (from w0, w1) and 2b + 1 (from w2, w3), two words a
// trial. With the uniforms u1 = w1 / 2^32 and u2 = w2 / 2^32 of a trial's words (exact):
//   k = trunc(u1 · numPart), d = trunc(3 · u2), s = +1 when frac(3 · u2) < 1/2, else -1.
// The kernels compute k as the high word of w1 · numPart, exactly the same up to 2^21
// particles (see WordTrials.h), and d and s from c = high word of w2 · 6 = trunc(6 · u2):
// trunc(3 · u2) = trunc(c / 2), and frac(3 · u2) < 1/2 exactly when c is even.

// The round's multipliers and the key's Weyl increments (Random123's PHILOX_M4x32_0, _1 and
// PHILOX_W32_0, _1; Philox.cpp checks them against its header).
inline constexpr std::uint32_t philoxMultiplier0 = 0xD2511F53U;
inline constexpr std::uint32_t philoxMultiplier1 = 0xCD9E8D57U;
inline constexpr std::uint32_t philoxIncrement0 = 0x9E3779B9U;
inline constexpr std::uint32_t philoxIncrement1 = 0xBB67AE85U;
inline constexpr int philoxRounds = 10;

// A counter as Random123 lays it out: words 0 and 1 the block i (low word first), words 2 and 3
// the sweep k.
using PhiloxWords = std::array<std::uint32_t, 4>;
PhiloxWords philoxCounter(std::uint64_t block, std::uint64_t sweep);

// The four words of one counter under a key (the low word of the key first), by Random123's
// own philox4x32: the reference that the kernels are tested against.
PhiloxWords philoxBlock(const PhiloxWords& counter, std::uint64_t key);

// The generator's kernels, compiled once per instruction set (PhiloxPortable.cpp,
// PhiloxAvx2.cpp, PhiloxAvx512.cpp); all give the same words.
struct PhiloxKernels {
  const char* name; // as vectorPathName gives it
  // The words of blocks firstBlock ... firstBlock + blocks - 1 of a sweep: block i's four words
  // to out[4 (i - firstBlock)] ...
  void (*words)(std::uint64_t key, std::uint64_t sweep, std::uint64_t firstBlock,
                std::size_t blocks, std::uint32_t* out);
  // Trials firstTrial ... firstTrial + count - 1 of a sweep for numPart particles, placed (see
  // placeTrial) as the mapping above chooses them.
  void (*trials)(std::uint64_t key, std::uint64_t sweep, int numPart, std::uint64_t firstTrial,
                 PlacedTrial* out, std::size_t count);
  // The trials of sweeps firstSweep ... firstSweep + sweeps - 1 for numPart particles, placed
  // sweep after sweep, 2 · philoxBlocksPerSweep(numPart) trials apart: the 3 · numPart of a
  // sweep, and one more, not a trial of it, when numPart is odd. The blocks run on from one
  // sweep into the next, so that small sweeps fill the vectors.
  void (*batchTrials)(std::uint64_t key, std::uint64_t firstSweep, std::size_t sweeps, int numPart,
                      PlacedTrial* out);
};

// The blocks a sweep of numPart particles draws, two trials a block.
constexpr std::int64_t philoxBlocksPerSweep(int numPart) {
  return (3 * std::int64_t{numPart} + 1) / 2;
}

const PhiloxKernels& philoxKernels(VectorPath path);
const PhiloxKernels& portablePhiloxKernels();
const PhiloxKernels& avx2PhiloxKernels();   // only for processors with AVX2
const PhiloxKernels& avx512PhiloxKernels(); // only for processors with AVX-512

} // namespace morvath
