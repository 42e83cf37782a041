// Philox4x32-10: Random123's philox4x32 against the distribution's published known answers, the
// project's kernels on every instruction set against that reference, and gases swept with
// Philox against the same sweeps worked out plainly and applied by hand.
#include "GslTypes.h"
#include "KernelPaths.h"
#include "Philox.h"
#include "TrialDraws.h"
#include "VectorPath.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace morvath;

constexpr std::uint64_t twoTo32 = std::uint64_t{1} << 32;
constexpr std::uint64_t largest = ~std::uint64_t{0};

struct KnownAnswer {
  const char* name;
  PhiloxWords counter;
  std::uint64_t key; // key word 0 in the low half
  PhiloxWords expected;
};

// The "philox4x32 10" lines of kat_vectors in the Random123 distribution (examples/), which
// Debian's package does not ship.
const std::vector<KnownAnswer> knownAnswers = {
    {"Zeros", {0, 0, 0, 0}, 0, {0x6627e8d5U, 0xe169c58dU, 0xbc57ac4cU, 0x9b00dbd8U}},
    {"Ones",
     {0xffffffffU, 0xffffffffU, 0xffffffffU, 0xffffffffU},
     0xffffffffffffffffULL,
     {0x408f276dU, 0x41c83b0eU, 0xa20bc7c6U, 0x6d5451fdU}},
    {"DigitsOfPi",
     {0x243f6a88U, 0x85a308d3U, 0x13198a2eU, 0x03707344U},
     0x299f31d0a4093822ULL,
     {0xd16cfe09U, 0x94fdccebU, 0x5001e420U, 0x24126ea1U}},
};

std::uint64_t joined(std::uint32_t low, std::uint32_t high) {
  return std::uint64_t{low} | std::uint64_t{high} << 32;
}

TEST(PhiloxReference, GivesThePublishedAnswers) {
  for (const KnownAnswer& answer : knownAnswers) {
    SCOPED_TRACE(answer.name);
    EXPECT_EQ(philoxBlock(answer.counter, answer.key), answer.expected);
  }
}

TEST(PhiloxReference, LaysOutBlockAndSweepAsTheCounterWords) {
  EXPECT_EQ(philoxCounter(0x0123456789abcdefULL, 0xfedcba9876543210ULL),
            (PhiloxWords{0x89abcdefU, 0x01234567U, 0x76543210U, 0xfedcba98U}));
}

class PhiloxKernelPath : public KernelPath {};

TEST_P(PhiloxKernelPath, GivesThePublishedAnswers) {
  const PhiloxKernels& kernels = philoxKernels(GetParam());
  for (const KnownAnswer& answer : knownAnswers) {
    SCOPED_TRACE(answer.name);
    PhiloxWords words{};
    kernels.words(answer.key, joined(answer.counter[2], answer.counter[3]),
                  joined(answer.counter[0], answer.counter[1]), 1, words.data());
    EXPECT_EQ(words, answer.expected);
  }
}

struct BlockRange {
  const char* name;
  std::uint64_t key, sweep, firstBlock;
  std::size_t blocks;
};

// Around the 32 blocks the kernels work out side by side, and where the block's low word
// carries into its high word.
const std::vector<BlockRange> blockRanges = {
    {"OneBlock", 5, 1, 0, 1},
    {"FewerThanTheLanes", 5, 1, 0, 31},
    {"AsManyAsTheLanes", 6, 2, 0, 32},
    {"OneMoreThanTheLanes", twoTo32 + 5, 3, 0, 33},
    {"FromAnOddBlock", 5, 1000, 7, 100},
    {"CarryIntoTheHighWord", 5, 1, twoTo32 - 3, 40},
    {"LargestKeyAndSweep", largest, largest, largest - 40, 41},
};

TEST_P(PhiloxKernelPath, WordsEqualTheReference) {
  const PhiloxKernels& kernels = philoxKernels(GetParam());
  for (const BlockRange& range : blockRanges) {
    SCOPED_TRACE(range.name);
    std::vector<std::uint32_t> words(4 * range.blocks + 1, 0xdeadbeefU);
    kernels.words(range.key, range.sweep, range.firstBlock, range.blocks, words.data());
    for (std::size_t b = 0; b < range.blocks; ++b) {
      const PhiloxWords expected =
          philoxBlock(philoxCounter(range.firstBlock + b, range.sweep), range.key);
      ASSERT_EQ((PhiloxWords{words[4 * b], words[4 * b + 1], words[4 * b + 2], words[4 * b + 3]}),
                expected)
          << "block " << range.firstBlock + b;
    }
    EXPECT_EQ(words.back(), 0xdeadbeefU) << "written beyond the last block";
  }
}

struct SweepTrials {
  const char* name;
  std::uint64_t key;
  int particles;
  std::vector<std::uint64_t> sweeps;
};

