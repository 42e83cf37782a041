// Philox4x32-10's kernels, included by the kernel units only: PhiloxPortable.cpp compiles them
// for SSE2, PhiloxAvx2.cpp for AVX2, PhiloxAvx512.cpp for AVX-512. In an unnamed namespace and
// free of standard library templates, for the reasons Mt19937Engine.h gives.
#pragma once

#include "Philox.h"
#include "TrialChoice.h"
#include "WordTrials.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvath {

namespace {

// One counter word of several blocks side by side, a block per lane, in the unit's widest
// vector (GCC and Clang's vector extension).
#if defined(__AVX512F__)
typedef std::uint32_t Lanes __attribute__((vector_size(64)));
typedef std::uint64_t WideLanes __attribute__((vector_size(64)));
#elif defined(__AVX2__)
typedef std::uint32_t Lanes __attribute__((vector_size(32)));
typedef std::uint64_t WideLanes __attribute__((vector_size(32)));
#else
typedef std::uint32_t Lanes __attribute__((vector_size(16)));
typedef std::uint64_t WideLanes __attribute__((vector_size(16)));
#endif
constexpr std::size_t laneCount = sizeof(Lanes) / sizeof(std::uint32_t);

Lanes broadcast(std::uint32_t word) { return Lanes{} + word; }

// Lanes 1, 0, 3, 2, ...: each pair of lanes swapped, a shuffle rather than shifts, which would
// compete with the multiplications for the same execution port.
Lanes swapPairs(Lanes words) {
#if defined(__AVX512F__)
  return reinterpret_cast<Lanes>(
      _mm512_maskz_shuffle_epi32(0xffff, reinterpret_cast<__m512i>(words), _MM_PERM_CDAB));
#elif defined(__AVX2__)
  return reinterpret_cast<Lanes>(_mm256_shuffle_epi32(reinterpret_cast<__m256i>(words), 0xb1));
#elif defined(__SSE2__)
  return reinterpret_cast<Lanes>(_mm_shuffle_epi32(reinterpret_cast<__m128i>(words), 0xb1));
#else
  const WideLanes pairs = reinterpret_cast<WideLanes>(words);
  return reinterpret_cast<Lanes>(pairs << 32 | pairs >> 32);
#endif
}

#if !defined(__AVX512F__) // AVX-512 blends as it shuffles (see multiply)
// The even lanes of `even` and the odd lanes of `odd`.
Lanes evenAndOdd(Lanes even, Lanes odd) {
#if defined(__AVX2__)
  return reinterpret_cast<Lanes>(
      _mm256_blend_epi32(reinterpret_cast<__m256i>(even), reinterpret_cast<__m256i>(odd), 0xaa));
#else
  const Lanes evenLanes = reinterpret_cast<Lanes>(WideLanes{} + 0xffffffffU);
  return (even & evenLanes) | (odd & ~evenLanes);
#endif
}
#endif

// The 64-bit products of the even lanes' words and `factor`. The compilers do not see that a
// masked 64-bit product needs one 32 × 32-bit multiplication, which SSE2 has.
Lanes evenProducts(Lanes words, std::uint32_t factor) {
#if defined(__AVX512F__)
  // Zero-masked forms here and in swapPairs: GCC 12 warns of the plain ones' undefined
  // fallback vectors.
  return reinterpret_cast<Lanes>(_mm512_maskz_mul_epu32(
      0xff, reinterpret_cast<__m512i>(words), reinterpret_cast<__m512i>(broadcast(factor))));
#elif defined(__AVX2__)
  return reinterpret_cast<Lanes>(_mm256_mul_epu32(reinterpret_cast<__m256i>(words),
                                                  reinterpret_cast<__m256i>(broadcast(factor))));
#elif defined(__SSE2__)
  return reinterpret_cast<Lanes>(_mm_mul_epu32(reinterpret_cast<__m128i>(words),
                                               reinterpret_cast<__m128i>(broadcast(factor))));
#else
  return reinterpret_cast<Lanes>((reinterpret_cast<WideLanes>(words) & 0xffffffffU) * factor);
#endif
}

// The high and low words of each lane's product with `factor`.
struct Products {
  Lanes high, low;
};

// The products of the even lanes come as (low, high) pairs in lanes 2i, 2i + 1; those of the
// odd lanes, multiplied in the even lanes of the swapped words, likewise.
Products multiply(Lanes words, std::uint32_t factor) {
  const Lanes even = evenProducts(words, factor);
  const Lanes odd = evenProducts(swapPairs(words), factor);
#if defined(__AVX512F__)
  // Each swap and its blend in one masked shuffle: a round's operations are a fifth fewer.
  const auto bits = [](Lanes lanes) { return reinterpret_cast<__m512i>(lanes); };
  return {reinterpret_cast<Lanes>(
              _mm512_mask_shuffle_epi32(bits(odd), 0x5555, bits(even), _MM_PERM_CDAB)),
          reinterpret_cast<Lanes>(
              _mm512_mask_shuffle_epi32(bits(even), 0xaaaa, bits(odd), _MM_PERM_CDAB))};
#else
  return {evenAndOdd(swapPairs(even), odd), evenAndOdd(even, swapPairs(odd))};
#endif
}

// The four counter words of a block per lane.
struct Blocks {
  Lanes word[4];
};

// Lane l holds block first + stride · l of the sweep.
Blocks counters(std::uint64_t first, std::uint64_t stride, std::uint64_t sweep) {
  Blocks blocks;
  for (std::size_t l = 0; l < laneCount; ++l) {
    const std::uint64_t block = first + stride * l;
    blocks.word[0][l] = static_cast<std::uint32_t>(block);
    blocks.word[1][l] = static_cast<std::uint32_t>(block >> 32);
  }
  blocks.word[2] = broadcast(static_cast<std::uint32_t>(sweep));
  blocks.word[3] = broadcast(static_cast<std::uint32_t>(sweep >> 32));
  return blocks;
}

// Random123's round: (c0, c1, c2, c3) -> (hi(M1 c2) ^ c1 ^ k0, lo(M1 c2), hi(M0 c0) ^ c3 ^ k1,
// lo(M0 c0)). Inlined, so that the blocks stay in registers through the rounds (-O2 would call
// it).
[[gnu::always_inline]] inline void philoxRound(Blocks& blocks, std::uint32_t key0,
                                               std::uint32_t key1) {
  const Products first = multiply(blocks.word[0], philoxMultiplier0);
  const Products second = multiply(blocks.word[2], philoxMultiplier1);
  blocks.word[0] = second.high ^ blocks.word[1] ^ key0;
  blocks.word[1] = second.low;
  blocks.word[2] = first.high ^ blocks.word[3] ^ key1;
  blocks.word[3] = first.low;
}

// Philox4x32-10 of several groups of blocks at once: their rounds are independent chains of
// multiplications, which overlap.
template <std::size_t groups> void philox(Blocks (&blocks)[groups], std::uint64_t key) {
  std::uint32_t key0 = static_cast<std::uint32_t>(key);
  std::uint32_t key1 = static_cast<std::uint32_t>(key >> 32);
  // Unrolled: the words pass from one round to the next without register moves.
#pragma GCC unroll 10
  for (int r = 0; r < philoxRounds; ++r) {
#pragma GCC unroll 4
    for (Blocks& group : blocks) {
      philoxRound(group, key0, key1);
    }
    key0 += philoxIncrement0;
    key1 += philoxIncrement1;
  }
}

void sweepWords(std::uint64_t key, std::uint64_t sweep, std::uint64_t firstBlock,
                std::size_t blocks, std::uint32_t* out) {
  for (std::size_t done = 0; done < blocks; done += laneCount) {
    Blocks lanes[1] = {counters(firstBlock + done, 1, sweep)};
    philox(lanes, key);
    const std::size_t count = blocks - done < laneCount ? blocks - done : laneCount;
    for (std::size_t l = 0; l < count; ++l) {
      for (std::size_t w = 0; w < 4; ++w) {
        out[4 * (done + l) + w] = lanes[0].word[w][l];
      }
    }
  }
}

// Block b of a sweep gives trials 2b (its words 0 and 1) and 2b + 1 (words 2 and 3), so that
// each lane's block makes its own two trials. A round works out `groups` vectors of blocks.
constexpr std::size_t mostGroups = 3; // independent chains enough to keep the multiplier busy
constexpr std::size_t roundTrials = 2 * laneCount * mostGroups;

// The two trials' places in the matrix and steps up, lane by lane: particle = high word of
// w1 · numPart, c = high word of w2 · 6, number = c / 2, up when c is even (see Philox.h).
struct LaneTrials {
  Lanes place, up;
};

// Inlined, as storeTrials: -O2 would call them, passing the vectors through memory.
[[gnu::always_inline]] inline LaneTrials lanesOfTrials(Lanes w1, Lanes w2, std::uint32_t numPart) {
  const Lanes particle = multiply(w1, numPart).high;
  const Lanes sixths = multiply(w2, 6).high;
  // The comparisons give all ones (-1) where they hold: c >= 2 adds one column of numPart
  // places, c >= 4 another.
  const Lanes columns = (reinterpret_cast<Lanes>(sixths >= 2U) & numPart) +
                        (reinterpret_cast<Lanes>(sixths >= 4U) & numPart);
  return {particle + columns, (sixths & 1U) ^ 1U};
}

// Trials 2l (place and up of `first`, lane l) and 2l + 1 (of `second`) for every lane l, as
// PlacedTrial's two words each, stored a vector or 16 bytes at a time rather than a word at a
// time.
[[gnu::always_inline]] inline void storeTrials(const LaneTrials& first, const LaneTrials& second,
                                               PlacedTrial* out) {
  static_assert(sizeof(PlacedTrial) == 2 * sizeof(std::uint32_t));
#if defined(__AVX512F__)
  // Two-source permutations: place and up of lanes 8h ... 8h + 7 side by side, then the two
  // trials of each lane side by side; eight permutations and four stores for 32 trials.
  const auto bits = [](Lanes lanes) { return reinterpret_cast<__m512i>(lanes); };
  const __m512i wordsOf[2] = {
      _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
      _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31)};
  const __m512i trialsOf[2] = {_mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11),
                               _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15)};
  for (std::size_t h = 0; h < 2; ++h) {
    const __m512i firsts = _mm512_permutex2var_epi32(bits(first.place), wordsOf[h], bits(first.up));
    const __m512i seconds =
        _mm512_permutex2var_epi32(bits(second.place), wordsOf[h], bits(second.up));
    for (std::size_t q = 0; q < 2; ++q) {
      _mm512_storeu_si512(out + 16 * h + 8 * q,
                          _mm512_permutex2var_epi64(firsts, trialsOf[q], seconds));
    }
  }
