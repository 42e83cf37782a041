// The sweep's generators against GSL used directly: the project's own MT19937 must give GSL's
// gsl_rng_mt19937 stream exactly, with the portable kernels and with the AVX2 and AVX-512 ones
// (where the processor has them), and every other type must give what a fresh GSL generator gives,
// although one generator is re-seeded for every sweep.
#include "AcceptedGenerators.h"
#include "GslTypes.h"
#include "KernelPaths.h"
#include "Mt19937.h"
#include "TrialDraws.h"
#include "VectorPath.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace morvath;

// Seeds where GSL's seeding rule has its corners: 0 stands for 4357, only the low 32 bits count
// (2^32 seeds with 0, not 4357), and negative seeds arrive as large unsigned values.
const std::vector<unsigned long> cornerSeeds = {0,
                                                1,
                                                4357,
                                                4294967295UL,
                                                4294967296UL,
                                                4294967296UL + 4357,
                                                9223372036854775807UL,
                                                static_cast<unsigned long>(-1L),
                                                static_cast<unsigned long>(-4357L),
                                                static_cast<unsigned long>(LONG_MIN)};

// Stream lengths around the edges of the first and second block of 624 words and of the part of
// the first block that needs only some of the initial words (227).
const std::vector<std::size_t> streamLengths = {1,   2,   3,   90,  226, 227,  228,  396,  397,
                                                398, 623, 624, 625, 900, 1247, 1248, 1249, 3000};

// The first `count` uniforms of GSL's mt19937 for the seed.
std::vector<double> gslUniforms(unsigned long seed, std::size_t count) {
  const GslGenerator generator = rawGenerator(gsl_rng_mt19937, seed);
  std::vector<double> uniforms(count);
  for (double& u : uniforms) {
    u = gsl_rng_uniform(generator.get());
  }
  return uniforms;
}

// Words turned into GSL's uniforms, each divided by 2^32 (exact); equal uniforms mean equal
// words, as the map is one to one.
std::vector<double> asUniforms(const std::vector<std::uint32_t>& words) {
  std::vector<double> uniforms;
  for (const std::uint32_t word : words) {
    uniforms.push_back(word * (1.0 / 4294967296.0));
  }
  return uniforms;
}

std::vector<std::uint32_t> drawnInPieces(Mt19937& generator,
                                         const std::vector<std::size_t>& pieces) {
  std::vector<std::uint32_t> words;
  for (const std::size_t piece : pieces) {
    std::vector<std::uint32_t> part(piece);
    generator.fill(part.data(), piece);
    words.insert(words.end(), part.begin(), part.end());
  }
  return words;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(EveryPath, KernelPath, everyPath, pathName);

TEST(VectorPath, TakesTheWidestAvailableUnlessTheEnvironmentNarrowsIt) {
  const bool avx2 = pathAvailable(VectorPath::avx2);
  const bool avx512 = avx2 && pathAvailable(VectorPath::avx512);
  const VectorPath widest = avx512 ? VectorPath::avx512
                            : avx2 ? VectorPath::avx2
                                   : VectorPath::portable;
  struct Case {
    const char* noAvx2;
    const char* noAvx512;
    VectorPath expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, widest},
      {"1", nullptr, VectorPath::portable},
      {"", "1", VectorPath::portable}, // set, even if empty
      {nullptr, "1", avx2 ? VectorPath::avx2 : VectorPath::portable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "MORVATH_NO_AVX2 " << (c.noAvx2 ? c.noAvx2 : "unset") << ", MORVATH_NO_AVX512 "
                 << (c.noAvx512 ? c.noAvx512 : "unset"));
    const ScopedEnv noAvx2("MORVATH_NO_AVX2", c.noAvx2);
    const ScopedEnv noAvx512("MORVATH_NO_AVX512", c.noAvx512);
    EXPECT_EQ(vectorPathInUse(), c.expected);
  }
  EXPECT_TRUE(pathAvailable(VectorPath::portable));
  EXPECT_STREQ(mt19937Kernels(VectorPath::portable).name, "sse2");
  EXPECT_STREQ(mt19937Kernels(VectorPath::avx2).name, "avx2");
  EXPECT_STREQ(mt19937Kernels(VectorPath::avx512).name, "avx512");
}

