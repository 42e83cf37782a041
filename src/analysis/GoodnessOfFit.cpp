#include "GoodnessOfFit.h"

#include "Estimators.h"
#include "StateCounts.h"

#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace morvath::analysis {
namespace {

constexpr double leastEffectiveExpectation = 5.0;
// Each lag of the correlation costs a pass over the samples; a correlation longer than this
// leaves too few independent samples for a test anyway.
constexpr std::size_t longestLag = 1000;
constexpr int ownCells = -1; // each state of the energy is a cell of its own
constexpr int noCell = -2;   // no state inside the edge, or a probability of 0

// How the states inside the edge form cells, energy by energy.
struct Cells {
  int edge = 0;
  std::vector<int> poolOf;              // per energy: a pool's index, ownCells or noCell
  std::vector<double> expectedPerState; // per energy
  std::vector<std::int64_t> states;     // per energy, inside the edge
  std::vector<double> poolExpected;     // per pool
};

// The highest energy a state inside the histogram may have under the law.
int highestHeldEnergy(const StateLaw& law, int edge) {
  const std::int64_t largest = std::max(edge - 1, 0);
  return static_cast<int>(std::min<std::int64_t>(law.highestEnergy(), 3 * largest * largest));
}

Shell shellAt(const std::vector<Shell>& shells, std::size_t energy) {
  return energy < shells.size() ? shells[energy] : Shell{};
}

// Samples at energies without room for them: no state inside the edge, a law of 0, or more
// occupied rows than there are states.
std::int64_t forbiddenSamples(const std::vector<Shell>& shells,
                              const std::vector<std::int64_t>& states, const StateLaw& law) {
  std::int64_t forbidden = 0;
  for (std::size_t e = 0; e < shells.size(); ++e) {
    const std::int64_t room = e < states.size() ? states[e] : 0;
    if (shells[e].rows > room ||
        (shells[e].total > 0 && law.probability(static_cast<int>(e)) == 0.0))
      forbidden += shells[e].total;
  }
  return forbidden;
}

Cells makeCells(const StateLaw& law, int edge, double samples, double leastExpected) {
  Cells cells;
  cells.edge = edge;
  cells.states = stateCounts(highestHeldEnergy(law, edge), edge);
  cells.poolOf.assign(cells.states.size(), noCell);
  cells.expectedPerState.assign(cells.states.size(), 0.0);
  const double held = heldProbability(law, edge);
  double pending = 0.0; // expected count of the pool being filled
  for (std::size_t e = 0; e < cells.states.size(); ++e) {
    const double expected = samples * law.probability(static_cast<int>(e)) / held;
    if (cells.states[e] == 0 || expected == 0.0)
      continue;
    cells.expectedPerState[e] = expected;
    if (expected >= leastExpected) {
      cells.poolOf[e] = ownCells;
      continue;
    }
    cells.poolOf[e] = static_cast<int>(cells.poolExpected.size());
    pending += static_cast<double>(cells.states[e]) * expected;
    if (pending >= leastExpected) {
      cells.poolExpected.push_back(pending);
      pending = 0.0;
    }
  }
  if (pending > 0.0) { // the highest energies' remainder joins the pool below it
    if (cells.poolExpected.empty()) {
      cells.poolExpected.push_back(pending);
      return cells;
    }
    cells.poolExpected.back() += pending;
    const int pools = static_cast<int>(cells.poolExpected.size());
    std::replace(cells.poolOf.begin(), cells.poolOf.end(), pools, pools - 1);
  }
  return cells;
}

// The chi² sum over all cells, and how many cells there are.
std::pair<double, std::size_t> chiSquareSum(const Cells& cells, const std::vector<Shell>& shells) {
  double sum = 0.0;
  std::size_t count = 0;
  std::vector<double> poolObserved(cells.poolExpected.size(), 0.0);
  for (std::size_t e = 0; e < cells.poolOf.size(); ++e) {
    const Shell shell = shellAt(shells, e);
    if (cells.poolOf[e] >= 0) {
      poolObserved[static_cast<std::size_t>(cells.poolOf[e])] += static_cast<double>(shell.total);
    } else if (cells.poolOf[e] == ownCells) {
      // Sum over the energy's states of (count - expected)² / expected, unoccupied ones included.
      const double expected = cells.expectedPerState[e];
      const double states = static_cast<double>(cells.states[e]);
      sum += (shell.sumOfSquares - 2.0 * expected * static_cast<double>(shell.total)) / expected +
             states * expected;
      count += cells.states[e];
    }
  }
  for (std::size_t pool = 0; pool < poolObserved.size(); ++pool) {
    const double difference = poolObserved[pool] - cells.poolExpected[pool];
    sum += difference * difference / cells.poolExpected[pool];
  }
  return {sum, count + poolObserved.size()};
}

// The cell of each sample as a dense index; samples in no cell (outside the edge among them)
// share one more index.
std::vector<int> cellSequence(const std::vector<SweepRecord>& sampled, const Cells& cells) {
  std::map<std::array<int, 3>, int> ownCellIndex;
  const int pools = static_cast<int>(cells.poolExpected.size());
  std::vector<int> sequence;
  sequence.reserve(sampled.size());
  for (const SweepRecord& s : sampled) {
    const std::size_t e = static_cast<std::size_t>(s.energy);
    const bool inside = std::max({s.nx, s.ny, s.nz}) < cells.edge && e < cells.poolOf.size();
    const int poolOf = inside ? cells.poolOf[e] : noCell;
    if (poolOf >= 0) {
      sequence.push_back(poolOf);
    } else if (poolOf == ownCells) {
      const auto inserted = ownCellIndex.try_emplace(
          {s.nx, s.ny, s.nz}, pools + 1 + static_cast<int>(ownCellIndex.size()));
      sequence.push_back(inserted.first->second);
    } else {
      sequence.push_back(pools);
    }
  }
  return sequence;
}

// How much the correlation of the samples inflates chi² (see the header): tau in g = 2 tau.
Autocorrelation chiSquareCorrelation(const std::vector<int>& sequence) {
  const std::size_t n = sequence.size();
  std::vector<double> count(
      static_cast<std::size_t>(*std::max_element(sequence.begin(), sequence.end())) + 1, 0.0);
  for (const int cell : sequence)
    ++count[static_cast<std::size_t>(cell)];
  const double occupied = static_cast<double>(
      std::count_if(count.begin(), count.end(), [](double c) { return c > 0.0; }));
  if (occupied < 2.0)
    return Autocorrelation{};
  const auto rho = [&](std::size_t t) {
    double coincidences = 0.0; // sum over pairs in one cell of 1 / p_c
    for (std::size_t i = 0; i + t < n; ++i)
      if (sequence[i] == sequence[i + t])
        coincidences += static_cast<double>(n) / count[static_cast<std::size_t>(sequence[i])];
    return (coincidences / static_cast<double>(n - t) - 1.0) / (occupied - 1.0);
  };
  return windowedAutocorrelation(rho, std::min(n / 2, longestLag));
}

} // namespace

