// The generator's and the trials' code, included by the kernel units only: Mt19937Portable.cpp
// compiles it for SSE2, Mt19937Avx2.cpp for AVX2, Mt19937Avx512.cpp for AVX-512. Everything is in
// an unnamed namespace on purpose, so that each unit keeps its own copy and the linker can never
// give the portable callers an AVX2 one; for the same reason nothing here instantiates a standard
// library template (their copies would be shared between the units).
#pragma once

#include "Mt19937.h"
#include "TrialChoice.h"
#include "WordTrials.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvath {

namespace {

constexpr int n = Mt19937State::stateWords;
constexpr int m = 397; // the twist combines word i with word i + m
constexpr std::uint32_t matrixA = 0x9908b0dfU;
constexpr std::uint32_t upperBit = 0x80000000U;
constexpr std::uint32_t lowerBits = 0x7fffffffU;

// Streams drawn side by side, a lane each: two 512-bit vectors with AVX-512, four 256-bit ones
// with AVX2, eight 128-bit ones with SSE2, so that several independent seeding chains keep the
// multiplier busy. Held as an array of the unit's own vectors (GCC and Clang's vector extension):
// one vector type of all lanes would be split by the compiler through memory.
constexpr int laneCount = 32;
#if defined(__AVX512F__)
typedef std::uint32_t NativeLanes __attribute__((vector_size(64)));
#elif defined(__AVX2__)
typedef std::uint32_t NativeLanes __attribute__((vector_size(32)));
#else
typedef std::uint32_t NativeLanes __attribute__((vector_size(16)));
#endif
constexpr int nativeCount = static_cast<int>(sizeof(NativeLanes) / sizeof(std::uint32_t));
constexpr int partCount = laneCount / nativeCount;

struct Lanes {
  NativeLanes part[partCount]; // lanes 0, 1, ... in order

