// The demon and the whole gas: their laws against enumeration of every joint state of tiny
// gases, the fits against the laws' own counts, and the run's level distributions read, refused
// and declined where they cannot give a figure.
#include "BruteForce.h"
#include "ExactLaw.h"
#include "Exception.h"
#include "LargeN.h"
#include "LevelAnalysis.h"
#include "PlotData.h"
#include "Process.h"
#include "RunAnalysis.h"
#include "RunFormat.h"
#include "StateCounts.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace morvath::analysis;
using morvath::ResultFileFormat;
using testing_support::TempDir;

// TotEnergy is shared by the particles and the demon. A particle has at least energy 3 (1 + 1 + 1)
// and the demon at least 1, so totEnergy must be no less than 3 N + 1. The gas {3, 10} sits on
// that bound and has a single joint state.
struct Gas {
  int particles, totEnergy;
};

// From one particle (the demon holds what it leaves) to four, nearly frozen to hot.
const std::vector<Gas> tinyGases = {{1, 12}, {1, 40}, {2, 20}, {2, 45}, {3, 30}, {4, 26}, {3, 10}};

// The sampled blocks are those from equilibration + 1 to cycles - 1, so the defaults give blocks 3
// to 19, 17 in all. The tests choose cycles by this rule: 5 gives blocks 3 and 4, 51 gives 48
// blocks.
RunParameters runOf(const Gas& gas, int cycles = 20, int equilibration = 2) {
  RunParameters run;
  run.particles = gas.particles;
  run.totEnergy = gas.totEnergy;
  run.cycles = cycles;
  run.equilibration = equilibration;
  run.maxEnergy = 20;
  return run;
}

// Turns counts into shares that sum to 1. The counts must have a positive sum, since a sum of zero
// would make each share not a number.
std::vector<double> normalisedCounts(const std::vector<double>& counts) {
  double sum = 0.0;
  for (const double c : counts)
    sum += c;
  std::vector<double> shares(counts);
  for (double& share : shares)
    share /= sum;
  return shares;
}

TEST(NumberCounts, MatchEnumeration) {
  // The multiples of 3 are the quantum numbers of one, two and three particles; 1 is the simplest
  // case, where only perfect squares can be reached.
  for (const int numbers : {1, 3, 6, 9}) {
    SCOPED_TRACE("numbers " + std::to_string(numbers));
    const int maxEnergy = 60;
    // Tuples with a sum of squares of exactly x: differences of those with at most x.
    const std::vector<std::int64_t> upTo = enumerateReservoir(numbers, maxEnergy + 1);
    const std::vector<double> logCounts = logNumberCounts(numbers, maxEnergy);
    for (int x = 0; x <= maxEnergy; ++x) {
      // Entry i holds the tuples whose sum lies below i, so entry x + 1 less entry x leaves those
      // at exactly x. With three numbers and x = 6 that is 3: the orders of (1,1,2). The last x
      // needs entry maxEnergy + 1, hence the larger bound in the enumeration.
      const std::int64_t count =
          upTo[static_cast<std::size_t>(x) + 1] - upTo[static_cast<std::size_t>(x)];
      const double computed = std::exp(logCounts[static_cast<std::size_t>(x)]);
      // The tolerance is relative for large counts but never below 1e-9, so that sums no tuple
      // reaches, such as 5 with one number, can be compared with zero.
      EXPECT_NEAR(computed, static_cast<double>(count),
                  1e-9 * std::max(static_cast<double>(count), 1.0))
          << "x " << x;
    }
  }
}

