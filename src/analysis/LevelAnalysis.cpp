/*
 * Tests the energies counted in each sampled block, for the demon and for the whole gas, against
 * the laws they should follow. analyseLevels leads: from a run's summary it builds both laws,
 * reads and checks both count files, widens the counts to the laws' tables and settles the number
 * of batches. analyseDemon must come before analyseGas, which scales its error by the errorScale
 * the former sets; comparisons with a coarse reference are withheld last, as that step reads those
 * errors. Results gather in one LevelSummary, where an absent figure carries its reason as text,
 * while a file that contradicts the run throws.
 */
#include "LevelAnalysis.h"

#include "EnergyBounds.h"
#include "Estimators.h"
#include "Exception.h"
#include "LargeN.h"
#include "RunFiles.h"
#include "RunFormat.h"
#include "StateCounts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <system_error>

namespace morvath::analysis {
namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
// The large-N laws' energies above tailTemperatures · T together weigh less than e^-60.
constexpr double tailTemperatures = 80.0;
// The gas's energy levels counted one by one stay below this (about a second of counting).
constexpr std::int64_t largestLevelTable = std::int64_t{1} << 20;
constexpr int noEdge = std::numeric_limits<int>::max();

// Probabilities from their logarithms, normalised over the table.
std::vector<double> normalised(const std::vector<double>& logWeights) {
  // Shifting by the largest logarithm makes the greatest term 1, so the sum neither overflows nor
  // vanishes: -1000 and -1001 become 1 and 0.368, then 0.731 and 0.269. At least one entry must be
  // finite, or the shift gives NaN.
  const double largest = *std::max_element(logWeights.begin(), logWeights.end());
  std::vector<double> probability(logWeights.size(), 0.0);
  double sum = 0.0;
  for (std::size_t i = 0; i < logWeights.size(); ++i)
    sum += probability[i] = std::exp(logWeights[i] - largest);
  for (double& p : probability)
    p /= sum;
  return probability;
}

// The last energy worth a table entry in a large-N law: from lowest 1 at T = 10 it is 801, or
// highest if that is smaller. The minimum is taken in 64 bits, before narrowing to int.
int largeNTop(double temperature, std::int64_t highest, double lowest) {
  return static_cast<int>(std::min<std::int64_t>(
      highest, static_cast<std::int64_t>(std::ceil(lowest + tailTemperatures * temperature))));
}

// The first sampled block and how many there are.
int firstSampledBlock(const RunParameters& run) { return std::max(run.equilibration + 1, 0); }
int sampledBlocks(const RunParameters& run) {
  return static_cast<int>(plannedSamples(run) / sweepsPerBlock);
}

// Group g of `groups` takes blocks floor(g · blocks / groups) ... : consecutive, within one alike.
std::size_t groupOf(std::size_t block, std::size_t blocks, std::size_t groups) {
  // The division truncates: 10 blocks in 3 groups split as 0 to 3, 4 to 6 and 7 to 9. No group
  // stays empty as long as there are no more groups than blocks.
  return block * groups / blocks;
}

// The counts in cells over the batches for the test: one cell per energy of the law's table and
// one for all above it, pooled later to suit the batches.
GoodnessOfFit testAgainstLaw(const std::vector<std::vector<std::int64_t>>& grouped,
                             const LevelLaw& law) {
  const std::size_t energies = law.probability.size();
  CellBatches cells;
  for (const std::vector<std::int64_t>& group : grouped) {
    std::vector<std::int64_t> row(energies + 1, 0);
    for (std::size_t e = 0; e < group.size(); ++e)
      row[std::min(e, energies)] += group[e];
    cells.samples.push_back(std::accumulate(row.begin(), row.end(), std::int64_t{0}));
    cells.counts.push_back(std::move(row));
  }
  std::vector<double> probabilities = law.probability;
  probabilities.push_back(law.tail());
  return testCells(cells, probabilities, 0);
}

// Call it with blocks below leastBatches: the difference is unsigned and would wrap otherwise.
std::string blocksTooFew(const RunParameters& run, std::size_t blocks) {
  return std::to_string(blocks) + " sampled blocks make fewer than " +
         std::to_string(leastBatches) + " batches; run with @cycles " +
         std::to_string(run.cycles + static_cast<int>(leastBatches - blocks));
}

// The variance of the energies counted over every block.
double sampleVariance(const LevelCounts& counts) {
  const std::vector<std::int64_t> summed = counts.summed();
  LevelLaw observed; // the counts as a law, to share its moments
  const double samples =
      static_cast<double>(std::accumulate(summed.begin(), summed.end(), std::int64_t{0}));
  if (samples == 0.0)
    return 0.0;
  for (const std::int64_t count : summed)
    observed.probability.push_back(static_cast<double>(count) / samples);
  return observed.variance();
}

// The sum of a block's energies, by rising energy.
double energySum(const std::vector<LevelCounts::Occupied>& block) {
  double sum = 0.0;
  for (const LevelCounts::Occupied& level : block)
    sum += static_cast<double>(level.energy) * static_cast<double>(level.count);
  return sum;
}

// The demon's mean energy in each sampled block.
std::vector<double> blockMeans(const LevelCounts& counts) {
  // Dividing by the common total is right because readLevelCounts refuses a file in which some
  // block adds up to anything else.
  std::vector<double> means;
  for (const std::vector<LevelCounts::Occupied>& block : counts.perBlock)
    means.push_back(energySum(block) / static_cast<double>(counts.perBlockTotal));
  return means;
}

void analyseDemon(LevelSummary& levels) {
  const LevelCounts& counts = *levels.demonCounts;
  // Without batches one group still takes the whole run, so the mean exists even where no error
  // can be given.
  const std::size_t groups = std::max<std::size_t>(levels.batches, 1);
  std::vector<double> sums(groups, 0.0);
  std::vector<std::int64_t> samples(groups, 0);
  for (std::size_t b = 0; b < counts.perBlock.size(); ++b) {
    const std::size_t g = groupOf(b, counts.perBlock.size(), groups);
    for (const LevelCounts::Occupied& level : counts.perBlock[b]) {
      sums[g] += static_cast<double>(level.energy) * static_cast<double>(level.count);
      samples[g] += level.count;
    }
  }
  const MeanEstimate mean = batchMean(sums, samples);
  const double lawMean = levels.demon.mean();
  const double lawScale = withLawVariance(1.0, levels.demon.variance(), sampleVariance(counts));
  // The raw error may rise to the floor below, and errorScale carries that rise over to the gas: a
  // batch error of 0.02, a floor of 0.03 and a lawScale of 0.9 give 0.03 / 0.02 * 0.9 = 1.35.
  double error = mean.error;
  if (levels.batches > 0 && levels.batches < counts.perBlock.size())
    if (const std::optional<double> floor = blockMeansError(blockMeans(counts))) {
      levels.demonErrorFloor = *floor * lawScale;
      levels.demonErrorFromFloor = *floor > mean.error;
      error = std::max(error, *floor);
    }
  // Batches that agree exactly raise nothing: the gas's jackknife then keeps its own error.
  levels.errorScale = mean.error > 0.0 ? error / mean.error * lawScale : lawScale;
  LevelFigure& energy = levels.demonEnergy;
  energy.value = mean.mean;
  energy.reference = lawMean;
  LevelFigure& temperature = levels.demonTemperature;
  temperature.value = fitDemonTemperature(mean.mean);
  temperature.reference = fitDemonTemperature(lawMean);
  // Either mean can fail the fit, which needs one above 1. Without a value, the figure's error and
  // z() stay empty too.
  if (!temperature.value || !temperature.reference) {
    temperature.value.reset(); // nothing to compare it with
    temperature.missing = "the demon's mean energy is not above 1, so e^{-d/T} fits no T";
  }
  if (levels.batches == 0)
    return;
  // At a mean m = 2 the fitted T is 1.443, so an energy error of 0.01 becomes 1.443² / (2 · 1) ·
  // 0.01 = 0.0104 in T. A fitted value guarantees m > 1, hence a divisor above zero.
  energy.error = error * lawScale;
  // The fit is a function of the mean alone: its error follows from dT/dm = T² / (m (m - 1)).
  if (temperature.value)
    temperature.error =
        *temperature.value * *temperature.value / (mean.mean * (mean.mean - 1.0)) * *energy.error;
  levels.demonTest = testAgainstLaw(counts.grouped(levels.batches), levels.demon);
}

void analyseGas(LevelSummary& levels, const RunParameters& run, const RunSummary& summary) {
  const LevelCounts& counts = *levels.gasCounts;
  const std::size_t groups = std::max<std::size_t>(levels.batches, 1);
  const std::vector<std::vector<std::int64_t>> grouped = counts.grouped(groups);
  LevelFigure& temperature = levels.gasTemperature;
  if (run.particles == 1) {
    temperature.missing = summary.fit.missing; // the gas is particle 0
  } else {
    const TemperatureFit fit =
        fitTemperatureToCounts(grouped, summary.law, noEdge, levels.batches > 0);
    temperature.missing = fit.missing;
    if (fit.done) {
      temperature.value = fit.temperature;
      temperature.reference = fit.reference;
      if (fit.error)
        temperature.error = *fit.error * levels.errorScale;
      // Without batches the reason is already set by analyseLevels and must not be overwritten
      // here.
      if (levels.batches > 0 && !fit.error)
        temperature.errorMissing = "leaving a batch out leaves counts that fit no temperature";
    }
  }
  // The test needs batches but no fitted temperature, so it is made for a single particle too.
  if (levels.batches > 0)
    levels.gasTest = testAgainstLaw(grouped, levels.gas);
}

// A figure compared with a large-N reference that may be off by more than a tenth of its error
// bar is not compared, and a test of the same distribution not made (largeNTooCoarse).
void withholdCoarse(LevelFigure& figure, const StateLaw& law, double relativeError) {
  // Value, reference and error stay in place; a non-empty reason is enough to make z() return
  // nothing.
  if (figure.reference)
    figure.referenceMissing = largeNTooCoarse(law, relativeError, *figure.reference, figure.error);
}

void withholdTest(GoodnessOfFit& test, const std::string& reason) {
  // A test that was not made keeps its own reason, and an empty reason leaves the result standing.
  if (reason.empty() || !test.pValue)
    return;
  test.pValue.reset();
  test.statistic.reset();
  test.missing = reason;
}

void withholdCoarseReferences(LevelSummary& levels, const RunParameters& run, const StateLaw& law) {
  withholdCoarse(levels.demonEnergy, law, largeNDemonError(run.particles));
  withholdCoarse(levels.demonTemperature, law, largeNDemonError(run.particles));
  withholdCoarse(levels.gasTemperature, law, largeNParticleError(run.particles));
  withholdTest(levels.demonTest, !levels.demonEnergy.referenceMissing.empty()
                                     ? levels.demonEnergy.referenceMissing
                                     : levels.demonTemperature.referenceMissing);
  withholdTest(levels.gasTest, levels.gasTemperature.referenceMissing);
}

// Every figure missing for the same reason.
void markMissing(LevelSummary& levels, const std::string& reason) {
  levels.missing = reason;
  for (LevelFigure* figure :
       {&levels.demonEnergy, &levels.demonTemperature, &levels.gasTemperature}) {
    figure->missing = reason;
    figure->errorMissing = reason;
  }
  levels.demonTest.missing = levels.gasTest.missing = reason;
}

// Every occupied energy of the gas is the energy of a state.
void requireLevels(const LevelCounts& counts, const std::filesystem::path& file) {
  // A level is a sum of three squares of numbers from 1 up: 3 = 1 + 1 + 1 and 6 = 4 + 1 + 1 have
  // states, while 4 and 5 have none.
  const std::vector<std::int64_t> seen = counts.summed();
  const std::vector<std::int64_t> states = stateCounts(static_cast<int>(seen.size()) - 1);
  for (std::size_t e = 0; e < seen.size(); ++e)
    if (seen[e] > 0 && states[e] == 0)
      throw velda::Exception(file.string(), "energy " + std::to_string(e) +
                                                " is occupied, but no state (nx, ny, nz) has it");
}

// Raises the width of the tables that summed and grouped build, and never lowers it, so energies
// already counted stay in range. The sparse rows need no change.
void widen(LevelCounts& counts, std::size_t energies) {
  counts.energies = std::max(counts.energies, energies);
}

// A block's total of samples taken every k-th sweep, k dividing the block's sweeps.
bool isSampleTotal(std::int64_t total, BlockSampling sampling) {
  if (total <= 0 || total % sampling.perSample != 0)
    return false;
  // With 5 per sample, a total of 2500 is 500 samples, which divides 1000 sweeps: every second
  // one. A total of 1500 is 300 samples, which does not, and is refused.
  const std::int64_t samples = total / sampling.perSample;
  return samples <= sweepsPerBlock && sweepsPerBlock % samples == 0;
}

bool present(const std::filesystem::path& file) {
  // With an error_code, exists does not throw for a path it cannot examine; such a path counts as
  // absent.
  std::error_code error;
  return std::filesystem::exists(file, error);
}

} // namespace