#elif defined(__SSE2__)
  // The four vectors transposed within each 128 bits: pairs[k] holds in its 128 bits j the two
  // trials of lane 4j + k.
#if defined(__AVX2__)
  typedef __m256i Bits;
  const auto words = [](bool high, Bits a, Bits b) {
    return high ? _mm256_unpackhi_epi32(a, b) : _mm256_unpacklo_epi32(a, b);
  };
  const auto pairsOf = [](bool high, Bits a, Bits b) {
    return high ? _mm256_unpackhi_epi64(a, b) : _mm256_unpacklo_epi64(a, b);
  };
#else
  typedef __m128i Bits;
  const auto words = [](bool high, Bits a, Bits b) {
    return high ? _mm_unpackhi_epi32(a, b) : _mm_unpacklo_epi32(a, b);
  };
  const auto pairsOf = [](bool high, Bits a, Bits b) {
    return high ? _mm_unpackhi_epi64(a, b) : _mm_unpacklo_epi64(a, b);
  };
#endif
  const auto bits = [](Lanes lanes) { return reinterpret_cast<Bits>(lanes); };
  Bits pairs[4];
  for (std::size_t half = 0; half < 2; ++half) {
    const Bits firsts = words(half == 1, bits(first.place), bits(first.up));
    const Bits seconds = words(half == 1, bits(second.place), bits(second.up));
    pairs[2 * half] = pairsOf(false, firsts, seconds);
    pairs[2 * half + 1] = pairsOf(true, firsts, seconds);
  }
  for (std::size_t j = 0; j < sizeof(Bits) / 16; ++j) {
    for (std::size_t k = 0; k < 4; ++k) {
      std::memcpy(out + 2 * (4 * j + k), reinterpret_cast<const char*>(&pairs[k]) + 16 * j, 16);
    }
  }
