// Complete runs of the real binary. Each run's standard output and both result files are
// compared byte for byte with the stored files in expected/<case>/, which are rewritten
// instead when MORVATH_REGENERATE_EXPECTED=1 is set. Independently of the stored files,
// each run is checked against what the files must say of themselves: row count and
// numbering, a histogram that equals the one rebuilt from the sampled et.dat rows, and level
// distributions whose every sampled block holds its sweeps and the whole energy.
#include "MorvathRun.h"
#include "MorvathSys.h"
#include "ResultFileHeaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

using testing_support::demonDistributionHeader;
using testing_support::distributionHeader;
using testing_support::gasDistributionHeader;
using testing_support::trajectoryHeader;

struct StoredRun {
  const char* name;
  int particles, cycles, maxEnergy, equilibration, totEnergy;
  long seed;
  const char* generatorType = nullptr; // GSL_RNG_TYPE, if set
  const char* generator = nullptr;     // @generator, if given

  std::vector<std::string> words() const {
    std::vector<std::string> all = {
        "@particles", std::to_string(particles), "@cycles",        std::to_string(cycles),
        "@MaxEnergy", std::to_string(maxEnergy), "@equilibration", std::to_string(equilibration),
        "@TotEnergy", std::to_string(totEnergy), "@RandomSeed",    std::to_string(seed)};
    if (generator) {
      all.insert(all.end(), {"@generator", generator});
    }
    return all;
  }
};

const std::vector<StoredRun> storedRuns = {
    {"SeedZero", 3, 2, 6, 0, 30, 0},
    {"SeedZeroOneBlock", 3, 1, 5, 0, 30, 0},
    {"TenParticles", 10, 2, 8, 0, 200, 4357},
    // Beyond 227 particles mt19937 draws one seed at a time, not a batch of seeds.
    {"ThreeHundredParticles", 300, 2, 10, 0, 9000, 77},
    {"EquilibrationNegativeSamplesEveryBlock", 2, 2, 7, -1, 40, 12},
    {"EquilibrationOneBelowCyclesSamplesNothing", 2, 2, 7, 1, 40, 12},
    {"EquilibrationAtCyclesSamplesNothing", 2, 2, 7, 2, 40, 12},
    {"MaxEnergyZero", 4, 1, 0, 0, 60, 3},
    {"MaxEnergyOne", 4, 1, 1, 0, 60, 3},
    {"OtherGenerator", 3, 1, 6, -1, 30, 5, "taus2"},
    // Philox keyed by the whole 64-bit seed: sweep k draws from the counters (i, k).
    {"Philox", 10, 2, 8, 0, 200, 5, nullptr, "philox"},
    {"PhiloxSeedBeyond32Bits", 300, 1, 10, 0, 9000, 4294967301L, nullptr, "philox"},
};

void compareWithStored(const std::string& runName, const std::string& fileName,
                       const std::string& actual) {
  const fs::path expected = fs::path(MORVATH_EXPECTED_DIR) / runName / fileName;
  if (std::getenv("MORVATH_REGENERATE_EXPECTED")) {
    fs::create_directories(expected.parent_path());
    writeFile(expected, actual);
    return;
  }
  if (readFile(expected) == actual)
    return;
  const fs::path kept = fs::path(MORVATH_ACTUAL_DIR) / runName / fileName;
  fs::create_directories(kept.parent_path());
  writeFile(kept, actual);
  ADD_FAILURE() << fileName << " differs from " << expected << "; this run's file is kept as "
                << kept;
}

// The histogram rows that the sampled et.dat rows imply: a sweep of block (k-1)/1000 is
// sampled when its block is above the equilibration, and recorded when every quantum
// number is below the histogram edge; rows per state, nx then ny then nz ascending.
std::string distributionFromTrajectory(const std::vector<TrajectoryRow>& rows,
                                       const StoredRun& stored) {
  std::map<std::tuple<int, int, int>, int> counts;
  for (const TrajectoryRow& row : rows) {
    const long block = (row.sweep - 1) / 1000;
    if (block > stored.equilibration && std::max({row.nx, row.ny, row.nz}) < stored.maxEnergy)
      ++counts[{row.nx, row.ny, row.nz}];
  }
  std::ostringstream text;
  text << distributionHeader;
  for (const auto& [state, count] : counts) {
    const auto [nx, ny, nz] = state;
    text << std::setw(10) << nx * nx + ny * ny + nz * nz << std::setw(10) << count << "\n";
  }
  return text.str();
}

// Per block of a level distribution (block, energy, count rows): the counts and the energy.
struct BlockSums {
  std::int64_t count = 0;
  std::int64_t energy = 0;
  bool operator==(const BlockSums& other) const {
    return count == other.count && energy == other.energy;
  }
};

