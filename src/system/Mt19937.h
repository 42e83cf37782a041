#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 32-bit Mersenne Twister MT19937 (M. Matsumoto and T. Nishimura, ACM Trans. Model. Comput.
// Simul. 8, 3 (1998)), seeded as GSL's gsl_rng_mt19937 is, so that it gives GSL's stream word
// for word. Seeding only sets the first state word: the others are worked out when an output
// needs them, so a short stream costs a fraction of a full seeding and twist.
//
// Word is std::uint32_t for one generator, or Mt19937Lanes for eight generators run in lockstep
// on the lanes of vectors: their seeding recurrences, chains of dependent steps that would leave
// the processor waiting, then run side by side.
template <class Word> class BasicMt19937 {
public:
  static constexpr int stateWords = 624;

  // Seeds with the first state word (see mt19937FirstWord), or one per lane.
  void seed(const Word& first);
  // The next `count` output words.
  void fill(Word* out, std::size_t count);

private:
  void extendInitialWords(int count);
  // Readies the words of the current block before `end` for output.
  void prepare(int end);
  void twist(int from, int to);

  std::array<Word, stateWords> words{};
  int initialised = 0; // initial state words worked out so far
  int twisted = 0;     // words of the current block twisted into output state
  int position = 0;    // next word of the current block to give out
};

// Eight 32-bit words, one per generator, held as two vectors of four (GCC and Clang's vector
// extension; SSE2 registers on x86-64). A single vector of eight would live in memory on
// processors without AVX.
struct Mt19937Lanes {
  typedef std::uint32_t Half __attribute__((vector_size(16)));
  static constexpr int count = 8;

  Half low{};  // lanes 0 to 3
  Half high{}; // lanes 4 to 7

  std::uint32_t operator[](int lane) const { return lane < 4 ? low[lane] : high[lane - 4]; }
  void set(int lane, std::uint32_t word) {
    if (lane < 4) {
      low[lane] = word;
    } else {
      high[lane - 4] = word;
    }
  }
};

// Lane by lane, as the generator's steps need them.
inline Mt19937Lanes operator^(const Mt19937Lanes& a, const Mt19937Lanes& b) {
  return {a.low ^ b.low, a.high ^ b.high};
}
inline Mt19937Lanes operator|(const Mt19937Lanes& a, const Mt19937Lanes& b) {
  return {a.low | b.low, a.high | b.high};
}
inline Mt19937Lanes operator&(const Mt19937Lanes& a, std::uint32_t mask) {
  return {a.low & mask, a.high & mask};
}
inline Mt19937Lanes operator+(const Mt19937Lanes& a, std::uint32_t addend) {
  return {a.low + addend, a.high + addend};
}
inline Mt19937Lanes operator*(std::uint32_t factor, const Mt19937Lanes& a) {
  return {factor * a.low, factor * a.high};
}
inline Mt19937Lanes operator-(const Mt19937Lanes& a) { return {-a.low, -a.high}; }
inline Mt19937Lanes operator>>(const Mt19937Lanes& a, int shift) {
  return {a.low >> shift, a.high >> shift};
}
inline Mt19937Lanes operator<<(const Mt19937Lanes& a, int shift) {
  return {a.low << shift, a.high << shift};
}
inline Mt19937Lanes& operator^=(Mt19937Lanes& a, const Mt19937Lanes& b) { return a = a ^ b; }

using Mt19937 = BasicMt19937<std::uint32_t>;
using Mt19937x8 = BasicMt19937<Mt19937Lanes>;

// GSL's seeding rule: the low 32 bits of the seed, except that the seed 0 stands for 4357.
std::uint32_t mt19937FirstWord(unsigned long seed);
// How many initial state words the first `outputs` words of a stream need.
int mt19937InitialWordsFor(std::int64_t outputs);
// GSL's uniform double in [0, 1): the word divided by 2^32, which is exact.
inline double mt19937Uniform(std::uint32_t word) { return word * (1.0 / 4294967296.0); }

extern template class BasicMt19937<std::uint32_t>;
extern template class BasicMt19937<Mt19937Lanes>;