std::optional<double> fitDemonTemperature(double mean) {
  // Negated so that NaN fails too. A mean of 1 would divide by zero below.
  if (!(mean > 1.0) || !std::isfinite(mean))
    return std::nullopt;
  return 1.0 / std::log(mean / (mean - 1.0));
}

// The sum is not divided by the table's total, so a share above the table adds nothing.
double LevelLaw::mean() const {
  double mean = 0.0;
  for (std::size_t e = 0; e < probability.size(); ++e)
    mean += static_cast<double>(e) * probability[e];
  return mean;
}

double LevelLaw::variance() const {
  const double m = mean();
  double variance = 0.0;
  for (std::size_t e = 0; e < probability.size(); ++e)
    variance += (static_cast<double>(e) - m) * (static_cast<double>(e) - m) * probability[e];
  return variance;
}

// Rounding can carry the sum slightly above 1; the clamp keeps the share from turning negative.
double LevelLaw::tail() const {
  return std::max(1.0 - std::accumulate(probability.begin(), probability.end(), 0.0), 0.0);
}

LevelLaw demonLaw(const RunParameters& run, const StateLaw& particleLaw) {
  // The demon takes what the ground state leaves: below TotEnergy, so it fits.
  const int most = static_cast<int>(mostForDemon(run.particles, run.totEnergy));
  LevelLaw law;
  law.exact = particleLaw.isExact();
  if (!law.exact) {
    const double temperature = particleLaw.largeNTemperature();
    const int top = largeNTop(temperature, most, 1.0);
    std::vector<double> logWeights(static_cast<std::size_t>(top) + 1, minusInfinity);
    // Entry 0 keeps minus infinity, which normalised turns into probability 0: the demon's least
    // energy is 1.
    for (int d = 1; d <= top; ++d)
      logWeights[static_cast<std::size_t>(d)] = -d / temperature;
    law.probability = normalised(logWeights);
    // The table ends where the infinite geometric law's tail is negligible; its sum is 1.
    return law;
  }
  // Entry E belongs to a gas energy of E, at most TotEnergy - 1 because the demon holds at least
  // 1. For one particle and TotEnergy = 10, the gas has 3 states at energy 9, 3 at 6 and 1 at 3,
  // so d = 1, 4 and 7 get 3/7, 3/7 and 1/7 and the other energies 0.
  const std::vector<double> logCounts = logNumberCounts(3 * run.particles, run.totEnergy - 1);
  std::vector<double> logWeights(static_cast<std::size_t>(most) + 1, minusInfinity);
  for (int d = 1; d <= most; ++d)
    logWeights[static_cast<std::size_t>(d)] =
        logCounts[static_cast<std::size_t>(run.totEnergy - d)];
  law.probability = normalised(logWeights);
  return law;
}

