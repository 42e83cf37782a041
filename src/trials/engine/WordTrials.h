// Words of 32 random bits turned into trials, as chooseTrial turns GSL's uniforms u = w / 2^32
// into them, for the generator kernel units (Mt19937Engine.h, PhiloxEngine.h). In an unnamed
// namespace on purpose, like the kernels themselves: each unit keeps its own copy, compiled for
// its own instruction set.
#pragma once

#include "TrialChoice.h"

#include <cstddef>
#include <cstdint>

namespace morvath {

namespace {

// The factor that turns a word w into chooseTrial's product: u · numPart with u = w / 2^32 is
// the same real number as w · (numPart / 2^32), so it rounds to the same double (dividing by
// 2^32 is exact).
struct TrialScales {
  double particles;
  int numPart;
};

TrialScales trialScales(int numPart) { return {numPart * (1.0 / 4294967296.0), numPart}; }

// Up to 2^21 particles the product w · numPart stays below 2^53, so the double product is exact
// and its truncation is the integer product's upper word, which vectorises.
constexpr int exactProductParticles = 1 << 21;

// The word as a double, through the signed conversion that SSE2 and AVX2 have; exact.
double asDouble(std::uint32_t word) {
  return static_cast<double>(static_cast<std::int32_t>(word ^ 0x80000000U)) + 2147483648.0;
}

template <bool exactProduct> int particleFromWord(std::uint32_t w1, const TrialScales& scales) {
  if (exactProduct) {
    const std::uint64_t product = std::uint64_t{w1} * static_cast<std::uint32_t>(scales.numPart);
    return static_cast<int>(product >> 32);
  }
  return static_cast<int>(asDouble(w1) * scales.particles);
}

template <bool exactProduct>
PlacedTrial trialFromWords(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                           const TrialScales& scales) {
  const int particle = particleFromWord<exactProduct>(w1, scales);
  // u2 · 3 = 3 · w2 / 2^32 is exact in a double, so its truncation reaches 1 from w2 =
  // ceil(2^32 / 3) on and 2 from ceil(2^33 / 3) on: two comparisons instead of a product.
  const int number = static_cast<int>(w2 >= 1431655766U) + static_cast<int>(w2 >= 2863311531U);
  // u3 < 0.5, a step up, exactly when the word's top bit is clear.
  const int up = static_cast<int>((w3 >> 31) ^ 1U);
  return {particle + number * scales.numPart, up};
}

// Trials i = 0 ... count - 1 from words 3i, 3i + 1 and 3i + 2.
template <bool exactProduct>
void trialsFromWords(const std::uint32_t* words, PlacedTrial* out, std::size_t count,
                     const TrialScales& scales) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = trialFromWords<exactProduct>(words[3 * i], words[3 * i + 1], words[3 * i + 2], scales);
  }
}

// Asks for the cache lines of the coming trials before their words are worked out. The trials
// go to the ring that the other thread reads, on another core, and taking a line back from
// there stalls the stores about as long as the words take; asked for ahead (PREFETCHW with
// AVX2 and AVX-512, a plain prefetch in the portable unit), the wait overlaps the generator's work.
// Measured with MT19937 at 1000 particles: 14% less CPU time and 11% less wall time a run.
void requestForWriting(const PlacedTrial* out, std::size_t count) {
  constexpr std::size_t perLine = 64 / sizeof(PlacedTrial);
  for (std::size_t i = 0; i < count; i += perLine) {
    __builtin_prefetch(out + i, 1);
  }
}

} // namespace

} // namespace morvath
