// MT19937 as GSL seeds it, its trials drawn by the kernels of three instruction sets.
#pragma once

#include "TrialChoice.h"
#include "VectorPath.h"

#include <cstddef>
#include <cstdint>

namespace morvath {

// The 32-bit Mersenne Twister MT19937 (M. Matsumoto and T. Nishimura, ACM Trans. Model. Comput.
// Simul. 8, 3 (1998)), seeded as GSL's gsl_rng_mt19937 is, so that it gives GSL's stream word
// for word. Seeding only sets the first state word: the others are worked out when an output
// needs them, so a short stream costs a fraction of a full seeding and twist.

// How far a stream has got: initial state words worked out, words of the current block twisted
// into output state, next word of the block to give out.
struct Mt19937Progress {
  int initialised = 0;
  int twisted = 0;
  int position = 0;
};

// One stream's state. Plain data, without standard library templates, as both instruction
// sets' kernels work on it (see Mt19937Engine.h).
struct Mt19937State {
  static constexpr int stateWords = 624;
  std::uint32_t words[stateWords];
  Mt19937Progress progress;
};

// The generator's kernels, compiled once per instruction set (Mt19937Portable.cpp,
// Mt19937Avx2.cpp, Mt19937Avx512.cpp).
struct Mt19937Kernels {
  const char* name; // as vectorPathName gives it
  // Streams that fillLanes and laneTrials draw side by side, one per lane of a vector: their
  // seeding recurrences, chains of dependent steps, then overlap.
  int lanes;
  // The next `count` words of the stream.
  void (*fill)(Mt19937State& state, std::uint32_t* out, std::size_t count);
  // The next `count` trials for numPart particles, from three words each, as placeTrial(
  // chooseTrial(...)) makes them from GSL's uniforms of those words.
  void (*trials)(Mt19937State& state, int numPart, PlacedTrial* out, std::size_t count);
  // The first `count` words of the streams whose first state words are firstWords[0 ... lanes
  // - 1]: word i of stream j goes to out[i · lanes + j].
  void (*fillLanes)(const std::uint32_t* firstWords, std::uint32_t* out, std::size_t count);
  // The first `count` trials of those streams, trial i of stream j to out[i · lanes + j], for
  // at most 2^21 particles (short streams are for a few hundred).
  void (*laneTrials)(const std::uint32_t* firstWords, int numPart, PlacedTrial* out,
                     std::size_t count);
  // Seeds states[0 ... lanes - 1] with those first words and works out all their initial state
  // words, ready for fill and trials.
  void (*seedStates)(const std::uint32_t* firstWords, Mt19937State* states);
};

const Mt19937Kernels& mt19937Kernels(VectorPath path);
const Mt19937Kernels& portableMt19937Kernels();
const Mt19937Kernels& avx2Mt19937Kernels();   // only for processors with AVX2
const Mt19937Kernels& avx512Mt19937Kernels(); // only for processors with AVX-512

// One stream, drawn by the kernels of the given path.
class Mt19937 {
public:
  explicit Mt19937(VectorPath path) : kernels(&mt19937Kernels(path)) {}

  // Seeds with the first state word (see mt19937FirstWord).
  void seed(std::uint32_t firstWord) {
    state.words[0] = firstWord;
    state.progress = {1, 0, 0};
  }
  // Starts over from a state that Mt19937Kernels::seedStates has seeded.
  void seed(const Mt19937State& seeded) { state = seeded; }
  void fill(std::uint32_t* out, std::size_t count) { kernels->fill(state, out, count); }
  void trials(int numPart, PlacedTrial* out, std::size_t count) {
    kernels->trials(state, numPart, out, count);
  }

private:
  const Mt19937Kernels* kernels;
  Mt19937State state{};
};

// GSL's seeding rule: the low 32 bits of the seed, except that the seed 0 stands for 4357.
std::uint32_t mt19937FirstWord(unsigned long seed);

} // namespace morvath
