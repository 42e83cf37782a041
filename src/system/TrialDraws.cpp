#include "TrialDraws.h"

#include "Mt19937.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Sweeps of up to this many uniforms per seed are drawn eight seeds at a time (64 KB of words).
constexpr std::int64_t laneWordsLimit = 2048;

// Trials from GSL's uniforms of consecutive mt19937 words, `wordAt(i)` giving word i.
template <class WordAt>
void chooseTrials(const WordAt& wordAt, int numPart, PlacedTrial* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] =
        placeTrial(chooseTrial(mt19937Uniform(wordAt(3 * i)), mt19937Uniform(wordAt(3 * i + 1)),
                               mt19937Uniform(wordAt(3 * i + 2)), numPart),
                   numPart);
  }
}

// Short streams: eight consecutive seeds are drawn together on the lanes of Mt19937x8, as a
// run's sweeps take consecutive seeds, and their words are kept until the seeds come.
class Mt19937LaneDraws final : public TrialDraws {
public:
  explicit Mt19937LaneDraws(int particles)
      : numPart(particles), laneWords(9 * static_cast<std::size_t>(particles)) {}

  void seed(unsigned long seed) override {
    if (nextLane == Mt19937Lanes::count ||
        seed != batchFirst + static_cast<unsigned long>(nextLane)) {
      drawBatch(seed);
    }
    lane = nextLane++;
    used = 0;
  }

  void draw(PlacedTrial* out, std::size_t count) override {
    assert(used + 3 * count <= laneWords.size()); // a seed gives 3 · numPart trials at most
    chooseTrials([this](std::size_t i) { return laneWords[used + i][lane]; }, numPart, out, count);
    used += 3 * count;
  }

private:
  void drawBatch(unsigned long first) {
    Mt19937Lanes firstWords{};
    for (int j = 0; j < Mt19937Lanes::count; ++j) {
      firstWords.set(j, mt19937FirstWord(first + static_cast<unsigned long>(j)));
    }
    generator.seed(firstWords);
    generator.fill(laneWords.data(), laneWords.size());
    batchFirst = first;
    nextLane = 0;
  }

  const int numPart;
  Mt19937x8 generator;
  std::vector<Mt19937Lanes> laneWords; // word i of every lane, for the seeds of the batch
  unsigned long batchFirst = 0;
  int nextLane = Mt19937Lanes::count; // no batch yet
  int lane = 0;
  std::size_t used = 0; // words of the current lane taken
};

// Long streams: one seed at a time.
class Mt19937Draws final : public TrialDraws {
public:
  explicit Mt19937Draws(int particles) : numPart(particles) {}

  void seed(unsigned long seed) override { generator.seed(mt19937FirstWord(seed)); }

  void draw(PlacedTrial* out, std::size_t count) override {
    while (count > 0) {
      const std::size_t trials = std::min(count, words.size() / 3);
      generator.fill(words.data(), 3 * trials);
      chooseTrials([this](std::size_t i) { return words[i]; }, numPart, out, trials);
      out += trials;
      count -= trials;
    }
  }

private:
  const int numPart;
  Mt19937 generator;
  std::array<std::uint32_t, 3 * 256> words{};
};

struct GeneratorRelease {
  void operator()(gsl_rng* generator) const { gsl_rng_free(generator); }
};

class GslDraws final : public TrialDraws {
public:
  GslDraws(const gsl_rng_type* type, int particles)
      : numPart(particles), generator(gsl_rng_alloc(type)) {
    if (!generator) {
      throw std::bad_alloc();
    }
  }

  // GSL's seeding sets a generator's whole state, so one generator serves every seed.
  void seed(unsigned long seed) override { gsl_rng_set(generator.get(), seed); }

  void draw(PlacedTrial* out, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      // Separate statements: the order of evaluation of function arguments is unspecified,
      // and the draws must come as u1, u2, u3.
      const double u1 = gsl_rng_uniform(generator.get());
      const double u2 = gsl_rng_uniform(generator.get());
      const double u3 = gsl_rng_uniform(generator.get());
      out[i] = placeTrial(chooseTrial(u1, u2, u3, numPart), numPart);
    }
  }

private:
  const int numPart;
  const std::unique_ptr<gsl_rng, GeneratorRelease> generator;
};

} // namespace

const gsl_rng_type* generatorTypeFromEnvironment() { return gsl_rng_env_setup(); }

std::unique_ptr<TrialDraws> makeTrialDraws(const gsl_rng_type* type, int numPart) {
  if (type == gsl_rng_mt19937) {
    if (9 * std::int64_t{numPart} <= laneWordsLimit) {
      return std::make_unique<Mt19937LaneDraws>(numPart);
    }
    return std::make_unique<Mt19937Draws>(numPart);
  }
  return std::make_unique<GslDraws>(type, numPart);
}