LevelLaw occupationLaw(const StateLaw& particleLaw) {
  LevelLaw law;
  law.exact = particleLaw.isExact();
  int top = particleLaw.highestEnergy();
  if (!law.exact)
    top = largeNTop(particleLaw.largeNTemperature(), top, 3.0);
  // Checked after the large-N form has shortened the table and before stateCounts is asked to fill
  // it.
  if (top > largestLevelTable)
    throw velda::Exception("Analysis", "the gas's levels reach energy " + std::to_string(top) +
                                           ", more than the " + std::to_string(largestLevelTable) +
                                           " the analysis counts one by one");
  const std::vector<std::int64_t> states = stateCounts(top);
  // Not renormalised afterwards, so that tail() reports the share the table leaves out.
  law.probability.assign(states.size(), 0.0);
  for (std::size_t e = 0; e < states.size(); ++e)
    if (states[e] > 0)
      law.probability[e] =
          static_cast<double>(states[e]) * particleLaw.probability(static_cast<int>(e));
  return law;
}

std::int64_t LevelCounts::total() const {
  const std::vector<std::int64_t> all = summed();
  return std::accumulate(all.begin(), all.end(), std::int64_t{0});
}

std::vector<std::int64_t> LevelCounts::summed() const {
  // Each stored energy must be below energies, which readLevelCounts ensures by taking the highest
  // one plus 1.
  std::vector<std::int64_t> all(perBlock.empty() ? 0 : energies, 0);
  for (const std::vector<Occupied>& block : perBlock)
    for (const Occupied& level : block)
      all[level.energy] += level.count;
  return all;
}