const std::vector<SweepTrials> sweepTrials = {
    {"OneParticle", 1, 1, {1, 2, 3}},
    {"TenParticles", 5, 10, {1, 2, twoTo32 + 1}},
    {"TenParticlesOtherKey", 6, 10, {1, 2}},
    {"KeyBeyond32Bits", twoTo32 + 5, 10, {1}},
    {"ManyParticles", largest, 1001, {1, largest}},
};

TEST_P(PhiloxKernelPath, TrialsEqualTheReferenceMapping) {
  for (const SweepTrials& c : sweepTrials) {
    const std::unique_ptr<TrialDraws> draws =
        makeTrialDraws(philoxGenerator(c.key), c.particles, GetParam());
    for (const std::uint64_t sweep : c.sweeps) {
      SCOPED_TRACE(testing::Message() << c.name << ", sweep " << sweep);
      std::vector<PlacedTrial> expected;
      for (const TrialChoice& choice : philoxReferenceChoices(c.key, sweep, c.particles)) {
        expected.push_back(placeTrial(choice, c.particles));
      }
      ASSERT_EQ(drawnTrials(*draws, sweep, expected.size()), expected);
    }
  }
}

// Beyond 2^21 particles the product of word and particle count no longer fits a double exactly,
// and the kernels take the uniform's product, as the reference does. Windows of the sweep only:
// a whole sweep is nine million trials.
TEST_P(PhiloxKernelPath, TrialsOfAHugeGasEqualTheReferenceMapping) {
  const PhiloxKernels& kernels = philoxKernels(GetParam());
  const int particles = 3000001;
  const std::uint64_t key = 77, sweep = 3;
  for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{8999990}}) {
    SCOPED_TRACE(testing::Message() << "from trial " << first);
    std::vector<PlacedTrial> trials(13);
    kernels.trials(key, sweep, particles, first, trials.data(), trials.size());
    for (std::size_t i = 0; i < trials.size(); ++i) {
      ASSERT_EQ(trials[i],
                placeTrial(philoxReferenceChoice(key, sweep, particles, first + i), particles))
          << "trial " << first + i;
    }
  }
}

struct SweepBatch {
  const char* name;
  std::uint64_t key;
  int particles;
  std::uint64_t firstSweep;
  std::size_t sweeps;
};

// Sweeps of a few blocks, several to a vector, an odd trial count (a sweep's last block gives
// one trial), batches that end inside a round of vectors, and sweep numbers whose low word
// wraps within a vector.
const std::vector<SweepBatch> sweepBatches = {
    {"OneSweep", 5, 10, 1, 1},
    {"OneParticle", 5, 1, 1, 100},
    {"SevenParticlesOddTrials", 6, 7, 3, 70},
    {"TenParticles", 5, 10, 2, 68},
    {"TwentyOneParticles", twoTo32 + 5, 21, 1000, 33},
    {"SweepNumbersCarryIntoTheHighWord", 5, 3, twoTo32 - 20, 40},
    {"LargestKeyAndSweep", largest, 10, largest - 40, 41},
};

TEST_P(PhiloxKernelPath, BatchedSweepsEqualTheReferenceMapping) {
  const PhiloxKernels& kernels = philoxKernels(GetParam());
  for (const SweepBatch& batch : sweepBatches) {
    SCOPED_TRACE(batch.name);
    const auto stride = static_cast<std::size_t>(2 * philoxBlocksPerSweep(batch.particles));
    const PlacedTrial unwritten{-7, -7};
    std::vector<PlacedTrial> trials(batch.sweeps * stride + 1, unwritten);
    kernels.batchTrials(batch.key, batch.firstSweep, batch.sweeps, batch.particles, trials.data());
    for (std::size_t j = 0; j < batch.sweeps; ++j) {
      const std::uint64_t sweep = batch.firstSweep + j;
      const std::vector<TrialChoice> expected =
          philoxReferenceChoices(batch.key, sweep, batch.particles);
      for (std::size_t t = 0; t < expected.size(); ++t) {
        ASSERT_EQ(trials[j * stride + t], placeTrial(expected[t], batch.particles))
            << "sweep " << sweep << ", trial " << t;
      }
    }
    EXPECT_EQ(trials.back(), unwritten) << "written beyond the last sweep";
  }
}

INSTANTIATE_TEST_SUITE_P(Philox, PhiloxKernelPath, everyPath, pathName);

// Sweep numbers in the orders a gas may take them: consecutive ones, which the worker thread
// draws ahead (a small gas: a batch drawn together), then jumps back, a repeat, and sweep
// numbers beyond 32 bits.
std::vector<long> sweepsInEveryOrder() {
  std::vector<long> sweeps;
  for (long sweep = 1; sweep <= 30; ++sweep) {
    sweeps.push_back(sweep);
  }
  for (const long sweep : {7L, 7L, 8L, 3L, 4294967296L, 4294967297L, 2L}) {
    sweeps.push_back(sweep);
  }
  return sweeps;
}

struct PhiloxSweepCase {
  const char* name;
  int particles; // 30000: several of the pieces the worker hands over, beyond the caches
  std::uint64_t key;
  std::uint64_t keyLater; // the gas's key from the sweep after the first on
};