double heldProbability(const StateLaw& law, int edge) {
  const std::vector<std::int64_t> states = stateCounts(highestHeldEnergy(law, edge), edge);
  double probability = 0.0;
  for (std::size_t e = 0; e < states.size(); ++e)
    probability += static_cast<double>(states[e]) * law.probability(static_cast<int>(e));
  return probability;
}

GoodnessOfFit chiSquareTest(const std::vector<StateCount>& histogram,
                            const std::vector<SweepRecord>& sampledSweeps, const StateLaw& law,
                            int edge, double cellInefficiency) {
  const std::vector<Shell> shells = shellsOf(histogram);
  const double samples = static_cast<double>(totalCount(histogram));
  GoodnessOfFit result;
  result.forbidden = forbiddenSamples(shells, stateCounts(highestHeldEnergy(law, edge), edge), law);
  if (result.forbidden > 0) {
    result.chiSquare = std::numeric_limits<double>::infinity();
    result.pValue = 0.0;
    return result;
  }
  if (samples == 0.0 || sampledSweeps.empty())
    return result;
  Cells cells =
      makeCells(law, edge, samples, leastEffectiveExpectation * std::max(cellInefficiency, 1.0));
  const auto [chiSquare, cellCount] = chiSquareSum(cells, shells);
  const Autocorrelation correlation = chiSquareCorrelation(cellSequence(sampledSweeps, cells));
  result.inefficiency = std::max(2.0 * correlation.tau, 1.0);
  result.inefficiencyMeasured = correlation.converged;
  result.chiSquare = chiSquare / result.inefficiency;
  result.degreesOfFreedom = cellCount > 0 ? cellCount - 1 : 0;
  // GSL aborts the process on arguments outside its domain; a sum that is not finite has no p.
  if (!std::isfinite(result.chiSquare))
    result.pValue = 0.0;
  else if (result.degreesOfFreedom > 0)
    result.pValue = gsl_cdf_chisq_Q(result.chiSquare, static_cast<double>(result.degreesOfFreedom));
  return result;
}

} // namespace morvath::analysis