TEST_P(KernelPath, GivesGslsStreamForEverySeedAndLength) {
  for (const unsigned long seed : cornerSeeds) {
    for (const std::size_t length : streamLengths) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << length << " words");
      Mt19937 generator(GetParam());
      generator.seed(mt19937FirstWord(seed));
      ASSERT_EQ(asUniforms(drawnInPieces(generator, {length})), gslUniforms(seed, length));
    }
  }
}

TEST_P(KernelPath, PiecesOfAnyLengthContinueTheStream) {
  const std::vector<std::vector<std::size_t>> splits = {
      {1, 1, 1, 500}, {226, 1, 1, 400}, {227, 397, 624, 1}, {623, 2, 1246}, {90, 90, 90, 2000}};
  for (const std::vector<std::size_t>& pieces : splits) {
    std::size_t total = 0;
    for (const std::size_t piece : pieces) {
      total += piece;
    }
    SCOPED_TRACE(testing::Message() << pieces.size() << " pieces, the first " << pieces[0]);
    Mt19937 generator(GetParam());
    generator.seed(mt19937FirstWord(2024));
    EXPECT_EQ(asUniforms(drawnInPieces(generator, pieces)), gslUniforms(2024, total));
  }
}

TEST_P(KernelPath, ReseedingStartsTheNewSeedsStream) {
  Mt19937 generator(GetParam());
  generator.seed(mt19937FirstWord(7));
  drawnInPieces(generator, {1000});
  generator.seed(mt19937FirstWord(8));
  EXPECT_EQ(asUniforms(drawnInPieces(generator, {700})), gslUniforms(8, 700));
}

TEST_P(KernelPath, LanesGiveTheStreamsOfConsecutiveSeeds) {
  const Mt19937Kernels& kernels = mt19937Kernels(GetParam());
  const std::size_t lanes = static_cast<std::size_t>(kernels.lanes);
  // The first batch runs through the largest unsigned long to 0, which stands for 4357; the
  // second through 2^32, which seeds with the word 0.
  for (const unsigned long first : {static_cast<unsigned long>(-3L), 4294967292UL, 5UL}) {
    std::vector<std::uint32_t> firstWords;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      firstWords.push_back(mt19937FirstWord(first + lane));
    }
    for (const std::size_t length : {1UL, 90UL, 227UL, 228UL, 700UL, 1300UL}) {
      std::vector<std::uint32_t> words(length * lanes);
      kernels.fillLanes(firstWords.data(), words.data(), length);
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        const unsigned long seed = first + lane;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << length << " words");
        std::vector<std::uint32_t> laneWords;
        for (std::size_t i = 0; i < length; ++i) {
          laneWords.push_back(words[i * lanes + lane]);
        }
        ASSERT_EQ(asUniforms(laneWords), gslUniforms(seed, length));
      }
    }
  }
}

TEST_P(KernelPath, SeededLanesStartTheStreamsOfConsecutiveSeeds) {
  const Mt19937Kernels& kernels = mt19937Kernels(GetParam());
  const std::size_t lanes = static_cast<std::size_t>(kernels.lanes);
  // Through 2^32, which seeds with the word 0.
  const unsigned long first = 4294967296UL - lanes / 2;
  std::vector<std::uint32_t> firstWords;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    firstWords.push_back(mt19937FirstWord(first + lane));
  }
  std::vector<Mt19937State> states(lanes);
  kernels.seedStates(firstWords.data(), states.data());
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    SCOPED_TRACE(testing::Message() << "seed " << first + lane);
    std::vector<std::uint32_t> words(1300);
    kernels.fill(states[lane], words.data(), words.size());
    ASSERT_EQ(asUniforms(words), gslUniforms(first + lane, words.size()));
  }
}