void PrintTo(const PhiloxSweepCase& c, std::ostream* out) { *out << c.name; }

const std::vector<PhiloxSweepCase> sweepCases = {
    {"OneParticle", 1, 5, 5},
    {"TenParticles", 10, 5, 5},
    {"LargestGasOfBatchedSweeps", 21, 5, 5},
    {"SmallestGasDrawnAhead", 22, 5, 5},
    {"ManyParticles", 3000, twoTo32 + 5, twoTo32 + 5},
    {"BeyondTheCaches", 30000, 9, 9},
    {"KeyChangedAfterTheFirstSweep", 10, 5, 6},
};

class PhiloxSweep : public testing::TestWithParam<PhiloxSweepCase> {};

// A gas swept by cycle against the same gas given the sweeps' reference trials by hand; the
// environment's GSL_RNG_TYPE, set to a refused type, must play no part.
TEST_P(PhiloxSweep, AppliesEachSweepsTrialsThenSamples) {
  const PhiloxSweepCase& c = GetParam();
  const ScopedEnv variable("GSL_RNG_TYPE", "ranlux");
  MorvathSys gas = makeSystem(c.particles, 6, 6 * c.particles + 20);
  MorvathSys byHand = gas;
  gas.useGenerator(philoxGenerator(c.key));
  int counter = 3;
  int equilibration = 2;
  const std::vector<long> sweeps =
      c.particles > 1000 ? std::vector<long>{1, 2, 3, 4294967296L} : sweepsInEveryOrder();
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    const std::uint64_t key = i == 0 ? c.key : c.keyLater;
    SCOPED_TRACE(testing::Message() << "sweep " << sweeps[i] << ", key " << key);
    gas.useGenerator(philoxGenerator(key));
    byHand.applySweep(
        philoxReferenceChoices(key, static_cast<std::uint64_t>(sweeps[i]), c.particles), counter,
        equilibration);
    gas.cycle(counter, equilibration, sweeps[i]);
    ASSERT_TRUE(sameState(gas, byHand));
  }
  EXPECT_GT(byHand.GetAcceptedMoves(), 0);
}

INSTANTIATE_TEST_SUITE_P(Philox, PhiloxSweep, testing::ValuesIn(sweepCases),
                         [](const testing::TestParamInfo<PhiloxSweepCase>& param) {
                           return std::string(param.param.name);
                         });

// Particle 0's states over sweeps 1 ... 2000 of a gas of 10 particles at TotEnergy 200, each
// sweep's generator given by `use` and its number or seed by `sweepId`.
template <class Use, class SweepId> std::vector<std::array<int, 3>> states(Use use, SweepId id) {
  MorvathSys gas = makeSystem(10, 0, 200);
  use(gas);
  int counter = 0;
  int equilibration = 0;
  std::vector<std::array<int, 3>> seen;
  for (long sweep = 1; sweep <= 2000; ++sweep) {
    gas.cycle(counter, equilibration, id(sweep));
    seen.push_back(gas.particleNumbers(0));
  }
  return seen;
}

std::vector<std::array<int, 3>> philoxStates(std::uint64_t seed) {
  return states([seed](MorvathSys& gas) { gas.useGenerator(philoxGenerator(seed)); },
                [](long sweep) { return sweep; });
}

// As a run with GSL's mt19937 takes them: sweep k seeded with s + k - 1.
std::vector<std::array<int, 3>> mt19937States(long seed) {
  return states([](MorvathSys& gas) { gas.useGenerator(generatorType(gsl_rng_mt19937)); },
                [seed](long sweep) { return seed + sweep - 1; });
}

// How many of the last 1000 sweeps find particle 0 of both runs in the same state.
int sharedStates(const std::vector<std::array<int, 3>>& a,
                 const std::vector<std::array<int, 3>>& b) {
  int shared = 0;
  for (std::size_t i = 1000; i < 2000; ++i) {
    shared += a[i] == b[i];
  }
  return shared;
}

// With mt19937, seeds 5 and 6 give runs whose sweeps share their seeds, and they soon coincide
// (222 of 1000 states shared), and seeds 5 and 5 + 2^32 give the same run; under Philox the runs
// of seeds 5, 6 and 5 + 2^32 are as unrelated as any two, and the seed's whole 64 bits count.
// Unrelated runs of this gas share 10 to 30 of 1000 states by chance.
TEST(PhiloxRuns, ConsecutiveSeedsAndSeedsApartBy2To32AreUnrelated) {
  const std::vector<std::array<int, 3>> five = philoxStates(5);
  EXPECT_LT(sharedStates(five, philoxStates(6)), 80);
  EXPECT_LT(sharedStates(five, philoxStates(5 + twoTo32)), 80);
  EXPECT_GT(sharedStates(mt19937States(5), mt19937States(6)), 150);
  EXPECT_EQ(sharedStates(mt19937States(5), mt19937States(5 + 4294967296L)), 1000);
}

} // namespace