std::map<int, BlockSums> blockSums(const std::string& file, const std::string& header) {
  EXPECT_EQ(file.substr(0, header.size()), header);
  std::istringstream rows(file.substr(std::min(header.size(), file.size())));
  std::map<int, BlockSums> sums;
  int block = 0;
  std::int64_t energy = 0;
  std::int64_t count = 0;
  while (rows >> block >> energy >> count) {
    EXPECT_GE(count, 1);
    sums[block].count += count;
    sums[block].energy += energy * count;
  }
  EXPECT_TRUE(rows.eof()) << "a row that is not three integers";
  return sums;
}

// Every sampled block of 1000 sweeps: the demon sampled 1000 times, the particles N times at
// each of the block's 125 gas samples (every 8th sweep), and in each gas sample the particles
// hold less than TotEnergy, since the demon keeps 1 or more. (That the counts are the recount's
// of the sampled states the system tests show.)
void expectWholeLevelBlocks(const MorvathRun& run, const StoredRun& stored) {
  const std::map<int, BlockSums> demon =
      blockSums(run.file("demon_distribution.dat"), demonDistributionHeader);
  const std::map<int, BlockSums> gas =
      blockSums(run.file("gas_distribution.dat"), gasDistributionHeader);
  std::map<int, std::int64_t> expectedCounts;
  for (int block = std::max(stored.equilibration + 1, 0); block < stored.cycles; ++block) {
    expectedCounts[block] = 1000;
  }
  std::map<int, std::int64_t> demonCounts;
  for (const auto& [block, sums] : demon) {
    demonCounts[block] = sums.count;
  }
  EXPECT_EQ(demonCounts, expectedCounts);
  ASSERT_EQ(gas.size(), demon.size());
  const std::int64_t gasSamples = 1000 / MorvathSys::gasSampleStride;
  for (const auto& [block, sums] : gas) {
    SCOPED_TRACE("block " + std::to_string(block));
    EXPECT_EQ(sums.count, gasSamples * stored.particles);
    EXPECT_LT(sums.energy, gasSamples * stored.totEnergy);
    EXPECT_GE(sums.energy, gasSamples * 3 * std::int64_t{stored.particles});
  }
}

// GoogleTest names a failing case by this instead of the struct's raw bytes.
void PrintTo(const StoredRun& run, std::ostream* out) { *out << run.name; }

class StoredRunTest : public testing::TestWithParam<StoredRun> {};

TEST_P(StoredRunTest, MatchesStoredOutputAndItself) {
  const StoredRun& stored = GetParam();
  MorvathRun run;
  MorvathOptions options;
  if (stored.generatorType)
    options.environment = {{"GSL_RNG_TYPE", stored.generatorType}};
  runMorvath(run, stored.words(), options);
  ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;

  compareWithStored(stored.name, "stdout", run.process.out);
  compareWithStored(stored.name, "et.dat", run.file("et.dat"));
  compareWithStored(stored.name, "energy_distribution.dat", run.file("energy_distribution.dat"));
  compareWithStored(stored.name, "demon_distribution.dat", run.file("demon_distribution.dat"));
  compareWithStored(stored.name, "gas_distribution.dat", run.file("gas_distribution.dat"));

  const std::string trajectory = run.file("et.dat");
  EXPECT_EQ(trajectory.substr(0, trajectoryHeader.size()), trajectoryHeader);
  const std::vector<TrajectoryRow> rows = trajectoryRows(trajectory);
  ASSERT_EQ(rows.size(), static_cast<size_t>(stored.cycles) * 1000);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].sweep, static_cast<long>(i) + 1);
    ASSERT_EQ(rows[i].energy,
              rows[i].nx * rows[i].nx + rows[i].ny * rows[i].ny + rows[i].nz * rows[i].nz);
  }
  EXPECT_EQ(trajectory.size(), trajectoryHeader.size() + rows.size() * 76);
  EXPECT_EQ(run.file("energy_distribution.dat"), distributionFromTrajectory(rows, stored));
  expectWholeLevelBlocks(run, stored);
}

INSTANTIATE_TEST_SUITE_P(Driver, StoredRunTest, testing::ValuesIn(storedRuns),
                         [](const testing::TestParamInfo<StoredRun>& param) {
                           return std::string(param.param.name);
                         });