TEST(DemonLaw, MatchesEnumerationOfTinyGases) {
  for (const Gas& gas : tinyGases) {
    SCOPED_TRACE("N " + std::to_string(gas.particles) + ", E " + std::to_string(gas.totEnergy));
    // The demon's law is built from particle 0's law for the same gas; both must come from the
    // same N and TotEnergy.
    const LevelLaw law = demonLaw(runOf(gas), particleStateLaw(gas.particles, gas.totEnergy));
    const std::vector<double> expected =
        normalisedCounts(enumerateGas(gas.particles, gas.totEnergy).demonEnergy);
    ASSERT_TRUE(law.exact);
    // The index is the demon's energy, from 0 to the most it can hold, TotEnergy - 3 N, with all
    // particles in the ground state. For N = 1 and a total of 12 that is 9, so 10 entries.
    ASSERT_EQ(law.probability.size(),
              static_cast<std::size_t>(gas.totEnergy - 3 * gas.particles + 1));
    for (std::size_t d = 0; d < expected.size(); ++d) {
      // The enumeration's table may be longer than the law's; energies beyond the law's end count
      // as probability zero and must be zero in the enumeration too.
      const double computed = d < law.probability.size() ? law.probability[d] : 0.0;
      EXPECT_NEAR(computed, expected[d], 1e-12) << "demon energy " << d;
    }
    // An exact law lists each energy the demon can have, so nothing may be left beyond its last
    // entry.
    EXPECT_NEAR(law.tail(), 0.0, 1e-12);
  }
}

TEST(OccupationLaw, MatchesEnumerationOfTinyGases) {
  for (const Gas& gas : tinyGases) {
    SCOPED_TRACE("N " + std::to_string(gas.particles) + ", E " + std::to_string(gas.totEnergy));
    const LevelLaw law = occupationLaw(particleStateLaw(gas.particles, gas.totEnergy));
    const Enumeration all = enumerateGas(gas.particles, gas.totEnergy);
    for (std::size_t e = 0; e < all.levelOccupation.size(); ++e) {
      // Dividing by the joint states gives the mean number of particles on the level, and dividing
      // by N the share of one particle. All particles are alike, so this must equal particle 0's
      // own law.
      const double perParticle = all.levelOccupation[e] / all.jointStates / gas.particles;
      const double computed = e < law.probability.size() ? law.probability[e] : 0.0;
      EXPECT_NEAR(computed, perParticle, 1e-12) << "level " << e;
    }
  }
}

TEST(DemonLaw, MeanIsWhatTheParticlesLeave) {
  // The demon holds on average TotEnergy minus N times particle 0's mean, at small and large N.
  for (const Gas& gas : std::vector<Gas>{{10, 200}, {100, 2000}, {1000, 30000}}) {
    SCOPED_TRACE("N " + std::to_string(gas.particles));
    const StateLaw particle = particleStateLaw(gas.particles, gas.totEnergy);
    // This is a small difference of large numbers: at N = 1000 a relative error in particle 0's
    // mean is multiplied by about 30000 / left. The tolerance is therefore wider than for the tiny
    // gases.
    const double left = gas.totEnergy - gas.particles * particle.meanEnergy();
    EXPECT_NEAR(demonLaw(runOf(gas), particle).mean(), left, 1e-8 * left);
  }
}

TEST(DemonLaw, LargeNFormAboveTheExactRange) {
  // One unit above the largest total treated exactly, so the switch to the large-N form is tested
  // right at its border.
  const Gas gas{3000, largestExactTotal + 1};
  const StateLaw particle = particleStateLaw(gas.particles, gas.totEnergy);
  const LevelLaw law = demonLaw(runOf(gas), particle);
  EXPECT_FALSE(law.exact);
  const double temperature = particle.largeNTemperature();
  EXPECT_NEAR(law.mean(), meanDemonEnergy(temperature), 1e-9 * law.mean());
  // In the large-N form the demon's weight is e^{-d/T}, so neighbouring energies differ by the
  // factor e^{-1/T} whatever the normalisation. The ratio starts at d = 1, since the demon never
  // holds 0.
  EXPECT_NEAR(law.probability[2] / law.probability[1], std::exp(-1.0 / temperature), 1e-12);
  EXPECT_DOUBLE_EQ(law.probability[0], 0.0);
}

