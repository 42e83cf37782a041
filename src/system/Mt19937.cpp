#include "Mt19937.h"

#include <algorithm>

namespace {

constexpr int n = 624;
constexpr int m = 397; // the twist combines word i with word i + m
constexpr std::uint32_t matrixA = 0x9908b0dfU;
constexpr std::uint32_t upperBit = 0x80000000U;
constexpr std::uint32_t lowerBits = 0x7fffffffU;

// The steps below work on a word or on all lanes at once.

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

} // namespace

std::uint32_t mt19937FirstWord(unsigned long seed) {
  // The test for 0 comes before the truncation: 2^32 seeds with the word 0, not with 4357.
  return static_cast<std::uint32_t>(seed == 0 ? 4357UL : seed);
}

int mt19937InitialWordsFor(std::int64_t outputs) {
  // Output i of the first block reads the initial words i, i + 1 and, below n - m, i + m.
  return outputs <= n - m ? static_cast<int>(std::max<std::int64_t>(outputs, 0)) + m : n;
}

template <class Word> void BasicMt19937<Word>::seed(const Word& first) {
  words[0] = first;
  initialised = 1;
  twisted = 0;
  position = 0;
}

template <class Word> void BasicMt19937<Word>::fill(Word* out, std::size_t count) {
  while (count > 0) {
    if (position == n) {
      // The next block twists the words of this one in place.
      twisted = 0;
      position = 0;
    }
    const int first = position;
    const int end = first + static_cast<int>(std::min(count, static_cast<std::size_t>(n - first)));
    prepare(end);
    // Locals only in the loop: stores through `out` might otherwise alias the members.
    out = std::transform(words.begin() + first, words.begin() + end, out, [](const Word& word) {
      Word y = word;
      temper(y);
      return y;
    });
    position = end;
    count -= static_cast<std::size_t>(end - first);
  }
}

template <class Word> void BasicMt19937<Word>::extendInitialWords(int count) {
  // The chain runs through a local, so that no step waits for its predecessor's store.
  Word word = words[initialised - 1];
  for (int i = initialised; i < count; ++i) {
    initialWord(word, i);
    words[i] = word;
  }
  initialised = std::max(initialised, count);
}

template <class Word> void BasicMt19937<Word>::prepare(int end) {
  if (end <= twisted) {
    return;
  }
  extendInitialWords(mt19937InitialWordsFor(end));
  twist(twisted, end);
  twisted = end;
}

template <class Word> void BasicMt19937<Word>::twist(int from, int to) {
  // In place and in order, as the generator is defined: from word n - m on, the far word is one
  // already twisted in this block, and the last word's neighbour is the new word 0.
  for (int i = from; i < std::min(to, n - m); ++i) {
    twistStep(words[i], words[i + 1], words[i + m]);
  }
  for (int i = std::max(from, n - m); i < std::min(to, n - 1); ++i) {
    twistStep(words[i], words[i + 1], words[i + m - n]);
  }
  if (to == n) {
    twistStep(words[n - 1], words[0], words[m - 1]);
  }
}

template class BasicMt19937<std::uint32_t>;
template class BasicMt19937<Mt19937Lanes>;