#else
  for (std::size_t l = 0; l < laneCount; ++l) {
    out[2 * l] = {static_cast<std::int32_t>(first.place[l]),
                  static_cast<std::int32_t>(first.up[l])};
    out[2 * l + 1] = {static_cast<std::int32_t>(second.place[l]),
                      static_cast<std::int32_t>(second.up[l])};
  }
#endif
}

// The same for gases beyond exactProductParticles, where the particle is the truncated double
// product of the uniform w1 / 2^32 and numPart.
PlacedTrial trialBeyondExactProducts(std::uint32_t w1, std::uint32_t w2,
                                     const TrialScales& scales) {
  const int particle = particleFromWord<false>(w1, scales);
  const auto sixths = static_cast<std::int32_t>((std::uint64_t{w2} * 6) >> 32);
  return {particle + (sixths >> 1) * scales.numPart, (sixths & 1) ^ 1};
}

// The trials of the blocks whose counters are given, two a block, lane after lane and group
// after group.
template <std::size_t groups>
void trialsOfBlocks(Blocks (&blocks)[groups], std::uint64_t key, const TrialScales& scales,
                    PlacedTrial* out) {
  philox(blocks, key);
  for (std::size_t g = 0; g < groups; ++g) {
    const Lanes* const w = blocks[g].word;
    PlacedTrial* const trials = out + 2 * laneCount * g;
    if (scales.numPart <= exactProductParticles) {
      const auto numPart = static_cast<std::uint32_t>(scales.numPart);
      storeTrials(lanesOfTrials(w[0], w[1], numPart), lanesOfTrials(w[2], w[3], numPart), trials);
    } else {
      for (std::size_t l = 0; l < laneCount; ++l) {
        trials[2 * l] = trialBeyondExactProducts(w[0][l], w[1][l], scales);
        trials[2 * l + 1] = trialBeyondExactProducts(w[2][l], w[3][l], scales);
      }
    }
  }
}