TEST(DemonFit, RecoversTheTemperatureOfItsMean) {
  for (const double temperature : {0.3, 1.0, 3.0, 17.0, 250.0}) {
    SCOPED_TRACE("T " + std::to_string(temperature));
    // The fit inverts the mean m = 1 / (1 - e^{-1/T}), which gives T = 1 / ln(m / (m - 1)). The
    // round trip covers a demon nearly frozen at 1 (m is about 1.04 at T = 0.3) as well as a hot
    // one.
    const std::optional<double> fitted = fitDemonTemperature(meanDemonEnergy(temperature));
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(*fitted, temperature, 1e-9 * temperature);
  }
  // At m = 1 the denominator m - 1 is zero, so the fit must return nothing rather than a number.
  EXPECT_FALSE(fitDemonTemperature(1.0)); // every sample at d = 1: no finite T
}

// Counts per batch of `batches` equal batches, each holding `perBatch` samples of the law.
std::vector<std::vector<std::int64_t>> expectedCounts(const LevelLaw& law, int batches,
                                                      double perBatch) {
  // Counts are rounded to whole samples, so a level expected less than half a time per batch gets
  // none. With 1e12 samples that drops only probabilities below 5e-13, far under the tolerance of
  // the fit's test.
  std::vector<std::int64_t> batch;
  for (const double p : law.probability)
    batch.push_back(std::llround(perBatch * p));
  return std::vector<std::vector<std::int64_t>>(static_cast<std::size_t>(batches), batch);
}