std::vector<std::vector<std::int64_t>> LevelCounts::grouped(std::size_t groups) const {
  // groups must be at least 1, or the first count would land outside the table; the callers turn
  // zero batches into one group or stop before.
  std::vector<std::vector<std::int64_t>> batches(groups, std::vector<std::int64_t>(energies, 0));
  for (std::size_t b = 0; b < perBlock.size(); ++b)
    for (const Occupied& level : perBlock[b])
      batches[groupOf(b, perBlock.size(), groups)][level.energy] += level.count;
  return batches;
}

LevelCounts readLevelCounts(const std::filesystem::path& file, const ResultFileFormat& format,
                            const RunParameters& run, int lowest, std::int64_t highest,
                            BlockSampling sampling) {
  const std::vector<BlockCount> rows = readBlockCounts(file, format);
  const int first = firstSampledBlock(run);
  const int blocks = sampledBlocks(run);
  int top = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BlockCount& row = rows[i];
    const std::string line = "line " + std::to_string(i + 3) + ": ";
    // This also keeps the index row.block - first, used further down, inside perBlock.
    if (row.block < first || row.block >= first + blocks)
      throw velda::Exception(file.string(), line + "block " + std::to_string(row.block) +
                                                " is not one of the sampled blocks " +
                                                std::to_string(first) + " ... " +
                                                std::to_string(first + blocks - 1) +
                                                "; are @equilibration and @cycles this run's?");
    if (row.energy < lowest || row.energy > highest)
      throw velda::Exception(file.string(), line + "energy " + std::to_string(row.energy) +
                                                " lies outside " + std::to_string(lowest) +
                                                " ... " + std::to_string(highest) +
                                                ", the energies of a run with these parameters");
    top = std::max(top, row.energy);
  }
  LevelCounts counts;
  // One slot per expected block, even if the file has no row for it: its sum then stays 0 and
  // fails the final check.
  counts.perBlock.resize(static_cast<std::size_t>(blocks));
  counts.energies = static_cast<std::size_t>(top) + 1;
  std::vector<std::int64_t> sums(counts.perBlock.size(), 0);
  for (const BlockCount& row : rows) { // by block, then by rising energy
    const auto b = static_cast<std::size_t>(row.block - first);
    counts.perBlock[b].push_back({static_cast<std::size_t>(row.energy), row.count});
    sums[b] += row.count;
  }
  counts.perBlockTotal = sampling.perSample * sweepsPerBlock;
  // The first block settles how often the gas was sampled, if its sum is a possible one. With 5
  // particles, 2500 there is then expected of each block; 2400 is 480 samples, no divisor of 1000,
  // so 5000 stays expected and that block is rejected.
  if (!sampling.everySweep && !sums.empty() && isSampleTotal(sums.front(), sampling))
    counts.perBlockTotal = sums.front();
  for (std::size_t b = 0; b < sums.size(); ++b)
    if (sums[b] != counts.perBlockTotal)
      throw velda::Exception(file.string(),
                             "block " + std::to_string(first + static_cast<int>(b)) + " counts " +
                                 std::to_string(sums[b]) + " where a run with these parameters " +
                                 "counts " + std::to_string(counts.perBlockTotal) +
                                 (sampling.everySweep ? "" : " (as in its first sampled block)") +
                                 ": incomplete or from another run");
  return counts;
}

