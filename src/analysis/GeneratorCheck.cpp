#include "GeneratorCheck.h"

#include "ExactLaw.h"
#include "Exception.h"
#include "GoodnessOfFit.h"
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
#include <tuple>
#include <vector>

namespace morvath::analysis {
namespace {

// Cells of at least this probability keep the histogram test at 40 cells or fewer, far below
// the hundreds of batches it needs to estimate their covariance.
constexpr double smallestCellProbability = 1.0 / 40;

// Particle 0's states grouped into cells: a state of probability 1/40 or more is a cell of its
// own, the others are pooled in order of energy (then nx, ny, nz) until a cell is that large.
// Pooling states rather than energies keeps an unequal share of nx, ny, nz in view.
class StateCells {
public:
  explicit StateCells(const StateLaw& law) {
    const int highest = law.highestEnergy();
    largest = static_cast<int>(std::sqrt(std::max(highest - 2, 0)));
    const std::size_t side = static_cast<std::size_t>(largest) + 1;
    cellIndex.assign(side * side * side, 0);
    for (const State& state : statesByEnergy(highest)) {
      const double p = law.probability(state.energy);
      if (cellProbabilities.empty() || cellProbabilities.back() >= smallestCellProbability)
        cellProbabilities.push_back(0.0);
      cellProbabilities.back() += p;
      cellIndex[indexOf(state.x, state.y, state.z)] = cellProbabilities.size() - 1;
    }
    mergeSmallLastCell();
  }

  std::size_t count() const { return cellProbabilities.size(); }
  const std::vector<double>& probabilities() const { return cellProbabilities; }
  std::size_t cellOf(const std::array<int, 3>& n) const {
    return cellIndex[indexOf(n[0], n[1], n[2])];
  }

private:
  struct State {
    int energy, x, y, z;
  };

  std::vector<State> statesByEnergy(int highest) const {
    std::vector<State> states;
    for (int x = 1; x <= largest; ++x)
      for (int y = 1; y <= largest; ++y)
        for (int z = 1; z <= largest; ++z)
          if (x * x + y * y + z * z <= highest)
            states.push_back({x * x + y * y + z * z, x, y, z});
    std::sort(states.begin(), states.end(), [](const State& a, const State& b) {
      return std::tie(a.energy, a.x, a.y, a.z) < std::tie(b.energy, b.x, b.y, b.z);
    });
    return states;
  }

  void mergeSmallLastCell() {
    if (cellProbabilities.size() < 2 || cellProbabilities.back() >= smallestCellProbability)
      return;
    const std::size_t last = cellProbabilities.size() - 1;
    cellProbabilities[last - 1] += cellProbabilities[last];
    cellProbabilities.pop_back();
    std::replace(cellIndex.begin(), cellIndex.end(), last, last - 1);
  }

  std::size_t indexOf(int x, int y, int z) const {
    const std::size_t side = static_cast<std::size_t>(largest) + 1;
    return (static_cast<std::size_t>(x) * side + static_cast<std::size_t>(y)) * side +
           static_cast<std::size_t>(z);
  }

  int largest = 0; // the largest quantum number the law allows
  std::vector<double> cellProbabilities;
  std::vector<std::size_t> cellIndex;
};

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
    gas.ApplySweep(choices, 0, 0);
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
                      const StateCells& cells) {
  const std::size_t batches = static_cast<std::size_t>(setting.batches);
  BatchMeans means{Eigen::VectorXd(setting.batches), Eigen::VectorXd(setting.batches),
                   CellBatches{std::vector<std::vector<std::int64_t>>(
                                   batches, std::vector<std::int64_t>(cells.count(), 0)),
                               std::vector<std::int64_t>(batches, setting.batchSweeps)}};
  const double trialsPerBatch = 3.0 * setting.particles * setting.batchSweeps;
  for (int batch = 0; batch < setting.batches; ++batch) {
    const std::int64_t acceptedBefore = sweeps.state().GetAcceptedMoves();
    double energySum = 0.0;
    for (int i = 0; i < setting.batchSweeps; ++i) {
      sweeps.sweep();
      const std::array<int, 3> n = sweeps.state().GetParticleNumbers(0);
      energySum += n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
      ++means.cells.counts[static_cast<std::size_t>(batch)][cells.cellOf(n)];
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
  const StateCells cells(law);
  if (setting.batches <= static_cast<int>(cells.count()) || setting.batchSweeps < 1)
    throw velda::Exception("Generator check", "more batches than the " +
                                                  std::to_string(cells.count()) +
                                                  " cells of the histogram are needed");
  SeededSweeps sweeps(generator, setting, firstSeed);
  for (int i = 0; i < setting.equilibrationSweeps; ++i)
    sweeps.sweep();
  const BatchMeans means = runBatches(sweeps, setting, cells);
  GeneratorCheck check;
  check.energy = meanTest(means.energy, law.meanEnergy());
  check.acceptance =
      meanTest(means.acceptance, exactAcceptanceRatio(setting.particles, setting.totEnergy));
  check.histogram = histogramTest(means.cells, cells.probabilities());
  check.cells = cells.count();
  return check;
}

} // namespace morvath::analysis