TEST(GasFit, RecoversTheTemperatureFromTheLawsCounts) {
  // The gas's levels are not cut by a histogram's edge, so the largest int is passed to keep every
  // level in the fit.
  constexpr int noEdge = std::numeric_limits<int>::max();
  struct Case {
    const char* name;
    StateLaw law;
  };
  const std::vector<Case> cases = {
      {"large-N law at T 5", StateLaw(5.0, 2000)},
      {"large-N law at T 40", StateLaw(40.0, 8000)},
      {"exact law, N 10, E 200", particleStateLaw(10, 200)},
      {"exact law, N 1000, E 30000", particleStateLaw(1000, 30000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TemperatureFit fit =
        fitTemperatureToCounts(expectedCounts(occupationLaw(c.law), 8, 1e12), c.law, noEdge, true);
    ASSERT_TRUE(fit.done) << fit.missing;
    // The reference is the same fit made to the law itself, so the counts of the law must give it
    // back. Comparing with it works for exact laws too, which are not pure Boltzmann laws with a
    // temperature of their own.
    EXPECT_NEAR(fit.temperature, fit.reference, 1e-6 * fit.reference);
    // Only the large-N law is built from a temperature, so only there must the reference also
    // equal a T known beforehand.
    if (!c.law.isExact()) {
      EXPECT_NEAR(fit.reference, c.law.largeNTemperature(), 1e-6 * fit.reference);
    }
    ASSERT_TRUE(fit.error);
    EXPECT_NEAR(*fit.error, 0.0, 1e-6 * fit.reference); // identical batches do not scatter
  }
}

// A run's level distributions written by hand: in each sampled block the demon at 1 or 2 and
// the gas at levels 3 and 6, summing as the run's would.
struct LevelFiles {
  TempDir dir;
  RunParameters run;

  explicit LevelFiles(RunParameters parameters) : run(parameters) {}

  // Opening the stream empties an existing file, so a test can call writeBoth and then replace one
  // of the two files. The stream is a temporary, closed at the end of the statement, so the file
  // is complete before the analysis reads it.
  void write(const ResultFileFormat& format, const std::string& rows) const {
    std::ofstream(dir.path() / format.name) << morvath::headerLines(format) << rows;
  }

  // One row in three columns of width 10: block, energy, count. The widths are minimums, so a
  // count of ten or more digits would touch the energy before it; the tests' counts stay well
  // below that.
  static std::string row(int block, int energy, std::int64_t count) {
    char text[64];
    std::snprintf(text, sizeof text, "%10d%10d%10lld\n", block, energy,
                  static_cast<long long>(count));
    return text;
  }

  // Each block holds 1000 sweeps: 1000 samples of the demon and 1000 N of the gas. Only the counts
  // match a run. The energies do not add up to TotEnergy: at N = 10 the gas averages 42 and the
  // demon 1.4, against 200, and the analysis accepts this.
  void writeBoth(int skippedBlock = -1) const {
    std::string demon, gas;
    for (int block = run.equilibration + 1; block < run.cycles; ++block) {
      if (block == skippedBlock)
        continue;
      demon += row(block, 1, 600) + row(block, 2, 400);
      gas += row(block, 3, 600LL * run.particles) + row(block, 6, 400LL * run.particles);
    }
    write(morvath::demonDistributionFormat, demon);
    write(morvath::gasDistributionFormat, gas);
  }
};

// Supplies just what the level analysis takes from particle 0's analysis: its law, the implied
// temperature and its number of batches, with the reason where there are none. A test can thus set
// the batching without any samples of particle 0.
RunSummary summaryWithBatches(const RunParameters& run, std::size_t batches,
                              const std::string& missing = "") {
  RunSummary summary;
  summary.law = particleStateLaw(run.particles, run.totEnergy);
  summary.impliedTemperature = impliedTemperature(run.particles, run.totEnergy);
  summary.batching.batches = batches;
  summary.batching.missing = missing;
  return summary;
}

// Checks that each figure is absent along with its error and that the reason contains `part`, so a
// caller can tell which cause was reported.
void expectAllMissing(const LevelSummary& levels, const std::string& part) {
  for (const LevelFigure* figure :
       {&levels.demonEnergy, &levels.demonTemperature, &levels.gasTemperature}) {
    EXPECT_FALSE(figure->value);
    EXPECT_FALSE(figure->error);
    EXPECT_NE(figure->missing.find(part), std::string::npos) << figure->missing;
  }
  EXPECT_FALSE(levels.demonTest.pValue);
  EXPECT_NE(levels.gasTest.missing.find(part), std::string::npos) << levels.gasTest.missing;
}

// Reads a demon's file in a process allowed 512 MiB of address space: status 0 where it was read
// and holds every block's 1000 sweeps at `energy`.
int readInLittleMemory(const std::filesystem::path& file, const RunParameters& run, int energy) {
  // The limit holds for the whole process and is not lifted again, so this may be called only in a
  // child process, as EXPECT_EXIT provides.
  const rlimit limit{std::size_t{512} << 20, std::size_t{512} << 20};
  ::setrlimit(RLIMIT_AS, &limit);
  const LevelCounts counts =
      readLevelCounts(file, morvath::demonDistributionFormat, run, 1, run.totEnergy, {});
  const std::int64_t sweeps =
      std::int64_t{1000} * static_cast<std::int64_t>(counts.perBlock.size());
  // Both the total and the count at `energy` must equal the sweeps, which leaves no sample at
  // another energy.
  return counts.total() == sweeps && counts.summed().at(static_cast<std::size_t>(energy)) == sweeps
             ? 0
             : 1;
}

// A long run of a hot gas: 2000 blocks with the demon near TotEnergy 2^18. The counts are kept
// by occupied energy; a table of every block by every energy up to the highest would take 4 GB
// and end the analysis for want of memory.
TEST(LevelAnalysis, ManyBlocksAtHighEnergiesAreReadInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  // Blocks 3 to 2002 are sampled. A full table would need 2000 x 262001 counts of 8 bytes, about
  // 4.2e9 bytes, eight times the limit. Energy 262000 is still within the demon's reach of 262144
  // - 6.
  const LevelFiles files(runOf({2, 262144}, 2003));
  std::string demon;
  for (int block = files.run.equilibration + 1; block < files.run.cycles; ++block)
    demon += LevelFiles::row(block, 262000, 1000);
  files.write(morvath::demonDistributionFormat, demon);
  const std::filesystem::path file = files.dir.path() / morvath::demonDistributionFormat.name;
  // The child's exit status carries the result. std::exit does not destroy local objects, so the
  // child leaves `files` alone and the parent remains its only owner.
  EXPECT_EXIT(std::exit(readInLittleMemory(file, files.run, 262000)), testing::ExitedWithCode(0),
              "");
}

TEST(LevelAnalysis, RunWithoutTheFilesHasNoFiguresAndSaysWhy) {
  const LevelFiles files(runOf({10, 200}));
  // Absent files are no error: the analysis returns a summary with reasons instead of throwing,
  // and the plots then write nothing.
  const LevelSummary levels =
      analyseLevels(files.dir.path(), files.run, summaryWithBatches(files.run, 10), false);
  expectAllMissing(levels, "the run has no demon_distribution.dat");
  EXPECT_TRUE(
      writeLevelPlots(files.dir.path(), files.run, summaryWithBatches(files.run, 10), levels)
          .empty());
}

TEST(LevelAnalysis, RunCutOffHasNoFiguresAndSaysWhy) {
  const LevelFiles files(runOf({10, 200}));
  // Both files are complete here, so the only ground for refusing figures is the flag passed as
  // the last argument, which marks the run as cut off.
  files.writeBoth();
  expectAllMissing(
      analyseLevels(files.dir.path(), files.run, summaryWithBatches(files.run, 10), true),
      "cut off");
}

TEST(LevelAnalysis, ShortRunGivesMeansWithoutErrorBars) {
  struct Case {
    const char* name;
    int cycles;
    std::size_t particleBatches;
    std::string why; // part of the reason
  };
  // Cycles 6 leaves blocks 3, 4 and 5. Six batches need six blocks, 3 to 8, hence the advice of 9
  // cycles. The second case has 27 blocks, enough by themselves, but no batches from particle 0,
  // and the reason given there must be passed on.
  const std::vector<Case> cases = {
      {"3 sampled blocks", 6, 20, "3 sampled blocks make fewer than 6 batches; run with @cycles 9"},
      {"particle 0's batches too short", 30, 0, "tau_int too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelFiles files(runOf({10, 200}, c.cycles));
    files.writeBoth();
    const LevelSummary levels =
        analyseLevels(files.dir.path(), files.run,
                      summaryWithBatches(files.run, c.particleBatches, c.why), false);
    ASSERT_TRUE(levels.missing.empty()) << levels.missing;
    ASSERT_TRUE(levels.demonEnergy.value);
    EXPECT_DOUBLE_EQ(*levels.demonEnergy.value, 1.4); // 600 at 1, 400 at 2
    ASSERT_TRUE(levels.demonTemperature.value);
    // The demon's temperature follows from its mean alone, T = 1 / ln(m / (m - 1)): with m = 1.4
    // this is 1 / ln 3.5, about 0.80. It therefore exists even where no error can be given.
    EXPECT_NEAR(*levels.demonTemperature.value, 1.0 / std::log(1.4 / 0.4), 1e-12);
    ASSERT_TRUE(levels.gasTemperature.value) << levels.gasTemperature.missing;
    for (const LevelFigure* figure :
         {&levels.demonEnergy, &levels.demonTemperature, &levels.gasTemperature}) {
      EXPECT_FALSE(figure->error);
      EXPECT_NE(figure->errorMissing.find(c.why), std::string::npos) << figure->errorMissing;
    }
    EXPECT_FALSE(levels.demonTest.pValue);
    EXPECT_NE(levels.demonTest.missing.find(c.why), std::string::npos);
  }
}

TEST(LevelAnalysis, BatchesAreParticleZerosAtMostOnePerBlock) {
  LevelFiles files(runOf({10, 200}, 20));
  files.writeBoth();
  for (const std::size_t particleBatches : {std::size_t{8}, std::size_t{40}}) {
    const LevelSummary levels = analyseLevels(
        files.dir.path(), files.run, summaryWithBatches(files.run, particleBatches), false);
    EXPECT_EQ(levels.blocks, 17u);
    // With 8 batches asked for, the 17 blocks are grouped into 8; with 40 asked for, the blocks
    // set the limit, since a block's counts cannot be split.
    EXPECT_EQ(levels.batches, std::min<std::size_t>(particleBatches, 17));
    ASSERT_TRUE(levels.demonEnergy.error);
    EXPECT_DOUBLE_EQ(*levels.demonEnergy.error, 0.0); // every block alike
  }
}

// A low demon comes with a narrow spread under its skewed law, so the batches' error is
// measured with the law's variance, as particle 0's is; the gas's energy is what the demon
// leaves, so its temperature's error scales alike.
TEST(LevelAnalysis, ErrorsAreMeasuredWithTheDemonLawsVariance) {
  LevelFiles files(runOf({10, 200}, 20));
  std::string demon, gas;
  std::vector<double> sums;
  std::vector<std::int64_t> samples;
  double sum = 0.0, squares = 0.0;
  for (int block = files.run.equilibration + 1; block < files.run.cycles; ++block) {
    // Odd blocks have a mean of 1.4 and even ones 1.5, so the batches scatter and give an error
    // above zero that the scale can act on.
    const std::int64_t atOne = block % 2 ? 600 : 500, atTwo = 1000 - atOne;
    demon += LevelFiles::row(block, 1, atOne) + LevelFiles::row(block, 2, atTwo);
    gas += LevelFiles::row(block, 3, atOne * files.run.particles) +
           LevelFiles::row(block, 6, atTwo * files.run.particles);
    sums.push_back(static_cast<double>(atOne + 2 * atTwo));
    samples.push_back(1000);
    sum += static_cast<double>(atOne + 2 * atTwo);
    squares += static_cast<double>(atOne + 4 * atTwo);
  }
  files.write(morvath::demonDistributionFormat, demon);
  files.write(morvath::gasDistributionFormat, gas);
  const double count = 1000.0 * static_cast<double>(sums.size());
  // The variance of the single samples, mean square less squared mean, about 0.25 here because the
  // demon is only ever at 1 or 2. The mean square uses 1 x atOne + 4 x atTwo.
  const double sampleVariance = squares / count - (sum / count) * (sum / count);
  const LevelSummary levels =
      analyseLevels(files.dir.path(), files.run, summaryWithBatches(files.run, 40), false);
  ASSERT_EQ(levels.batches, 17u); // one a block
  // Errors scale with the standard deviation, so the ratio of variances goes under a root.
  const double scale = std::sqrt(levels.demon.variance() / sampleVariance);
  EXPECT_GT(scale, 10.0); // the law spreads the demon far wider than these counts
  EXPECT_NEAR(levels.errorScale, scale, 1e-9 * scale);
  ASSERT_TRUE(levels.demonEnergy.error);
  EXPECT_NEAR(*levels.demonEnergy.error, batchMean(sums, samples).error * scale, 1e-9 * scale);
  ASSERT_TRUE(levels.demonTemperature.error && levels.demonTemperature.value);
  const double m = *levels.demonEnergy.value, t = *levels.demonTemperature.value;
  // The error is carried over by the derivative of T = 1 / ln(m / (m - 1)), which is T² / (m (m -
  // 1)). Here m is about 1.447 and T about 0.851, so the temperature's error is about 1.12 times
  // the mean's.
  EXPECT_NEAR(*levels.demonTemperature.error, t * t / (m * (m - 1.0)) * *levels.demonEnergy.error,
              1e-9 * *levels.demonTemperature.error);
  // One batch a block: the batches' counts are the blocks'.
  const TemperatureFit unscaled =
      fitTemperatureToCounts(levels.gasCounts->grouped(levels.gasCounts->perBlock.size()),
                             particleStateLaw(10, 200), std::numeric_limits<int>::max(), true);
  ASSERT_TRUE(unscaled.error && levels.gasTemperature.error);
  EXPECT_NEAR(*levels.gasTemperature.error, *unscaled.error * scale, 1e-9 * scale);
}

// Where the demon's batches were pooled into a few, its error is no smaller than the one its
// block means' own autocorrelation gives: here every batch of 6 blocks holds three high blocks
// and then three low ones, so the batch means nearly agree while the block means wander.
TEST(LevelAnalysis, DemonErrorHasAFloorWhereItsBatchesArePooled) {
  LevelFiles files(runOf({10, 200}, 51)); // 48 sampled blocks
  std::string demon, gas;
  std::vector<double> means;
  for (int block = files.run.equilibration + 1; block < files.run.cycles; ++block) {
    const int sampled = block - files.run.equilibration - 1;
    // A batch of six blocks averages 1.45 - 0.0005 k, where k is its number from 0, while its
    // blocks jump between about 1.4 and 1.5. The small drift with k keeps the batch means from
    // being equal, so there is still an error to be raised.
    const std::int64_t atOne = sampled % 6 < 3 ? 600 + sampled / 6 : 500;
    demon += LevelFiles::row(block, 1, atOne) + LevelFiles::row(block, 2, 1000 - atOne);
    gas += LevelFiles::row(block, 3, atOne * files.run.particles) +
           LevelFiles::row(block, 6, (1000 - atOne) * files.run.particles);
    means.push_back(static_cast<double>(atOne + 2 * (1000 - atOne)) / 1000.0);
  }
  files.write(morvath::demonDistributionFormat, demon);
  files.write(morvath::gasDistributionFormat, gas);
  const std::optional<double> floor = blockMeansError(means);
  ASSERT_TRUE(floor);
  EXPECT_GT(*floor, 0.0);
  const LevelSummary pooled =
      analyseLevels(files.dir.path(), files.run, summaryWithBatches(files.run, 8), false);
  ASSERT_EQ(pooled.batches, 8u);
  ASSERT_TRUE(pooled.demonEnergy.error && pooled.demonErrorFloor);
  EXPECT_TRUE(pooled.demonErrorFromFloor);
  // blockMeansError works on the raw block means, while the summary's floor already includes the
  // law's spread; their quotient isolates that factor.
  const double lawScale = *pooled.demonErrorFloor / *floor;
  EXPECT_NEAR(*pooled.demonEnergy.error, *pooled.demonErrorFloor, 1e-12);
  EXPECT_GT(lawScale, 1.0); // measured with the law's variance, as the batches' error is
  // The scale holds two factors: the law's spread and the raise from the batches' error to the
  // floor. Being over 3 times lawScale shows that the second is included.
  EXPECT_GT(pooled.errorScale, 3.0 * lawScale); // the gas's error is raised alike
  ASSERT_TRUE(pooled.gasTemperature.error);
  EXPECT_GT(*pooled.gasTemperature.error, 0.0);
  // One batch a block: the batches measure the blocks' scatter themselves.
  const LevelSummary perBlock =
      analyseLevels(files.dir.path(), files.run, summaryWithBatches(files.run, 48), false);
  ASSERT_EQ(perBlock.batches, 48u);
  EXPECT_FALSE(perBlock.demonErrorFloor);
  EXPECT_FALSE(perBlock.demonErrorFromFloor);
}

// At N = 1 particle 0's energy is TotEnergy minus the demon's: one error for both.
TEST(LevelAnalysis, OneParticleTakesTheDemonsError) {
  for (const int particles : {1, 2}) {
    SCOPED_TRACE("N " + std::to_string(particles));
    LevelFiles files(runOf({particles, 30}, 20));
    files.writeBoth();
    RunSummary summary = summaryWithBatches(files.run, 40);
    // An arbitrary mark: afterwards it shows whether takeDemonError replaced the error (N = 1) or
    // left it alone (N = 2).
    summary.energy.error = 1234.0;
    const LevelSummary levels = analyseLevels(files.dir.path(), files.run, summary, false);
    ASSERT_TRUE(levels.demonEnergy.error);
    takeDemonError(files.run, summary, levels);
    if (particles == 1) {
      EXPECT_EQ(summary.energy.error, *levels.demonEnergy.error);
      EXPECT_EQ(summary.demonErrorBatches, levels.batches);
    } else {
      EXPECT_EQ(summary.energy.error, 1234.0);
      EXPECT_EQ(summary.demonErrorBatches, 0u);
    }
  }
}

TEST(LevelAnalysis, FilesThatDoNotFitTheRunAreRefused) {
  struct Case {
    const char* name;
    std::string demonRows;
    std::string message; // part of it
  };
  // Only blocks 3 and 4 are sampled, each with 1000 sweeps. Each case breaks one rule of the
  // demon's file while the gas's file from writeBoth stays valid, so the message must come from
  // the demon's rows.
  const RunParameters run = runOf({10, 200}, 5);
  const auto both = [](int block) {
    return LevelFiles::row(block, 1, 600) + LevelFiles::row(block, 2, 400);
  };
  const std::vector<Case> cases = {
      {"a block missing", both(3), "block 4 counts 0 where"},
      {"a block before the sampled ones", both(2) + both(3) + both(4), "block 2 is not one"},
      {"a count short", both(3) + LevelFiles::row(4, 1, 600) + LevelFiles::row(4, 2, 399),
       "counts 999"},
      {"the demon at 0", LevelFiles::row(3, 0, 1000) + both(4), "energy 0 lies outside 1"},
      {"energies out of order", LevelFiles::row(3, 2, 400) + LevelFiles::row(3, 1, 600) + both(4),
       "rows go by block, then by rising energy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelFiles files(run);
    files.writeBoth();
    files.write(morvath::demonDistributionFormat, c.demonRows);
    try {
      analyseLevels(files.dir.path(), run, summaryWithBatches(run, 10), false);
      // ADD_FAILURE records the failure without throwing, so the loop goes on to the other cases.
      ADD_FAILURE() << "not refused";
    } catch (const velda::Exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(LevelAnalysis, GasCountedOnEveryKthSweepAlikeInEveryBlock) {
  struct Case {
    const char* name;
    std::int64_t block3, block4; // samples of the gas in blocks 3 and 4
    std::string refusal;         // part of it; empty: accepted
  };
  // The gas may be counted on every k-th sweep if k divides the block's 1000 sweeps: 125 samples
  // are k = 8 and give 1250 counts at N = 10. 250 would be a valid k = 4, but is refused because
  // block 3 set 1250. 999 fits no whole k.
  const std::vector<Case> cases = {
      {"every sweep", 1000, 1000, ""},
      {"every 8th sweep", 125, 125, ""},
      {"blocks unlike", 125, 250,
       "block 4 counts 2500 where a run with these parameters counts "
       "1250 (as in its first sampled block)"},
      {"not a stride of the block", 999, 999, "block 3 counts 9990 where"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelFiles files(runOf({10, 200}, 5));
    files.writeBoth();
    const auto block = [](int number, std::int64_t samples) {
      // The weights 6 and 4 add up to the ten particles, so a block of 125 samples has 750 + 500 =
      // 1250 counts.
      return LevelFiles::row(number, 3, 6 * samples) + LevelFiles::row(number, 6, 4 * samples);
    };
    files.write(morvath::gasDistributionFormat, block(3, c.block3) + block(4, c.block4));
    try {
      const LevelSummary levels =
          analyseLevels(files.dir.path(), files.run, summaryWithBatches(files.run, 10), false);
      // Reaching this line means the files were accepted, which is right only for an empty
      // refusal; the handler below checks the opposite, so neither outcome can pass unnoticed.
      EXPECT_EQ(c.refusal, "") << "accepted";
      ASSERT_TRUE(levels.gasCounts);
      EXPECT_EQ(levels.gasCounts->perBlockTotal, 10 * c.block3);
    } catch (const velda::Exception& error) {
      EXPECT_NE(c.refusal, "") << error.what();
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
    }
  }
}

TEST(LevelAnalysis, GasLevelWithoutStatesIsRefused) {
  LevelFiles files(runOf({10, 200}, 5));
  files.writeBoth();
  // Energy 4 is no sum of three squares of numbers from 1 up: after 3 comes 6. Both blocks still
  // total 10000 counts, so the level itself is the only ground for refusal, and one block holding
  // it is enough.
  files.write(morvath::gasDistributionFormat,
              LevelFiles::row(3, 3, 6000) + LevelFiles::row(3, 4, 4000) +
                  LevelFiles::row(4, 3, 6000) + LevelFiles::row(4, 6, 4000));
  try {
    analyseLevels(files.dir.path(), files.run, summaryWithBatches(files.run, 10), false);
    ADD_FAILURE() << "not refused";
  } catch (const velda::Exception& error) {
    EXPECT_NE(std::string(error.what()).find("energy 4 is occupied, but no state"),
              std::string::npos)
        << error.what();
  }
}

} // namespace