std::optional<double> blockMeansError(const std::vector<double>& blockMeans) {
  const Autocorrelation correlation = integratedAutocorrelation(blockMeans);
  // Fewer than two means would leave the divisor blocks - 1 below without a positive value.
  if (!correlation.converged || blockMeans.size() < 2)
    return std::nullopt;
  const double blocks = static_cast<double>(blockMeans.size());
  const double mean = std::accumulate(blockMeans.begin(), blockMeans.end(), 0.0) / blocks;
  double scatter = 0.0;
  for (const double m : blockMeans)
    scatter += (m - mean) * (m - mean);
  // Blocks of a thousand sweeps correlate positively; a time below independent blocks' is
  // the noise of few lags, and would make the floor no floor.
  const double tau = std::max(correlation.tau, 0.5);
  // At tau = 0.5 this is the usual error of independent means: 2, 3, 4 and 3 have a scatter of 2
  // and give sqrt(2 / 3 / 4) = 0.41. A larger tau widens it by sqrt(2 tau).
  return std::sqrt(2.0 * tau * scatter / (blocks - 1.0) / blocks);
}

void takeDemonError(const RunParameters& run, RunSummary& summary, const LevelSummary& levels) {
  if (run.particles != 1 || !levels.demonEnergy.error)
    return;
  summary.energy.error = *levels.demonEnergy.error;
  summary.demonErrorBatches = levels.batches;
}