template <std::size_t groups>
void roundOfTrials(std::uint64_t key, std::uint64_t sweep, std::uint64_t firstBlock,
                   const TrialScales& scales, PlacedTrial* out) {
  Blocks blocks[groups];
  for (std::size_t g = 0; g < groups; ++g) {
    blocks[g] = counters(firstBlock + g * laneCount, 1, sweep);
  }
  trialsOfBlocks(blocks, key, scales, out);
}

// Trials of `groups` vectors of blocks from trial `first` on: `count` of them to out.
template <std::size_t groups>
void someTrials(std::uint64_t key, std::uint64_t sweep, const TrialScales& scales,
                std::uint64_t first, PlacedTrial* out, std::size_t count) {
  const std::size_t skipped = static_cast<std::size_t>(first % 2);
  if (skipped == 0 && count == 2 * laneCount * groups) {
    roundOfTrials<groups>(key, sweep, first / 2, scales, out); // straight to their place
    return;
  }
  PlacedTrial trials[2 * laneCount * groups];
  roundOfTrials<groups>(key, sweep, first / 2, scales, trials);
  std::memcpy(out, trials + skipped, count * sizeof(PlacedTrial));
}

void sweepTrials(std::uint64_t key, std::uint64_t sweep, int numPart, std::uint64_t firstTrial,
                 PlacedTrial* out, std::size_t count) {
  const TrialScales scales = trialScales(numPart);
  while (count > 0) {
    const std::size_t skipped = static_cast<std::size_t>(firstTrial % 2);
    // A small sweep works out one vector of blocks, as many as it needs or little more.
    const bool small = skipped + count <= 2 * laneCount;
    const std::size_t most = (small ? 2 * laneCount : roundTrials) - skipped;
    const std::size_t taken = count < most ? count : most;
    requestForWriting(out, taken);
    if (small) {
      someTrials<1>(key, sweep, scales, firstTrial, out, taken);
    } else {
      someTrials<mostGroups>(key, sweep, scales, firstTrial, out, taken);
    }
    firstTrial += taken;
    out += taken;
    count -= taken;
  }
}