  std::uint32_t operator[](int lane) const { return part[lane / nativeCount][lane % nativeCount]; }
  void set(int lane, std::uint32_t word) { part[lane / nativeCount][lane % nativeCount] = word; }
};

// Lane by lane, as the generator's steps need them; `op` combines two native vectors. Unrolled,
// so that the parts stay in registers (-O2 unrolls no loops).
template <class Op> Lanes lanewise(const Lanes& a, const Lanes& b, Op op) {
  Lanes result;
#pragma GCC unroll 8
  for (int i = 0; i < partCount; ++i) {
    result.part[i] = op(a.part[i], b.part[i]);
  }
  return result;
}
template <class Op> Lanes lanewise(const Lanes& a, Op op) {
  Lanes result;
#pragma GCC unroll 8
  for (int i = 0; i < partCount; ++i) {
    result.part[i] = op(a.part[i]);
  }
  return result;
}
Lanes operator^(const Lanes& a, const Lanes& b) {
  return lanewise(a, b, [](NativeLanes x, NativeLanes y) { return x ^ y; });
}
Lanes operator|(const Lanes& a, const Lanes& b) {
  return lanewise(a, b, [](NativeLanes x, NativeLanes y) { return x | y; });
}
Lanes operator&(const Lanes& a, std::uint32_t mask) {
  return lanewise(a, [mask](NativeLanes x) { return x & mask; });
}
Lanes operator+(const Lanes& a, std::uint32_t addend) {
  return lanewise(a, [addend](NativeLanes x) { return x + addend; });
}
Lanes operator*(std::uint32_t factor, const Lanes& a) {
  return lanewise(a, [factor](NativeLanes x) { return factor * x; });
}
Lanes operator-(const Lanes& a) {
  return lanewise(a, [](NativeLanes x) { return -x; });
}
Lanes operator>>(const Lanes& a, int shift) {
  return lanewise(a, [shift](NativeLanes x) { return x >> shift; });
}
Lanes operator<<(const Lanes& a, int shift) {
  return lanewise(a, [shift](NativeLanes x) { return x << shift; });
}
Lanes& operator^=(Lanes& a, const Lanes& b) { return a = a ^ b; }

constexpr int least(int a, int b) { return a < b ? a : b; }
constexpr int most(int a, int b) { return a < b ? b : a; }
constexpr std::size_t least(std::size_t a, std::size_t b) { return a < b ? a : b; }

// The steps below work on a word (std::uint32_t) or on all lanes at once (Lanes).

// The next word of the seeding recurrence, with Knuth's multiplier (TAOCP Vol. 2, 3rd ed.,
// p. 106).
template <class Word> void initialWord(Word& word, int index) {
  word = 1812433253U * (word ^ (word >> 30)) + static_cast<std::uint32_t>(index);
}

// One step of the twist: the upper bit of `word`, the lower bits of `next`, mixed into `far`.
template <class Word> void twistStep(Word& word, const Word& next, const Word& far) {
  const Word y = (word & upperBit) | (next & lowerBits);
  word = far ^ (y >> 1) ^ (-(y & 1U) & matrixA);
}

template <class Word> void temper(Word& y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= y >> 18;
}

// How many initial state words the first `outputs` words of a stream need: output i of the
// first block reads the initial words i, i + 1 and, below n - m, i + m.
int initialWordsFor(int outputs) { return outputs <= n - m ? outputs + m : n; }

template <class Word> void extendInitialWords(Word* words, Mt19937Progress& progress, int count) {
  // The chain runs through a local, so that no step waits for its predecessor's store.
  Word word = words[progress.initialised - 1];
  for (int i = progress.initialised; i < count; ++i) {
    initialWord(word, i);
    words[i] = word;
  }
  progress.initialised = most(progress.initialised, count);
}

template <class Word> void twist(Word* words, int from, int to) {
  // In place and in order, as the generator is defined: from word n - m on, the far word is one
  // already twisted in this block, and the last word's neighbour is the new word 0. Each loop
  // reads words at least m - 1 > any vector's width ahead or behind, so it vectorises.
  for (int i = from; i < least(to, n - m); ++i) {
    twistStep(words[i], words[i + 1], words[i + m]);
  }
  for (int i = most(from, n - m); i < least(to, n - 1); ++i) {
    twistStep(words[i], words[i + 1], words[i + m - n]);
  }
  if (to == n) {
    twistStep(words[n - 1], words[0], words[m - 1]);
  }
}

// Readies the words of the current block before `end` for output.
template <class Word> void prepare(Word* words, Mt19937Progress& progress, int end) {
  if (end <= progress.twisted) {
    return;
  }
  extendInitialWords(words, progress, initialWordsFor(end));
  twist(words, progress.twisted, end);
  progress.twisted = end;
}

template <class Word>
void fillWords(Word* words, Mt19937Progress& progress, Word* out, std::size_t count) {
  while (count > 0) {
    if (progress.position == n) {
      // The next block twists the words of this one in place.
      progress.twisted = 0;
      progress.position = 0;
    }
    const int first = progress.position;
    const int end = first + static_cast<int>(least(count, static_cast<std::size_t>(n - first)));
    prepare(words, progress, end);
    for (int i = first; i < end; ++i) {
      Word y = words[i];
      temper(y);
      *out++ = y;
    }
    progress.position = end;
    count -= static_cast<std::size_t>(end - first);
  }
}

void fillStream(Mt19937State& state, std::uint32_t* out, std::size_t count) {
  fillWords(state.words, state.progress, out, count);
}

void streamTrials(Mt19937State& state, int numPart, PlacedTrial* out, std::size_t count) {
  constexpr std::size_t chunk = 256; // trials per round of words, which stay in the L1 cache
  const TrialScales scales = trialScales(numPart);
  std::uint32_t words[3 * chunk];
  while (count > 0) {
    const std::size_t trials = least(count, chunk);
    requestForWriting(out, trials);
    fillWords(state.words, state.progress, words, 3 * trials);
    if (numPart <= exactProductParticles) {
      trialsFromWords<true>(words, out, trials, scales);
    } else {
      trialsFromWords<false>(words, out, trials, scales);
    }
    out += trials;
    count -= trials;
  }
}

// The state of laneCount streams in lockstep.
struct LaneState {
  Lanes words[n]; // not initialised: seeding sets word 0, the rest is written before it is read
  Mt19937Progress progress;
};

void seedLanes(LaneState& state, const std::uint32_t* firstWords) {
  for (int lane = 0; lane < laneCount; ++lane) {
    state.words[0].set(lane, firstWords[lane]);
  }
  state.progress = {1, 0, 0};
}

// Words of all lanes per round: enough to make the most of each vector, few enough for L1.
constexpr std::size_t laneChunk = 48;

void fillLanes(const std::uint32_t* firstWords, std::uint32_t* out, std::size_t count) {
  LaneState state;
  seedLanes(state, firstWords);
  Lanes words[laneChunk];
  while (count > 0) {
    const std::size_t round = least(count, laneChunk);
    fillWords(state.words, state.progress, words, round);
    std::memcpy(out, words, round * sizeof(Lanes)); // the lanes' words lie in order in memory
    out += round * laneCount;
    count -= round;
  }
}

void laneTrials(const std::uint32_t* firstWords, int numPart, PlacedTrial* out, std::size_t count) {
  assert(numPart <= exactProductParticles); // short streams: a few hundred particles at most
  const TrialScales scales = trialScales(numPart);
  LaneState state;
  seedLanes(state, firstWords);
  Lanes words[laneChunk];
  while (count > 0) {
    const std::size_t trials = least(count, laneChunk / 3);
    fillWords(state.words, state.progress, words, 3 * trials);
    for (std::size_t i = 0; i < trials; ++i) {
      // As plain words, so that the loop over the lanes vectorises.
      std::uint32_t w[3][laneCount];
      std::memcpy(w, &words[3 * i], sizeof w);
      for (int lane = 0; lane < laneCount; ++lane) {
        out[i * laneCount + static_cast<std::size_t>(lane)] =
            trialFromWords<true>(w[0][lane], w[1][lane], w[2][lane], scales);
      }
    }
    out += trials * laneCount;
    count -= trials;
  }
}

void seedStates(const std::uint32_t* firstWords, Mt19937State* states) {
  LaneState state;
  seedLanes(state, firstWords);
  extendInitialWords(state.words, state.progress, n);
  for (int lane = 0; lane < laneCount; ++lane) {
    for (int i = 0; i < n; ++i) {
      states[lane].words[i] = state.words[i][lane];
    }
    states[lane].progress = {n, 0, 0};
  }
}

// This unit's kernels, named as vectorPathName names its path.
constexpr Mt19937Kernels unitKernels(const char* name) {
  return {name, laneCount, fillStream, streamTrials, fillLanes, laneTrials, seedStates};
}

} // namespace

} // namespace morvath