// The first numbers of a GSL type seeded with `seed`.
std::vector<unsigned long> firstNumbers(const gsl_rng_type* type, unsigned long seed) {
  const GslGenerator generator = rawGenerator(type, seed);
  std::vector<unsigned long> numbers(8);
  for (unsigned long& number : numbers)
    number = gsl_rng_get(generator.get());
  return numbers;
}

const gsl_rng_type* gslType(const std::string& name) {
  for (const gsl_rng_type** type = gsl_rng_types_setup(); *type != nullptr; ++type)
    if (name == (*type)->name)
      return *type;
  return nullptr;
}

// The record names a seed modulo its generator's period, and drawn seeds stay below it: each
// accepted type's period is what GSL does, a seed s and s + period alike, s + period / 2 not
// (and, without a period, s + 2^32 and s + 2^40 unlike s).
TEST(GslGenerators, SeedPeriodIsWhereSeedsRepeat) {
  for (const std::string& name : morvath::acceptedGeneratorTypes()) {
    SCOPED_TRACE(name);
    const gsl_rng_type* const type = gslType(name);
    ASSERT_NE(type, nullptr);
    const std::optional<std::uint64_t> period = morvath::seedPeriod(name);
    for (const unsigned long seed : {1UL, 77UL, 123456789UL}) {
      if (period) {
        EXPECT_EQ(firstNumbers(type, seed), firstNumbers(type, seed + *period)) << seed;
        EXPECT_NE(firstNumbers(type, seed), firstNumbers(type, seed + *period / 2)) << seed;
      } else {
        EXPECT_NE(firstNumbers(type, seed), firstNumbers(type, seed + (1UL << 32))) << seed;
        EXPECT_NE(firstNumbers(type, seed), firstNumbers(type, seed + (1UL << 40))) << seed;
      }
    }
  }
  EXPECT_EQ(morvath::seedPeriod(morvath::philoxName), std::nullopt);
}

TEST(GslGenerators, ReseedingAUsedGeneratorEqualsAFreshOne) {
  // Every type GSL offers, so that GSL_RNG_TYPE may name any of them.
  for (const gsl_rng_type** type = gsl_rng_types_setup(); *type != nullptr; ++type) {
    SCOPED_TRACE((*type)->name);
    const GslGenerator used = rawGenerator(*type, 11);
    for (int i = 0; i < 1000; ++i) {
      gsl_rng_get(used.get());
    }
    gsl_rng_set(used.get(), 12);
    const GslGenerator fresh = rawGenerator(*type, 12);
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(gsl_rng_get(used.get()), gsl_rng_get(fresh.get())) << "draw " << i;
    }
  }
}

TEST_P(KernelPath, TrialDrawsGiveGslsTrialsForEachSeed) {
  // Up to 227 particles, mt19937's consecutive seeds come from one batch of lanes and the other
  // seeds from new batches; from 228 on, one seed at a time. 200 particles take 1800 uniforms
  // per sweep, more than two blocks of mt19937's state. The 40 seeds from 41 on run beyond the
  // first batch. (A gas of 2^21 + 3 particles is checked in test_large_gas.cpp.)
  std::vector<unsigned long> seeds;
  for (unsigned long seed = 41; seed < 81; ++seed) {
    seeds.push_back(seed);
  }
  seeds.insert(seeds.end(), {7, 8, 4294967295UL, 4294967296UL, 0, 0});
  for (const gsl_rng_type* type : {gsl_rng_mt19937, gsl_rng_taus2, gsl_rng_ranlxd1}) {
    for (const int numPart : {1, 10, 200, 227, 228, 1000}) {
      expectGslsTrials(type, numPart, GetParam(), seeds);
    }
  }
}