// Lane l holds block first + l of a batch of sweeps of `perSweep` blocks each from firstSweep
// on, counted through the sweeps: block (first + l) % perSweep of sweep
// firstSweep + (first + l) / perSweep.
Blocks batchCounters(std::uint64_t first, std::uint32_t perSweep, std::uint64_t firstSweep) {
  Lanes block = broadcast(static_cast<std::uint32_t>(first % perSweep));
  for (std::size_t l = 0; l < laneCount; ++l) {
    block[l] += static_cast<std::uint32_t>(l);
  }
  const std::uint64_t sweep = firstSweep + first / perSweep;
  const Lanes sweepLow = broadcast(static_cast<std::uint32_t>(sweep));
  Lanes nextSweeps{}; // how many sweeps past `sweep` each lane lies
  for (std::size_t wrap = 0; wrap <= (laneCount - 1) / perSweep; ++wrap) {
    const Lanes past = reinterpret_cast<Lanes>(block >= perSweep); // all ones where it holds
    block -= past & perSweep;
    nextSweeps -= past;
  }
  Blocks blocks;
  blocks.word[0] = block;
  blocks.word[1] = Lanes{};
  blocks.word[2] = sweepLow + nextSweeps;
  // A lane whose low word wrapped carries 1 into the high word.
  blocks.word[3] = broadcast(static_cast<std::uint32_t>(sweep >> 32)) -
                   reinterpret_cast<Lanes>(blocks.word[2] < sweepLow);
  return blocks;
}

// The trials of `sweeps` whole sweeps from firstSweep on, in vectors of blocks that run on from
// one sweep into the next, so that small sweeps fill the vectors (see PhiloxKernels).
void batchTrials(std::uint64_t key, std::uint64_t firstSweep, std::size_t sweeps, int numPart,
                 PlacedTrial* out) {
  const TrialScales scales = trialScales(numPart);
  const auto perSweep = static_cast<std::uint32_t>(philoxBlocksPerSweep(numPart));
  const std::size_t blocks = sweeps * perSweep;
  constexpr std::size_t roundBlocks = laneCount * mostGroups;
  for (std::size_t done = 0; done < blocks; done += roundBlocks) {
    Blocks lanes[mostGroups];
    for (std::size_t g = 0; g < mostGroups; ++g) {
      lanes[g] = batchCounters(done + g * laneCount, perSweep, firstSweep);
    }
    if (blocks - done >= roundBlocks) {
      trialsOfBlocks(lanes, key, scales, out + 2 * done);
    } else {
      PlacedTrial last[roundTrials];
      trialsOfBlocks(lanes, key, scales, last);
      std::memcpy(out + 2 * done, last, 2 * (blocks - done) * sizeof(PlacedTrial));
    }
  }
}

// This unit's kernels, named as vectorPathName names its path.
constexpr PhiloxKernels unitKernels(const char* name) {
  return {name, sweepWords, sweepTrials, batchTrials};
}

} // namespace

} // namespace morvath