// The k-th sweep of a run gets seed s + k - 1 (with Philox keyed by s, the number k): the same
// sweeps replayed on a gas of our own, with those seeds or numbers, write the same rows.
void expectRowsReplayedFromSeeds(const std::string& trajectory, int particles, int totEnergy,
                                 const std::vector<long>& seeds,
                                 morvath::GeneratorType generator = {}) {
  int numPart = particles, edge = 4, total = totEnergy, block = 0, equilibration = 0;
  MorvathSys gas(numPart, edge, total);
  gas.useGenerator(generator);
  std::ostringstream replayed;
  replayed << trajectoryHeader;
  long sweep = 0;
  for (const long seed : seeds) {
    gas.cycle(block, equilibration, seed);
    ++sweep;
    gas.WriteEnergy(replayed, sweep);
  }
  EXPECT_EQ(trajectory.substr(0, replayed.str().size()), replayed.str());
}

TEST(SeedRule, SweepsTakeConsecutiveSeeds) {
  MorvathRun run;
  runMorvath(run, {"@particles", "4", "@cycles", "1", "@MaxEnergy", "4", "@equilibration", "0",
                   "@TotEnergy", "40", "@RandomSeed", "77"});
  ASSERT_EQ(run.process.exitStatus, 0);
  std::vector<long> seeds;
  for (long k = 1; k <= 1000; ++k)
    seeds.push_back(77 + k - 1);
  expectRowsReplayedFromSeeds(run.file("et.dat"), 4, 40, seeds);
}

TEST(SeedRule, LargestSeedWrapsToSmallestThenComesFromTheClock) {
  MorvathRun run;
  runMorvath(run, {"@particles", "4", "@cycles", "1", "@MaxEnergy", "4", "@equilibration", "0",
                   "@TotEnergy", "40", "@RandomSeed", "9223372036854775807"});
  ASSERT_EQ(run.process.exitStatus, 0);
  expectRowsReplayedFromSeeds(run.file("et.dat"), 4, 40, {LONG_MAX, LONG_MIN});
  EXPECT_EQ(trajectoryRows(run.file("et.dat")).size(), 1000u);
}

std::vector<long> firstSweepNumbers() {
  std::vector<long> sweeps(1000);
  std::iota(sweeps.begin(), sweeps.end(), 1L);
  return sweeps;
}

TEST(SeedRule, PhiloxSweepsTakeTheirNumbersUnderTheSeed) {
  MorvathRun run;
  runMorvath(run, {"@particles", "4", "@cycles", "1", "@MaxEnergy", "4", "@equilibration", "0",
                   "@TotEnergy", "40", "@RandomSeed", "77", "@generator", "philox"});
  ASSERT_EQ(run.process.exitStatus, 0);
  expectRowsReplayedFromSeeds(run.file("et.dat"), 4, 40, firstSweepNumbers(),
                              morvath::philoxGenerator(77));
}

// The key stays the seed in every sweep, so the largest seed neither wraps nor warns.
TEST(SeedRule, PhiloxKeepsTheLargestSeedForEverySweep) {
  MorvathRun run;
  runMorvath(run,
             {"@particles", "4", "@cycles", "1", "@MaxEnergy", "4", "@equilibration", "-1",
              "@TotEnergy", "40", "@RandomSeed", "9223372036854775807", "@generator", "philox"});
  ASSERT_EQ(run.process.exitStatus, 0);
  EXPECT_EQ(run.process.err, "");
  expectRowsReplayedFromSeeds(run.file("et.dat"), 4, 40, firstSweepNumbers(),
                              morvath::philoxGenerator(LONG_MAX));
}

struct GeneratorChoice {
  const char* name;
  const char* generator;         // @generator, if given
  const char* environment;       // GSL_RNG_TYPE, if set
  const char* sameAsGenerator;   // the run it must equal byte for byte: its @generator ...
  const char* sameAsEnvironment; // ... and GSL_RNG_TYPE
};

void PrintTo(const GeneratorChoice& choice, std::ostream* out) { *out << choice.name; }

// @generator outweighs GSL_RNG_TYPE, even a refused one, and names GSL's types as it does.
const std::vector<GeneratorChoice> generatorChoices = {
    {"GslTypeOverridesTheEnvironment", "taus2", "ranlux", nullptr, "taus2"},
    {"DefaultTypeOverridesTheEnvironment", "mt19937", "ranlxd1", nullptr, nullptr},
    {"PhiloxIgnoresTheEnvironment", "philox", "taus2", "philox", nullptr},
};

class GeneratorParameter : public testing::TestWithParam<GeneratorChoice> {};