std::optional<double> LevelFigure::z() const {
  // An error of 0 or NaN gives no score either, as the last test is negated. A value of 2.1
  // against 2.0 with an error of 0.05 scores 2.
  if (!value || !error || !reference || !referenceMissing.empty() || !(*error > 0.0))
    return std::nullopt;
  return (*value - *reference) / *error;
}

LevelSummary unanalysedLevels() {
  LevelSummary levels;
  markMissing(levels, "the demon and the gas were not analysed");
  return levels;
}

LevelSummary analyseLevels(const std::filesystem::path& folder, const RunParameters& run,
                           const RunSummary& summary, bool cutOff) {
  LevelSummary levels;
  const std::filesystem::path demonFile = folder / demonDistributionFormat.name;
  const std::filesystem::path gasFile = folder / gasDistributionFormat.name;
  if (cutOff) {
    markMissing(levels, std::string("the run was cut off, and writes ") +
                            demonDistributionFormat.name + " and " + gasDistributionFormat.name +
                            " only at its end");
    return levels;
  }
  // Both files are needed. The message names the demon's if it is absent, even when the gas's is
  // too.
  if (!present(demonFile) || !present(gasFile)) {
    markMissing(levels, std::string("the run has no ") +
                            (present(demonFile) ? gasDistributionFormat.name
                                                : demonDistributionFormat.name) +
                            " (made by a morvath that did not observe the demon and the gas)");
    return levels;
  }
  levels.demon = demonLaw(run, summary.law);
  levels.gas = occupationLaw(summary.law);
  levels.demonCounts =
      readLevelCounts(demonFile, demonDistributionFormat, run, 1,
                      mostForDemon(run.particles, run.totEnergy), BlockSampling{1, true});
  // The simulator may count the gas on every k-th sweep only: the same in every block.
  levels.gasCounts = readLevelCounts(gasFile, gasDistributionFormat, run, 3,
                                     mostForParticle0(run.particles, run.totEnergy),
                                     BlockSampling{run.particles, false});
  requireLevels(*levels.gasCounts, gasFile);
  // The fit's energies are those of the law, whatever the counts reach.
  widen(*levels.demonCounts, levels.demon.probability.size());
  widen(*levels.gasCounts, levels.gas.probability.size());
  levels.blocks = levels.demonCounts->perBlock.size();
  // Leaves before the analysis, which would have no sample to take a mean of.
  if (levels.blocks == 0) {
    markMissing(levels, "no block was sampled");
    return levels;
  }
  // Three outcomes: particle 0 has no batches, and its reason is passed on; the blocks are too
  // few, and the reason names the cycles to run; or the batches are particle 0's, cut to one per
  // block at most.
  std::string noBatches = summary.batching.missing;
  if (summary.batching.batches > 0 && levels.blocks < leastBatches)
    noBatches = blocksTooFew(run, levels.blocks);
  else if (summary.batching.batches > 0)
    levels.batches = std::min(summary.batching.batches, levels.blocks);
  // Set before the analyses, because analyseGas may replace the gas's reason with a more specific
  // one.
  for (LevelFigure* figure :
       {&levels.demonEnergy, &levels.demonTemperature, &levels.gasTemperature})
    figure->errorMissing = levels.batches > 0 ? "" : noBatches;
  levels.demonTest.missing = levels.gasTest.missing = levels.batches > 0 ? "" : noBatches;
  analyseDemon(levels);
  analyseGas(levels, run, summary);
  withholdCoarseReferences(levels, run, summary.law);
  return levels;
}

} // namespace morvath::analysis
