#include "GeneratorCheck.h"

#include "ExactLaw.h"
#include "Exception.h"
#include "GoodnessOfFit.h"
#include "GslTypes.h"
#include "MorvathSys.h"
#include "TrialDraws.h"

#include <Eigen/Core>
#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace morvath::analysis {
namespace {

// Cells of at least this probability keep the histogram test at 40 cells or fewer, far below
// the hundreds of batches it needs to estimate their covariance.
constexpr double smallestCellProbability = 1.0 / 40;

// Particle 0's states grouped into cells of probability 1/40 or more, pooled state by state in
// order of energy (then nx, ny, nz): pooling states rather than energies keeps an unequal share
// of nx, ny, nz in view. The edge lies beyond the largest quantum number the law allows.
CellPartition stateCells(const StateLaw& law) {
  const int largest = static_cast<int>(std::sqrt(std::max(law.highestEnergy() - 2, 0)));
  return CellPartition(law, largest + 1, 1.0, smallestCellProbability,
                       CellPartition::Pooling::byState);
}

// The cell of particle 0's state; the gas keeps its energy, so the law allows every state it
// reaches.
std::size_t cellOf(const CellPartition& cells, const std::array<int, 3>& n) {
  const int cell = cells.cellOf({n[0] * n[0] + n[1] * n[1] + n[2] * n[2], n[0], n[1], n[2]});
  if (cell == CellPartition::forbidden)
    throw velda::Exception("Generator check", "the gas reached a state that the law rules out");
  return static_cast<std::size_t>(cell);
}

// What each batch of sweeps gave: particle 0's mean energy, the share of accepted trials and
// the samples in each cell.
struct BatchMeans {
  Eigen::VectorXd energy;
  Eigen::VectorXd acceptance;
  CellBatches cells;
};

// Sweeps that draw their trials as a run does, seed after seed.
class SeededSweeps {
public:
  SeededSweeps(GeneratorType generator, const GeneratorCheckSetting& setting,
               unsigned long firstSeed)
      : numPart(setting.particles), edge(0), totEnergy(setting.totEnergy),
        draws(makeTrialDraws(generator, numPart)), placed(3 * static_cast<std::size_t>(numPart)),
        choices(placed.size()), seed(firstSeed) {}

  // The next sweep, applied without sampling into the gas's histogram.
  void sweep() {
    draws->seed(seed++);
    draws->draw(placed.data(), placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) // back from the place in the matrix
      choices[i] = {placed[i].place % numPart, placed[i].place / numPart, placed[i].step()};
    gas.applySweep(choices, 0, 0);
  }

  const MorvathSys& state() const { return gas; }

private:
  // The gas takes its sizes by reference. Its histogram has no cells (edge 0): the check sorts
  // particle 0's states into cells of its own.
  int numPart;
  int edge;
  int totEnergy;
  MorvathSys gas{numPart, edge, totEnergy};
  std::unique_ptr<TrialDraws> draws;
  std::vector<PlacedTrial> placed;
  std::vector<TrialChoice> choices;
  unsigned long seed;
};

BatchMeans runBatches(SeededSweeps& sweeps, const GeneratorCheckSetting& setting,
                      const CellPartition& cells) {
  const std::size_t batches = static_cast<std::size_t>(setting.batches);
  BatchMeans means{Eigen::VectorXd(setting.batches), Eigen::VectorXd(setting.batches),
                   CellBatches{std::vector<std::vector<std::int64_t>>(
                                   batches, std::vector<std::int64_t>(cells.size(), 0)),
                               std::vector<std::int64_t>(batches, setting.batchSweeps)}};
  const double trialsPerBatch = 3.0 * setting.particles * setting.batchSweeps;
  for (int batch = 0; batch < setting.batches; ++batch) {
    const std::int64_t acceptedBefore = sweeps.state().GetAcceptedMoves();
    double energySum = 0.0;
    for (int i = 0; i < setting.batchSweeps; ++i) {
      sweeps.sweep();
      const std::array<int, 3> n = sweeps.state().particleNumbers(0);
      energySum += n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
      ++means.cells.counts[static_cast<std::size_t>(batch)][cellOf(cells, n)];
    }
    means.energy(batch) = energySum / setting.batchSweeps;
    means.acceptance(batch) =
        static_cast<double>(sweeps.state().GetAcceptedMoves() - acceptedBefore) / trialsPerBatch;
  }
  return means;
}

// Student's t of the batch means against the exact mean, two-sided.
BatchTest meanTest(const Eigen::VectorXd& batchMeans, double exact) {
  const double batches = static_cast<double>(batchMeans.size());
  const double mean = batchMeans.mean();
  const double variance = (batchMeans.array() - mean).square().sum() / (batches - 1);
  const double t = (mean - exact) / std::sqrt(variance / batches);
  if (std::isnan(t)) // no scatter and no difference
    return {0.0, 1.0};
  return {t, 2.0 * gsl_cdf_tdist_Q(std::abs(t), batches - 1)};
}

// Hotelling's T² of the batches' cell frequencies against the exact probabilities
// (hotellingTest), given as its F. A cell whose frequency is the same in every batch leaves
// the test no p-value; here it fails the check, as a correct gas scatters every cell.
BatchTest histogramTest(const CellBatches& batches, const std::vector<double>& exact) {
  if (exact.size() < 2)
    return {0.0, 1.0};
  const GoodnessOfFit test = hotellingTest(batches, exact, 0);
  if (!test.pValue)
    return {std::numeric_limits<double>::infinity(), 0.0};
  return {*test.fisherF, *test.pValue};
}

} // namespace

double GeneratorCheck::pValue() const {
  return std::min(1.0, 3.0 * std::min({energy.pValue, acceptance.pValue, histogram.pValue}));
}

GeneratorCheck checkGenerator(const gsl_rng_type* type, const GeneratorCheckSetting& setting,
                              unsigned long firstSeed) {
  return checkGenerator(generatorType(type), setting, firstSeed);
}

GeneratorCheck checkGenerator(GeneratorType generator, const GeneratorCheckSetting& setting,
                              unsigned long firstSeed) {
  const StateLaw law = particleStateLaw(setting.particles, setting.totEnergy);
  const CellPartition cells = stateCells(law);
  if (setting.batches <= static_cast<int>(cells.size()) || setting.batchSweeps < 1)
    throw velda::Exception("Generator check", "more batches than the " +
                                                  std::to_string(cells.size()) +
                                                  " cells of the histogram are needed");
  SeededSweeps sweeps(generator, setting, firstSeed);
  for (int i = 0; i < setting.equilibrationSweeps; ++i)
    sweeps.sweep();
  const BatchMeans means = runBatches(sweeps, setting, cells);
  GeneratorCheck check;
  check.energy = meanTest(means.energy, law.meanEnergy());
  check.acceptance =
      meanTest(means.acceptance, exactAcceptanceRatio(setting.particles, setting.totEnergy));
  check.histogram = histogramTest(means.cells, cells.probability());
  check.cells = cells.size();
  return check;
}

} // namespace morvath::analysis