TEST_P(GeneratorParameter, GivesTheBytesOfTheRunItNames) {
  const GeneratorChoice& choice = GetParam();
  const auto ran = [](const char* generator, const char* environment) {
    std::vector<std::string> words = {"@particles",     "10",  "@cycles",     "1",
                                      "@equilibration", "-1",  "@MaxEnergy",  "8",
                                      "@TotEnergy",     "200", "@RandomSeed", "12"};
    if (generator)
      words.insert(words.end(), {"@generator", generator});
    MorvathOptions options;
    options.environment = {
        {"GSL_RNG_TYPE", environment ? std::optional<std::string>(environment) : std::nullopt}};
    auto run = std::make_unique<MorvathRun>();
    runMorvath(*run, words, options);
    return run;
  };
  const auto chosen = ran(choice.generator, choice.environment);
  const auto named = ran(choice.sameAsGenerator, choice.sameAsEnvironment);
  ASSERT_EQ(chosen->process.exitStatus, 0) << chosen->process.err;
  ASSERT_EQ(named->process.exitStatus, 0) << named->process.err;
  EXPECT_EQ(chosen->process.err, "") << "GSL's environment is not read";
  EXPECT_EQ(chosen->process.out, named->process.out);
  EXPECT_EQ(chosen->file("et.dat"), named->file("et.dat"));
  EXPECT_EQ(chosen->file("energy_distribution.dat"), named->file("energy_distribution.dat"));
}

INSTANTIATE_TEST_SUITE_P(Driver, GeneratorParameter, testing::ValuesIn(generatorChoices),
                         [](const testing::TestParamInfo<GeneratorChoice>& param) {
                           return std::string(param.param.name);
                         });

TEST(HistogramEdge, BelowTwoRecordsNothingAndSaysSoBeforeTheFirstSweep) {
  // Every quantum number is at least 1: edges 0 and 1 hold no state. Such runs end normally,
  // as they always have, but no longer in silence.
  struct Case {
    int edge;
    std::string err;
  };
  for (const Case& c :
       {Case{0, "Morvath: warning: @MaxEnergy 0 records no state (every quantum number is at "
                "least 1): energy_distribution.dat will hold no rows\n"},
        Case{1, "Morvath: warning: @MaxEnergy 1 records no state (every quantum number is at "
                "least 1): energy_distribution.dat will hold no rows\n"},
        Case{2, ""}}) {
    SCOPED_TRACE(c.edge);
    MorvathRun run;
    runMorvath(run, {"@particles", "4", "@cycles", "1", "@MaxEnergy", std::to_string(c.edge),
                     "@equilibration", "-1", "@TotEnergy", "60", "@RandomSeed", "3"});
    EXPECT_EQ(run.process.exitStatus, 0);
    EXPECT_EQ(run.process.err, c.err);
    EXPECT_EQ(run.file("energy_distribution.dat") == distributionHeader, c.edge < 2);
  }
}

TEST(HistogramEdge, FarBeyondWhatParticleZeroReachesCostsNothingAndChangesNoByte) {
  // Particle 0 holds at most 50 - 4 · 3 - 1 = 37 units, so no number above 5: an edge of 1000
  // gives the files of an edge of 6, in the time and memory of that edge. Its 10^9 cells once
  // took 17.8 GB and 51 s.
  const auto words = [](int edge) {
    return std::vector<std::string>{
        "@particles",     "5", "@cycles",    "2",  "@MaxEnergy",  std::to_string(edge),
        "@equilibration", "0", "@TotEnergy", "50", "@RandomSeed", "8"};
  };
  MorvathRun wide, reached;
  runMorvath(wide, words(1000));
  runMorvath(reached, words(6));
  ASSERT_EQ(wide.process.exitStatus, 0) << wide.process.err;
  ASSERT_EQ(reached.process.exitStatus, 0) << reached.process.err;
  EXPECT_EQ(wide.file("et.dat"), reached.file("et.dat"));
  EXPECT_EQ(wide.file("energy_distribution.dat"), reached.file("energy_distribution.dat"));
  EXPECT_GT(wide.file("energy_distribution.dat").size(), distributionHeader.size() + 100);
}

TEST(RunWithoutSeed, WarnsFirstAndStillCompletes) {
  MorvathRun run;
  runMorvath(run, {"@particles", "3", "@cycles", "1", "@MaxEnergy", "5", "@equilibration", "-1",
                   "@TotEnergy", "30"});
  ASSERT_EQ(run.process.exitStatus, 0);
  // The drawn seed is announced on standard error only, the report stays as it was.
  EXPECT_GE(announcedSeed(run.process.err), 0) << run.process.err;
  const std::string opening = "\n\tWarning: random seed number.\n\n\tTotal Energy           : 30\n"
                              "\tNumber of Particles    : 3\n\tInitial System energy  : 9\n"
                              "\tAccepted moves         : ";
  EXPECT_EQ(run.process.out.substr(0, opening.size()), opening);
  EXPECT_EQ(trajectoryRows(run.file("et.dat")).size(), 1000u);
}

} // namespace
