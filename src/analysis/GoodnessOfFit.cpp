#include "GoodnessOfFit.h"

#include "Estimators.h"
#include "StateCounts.h"

#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>

namespace morvath::analysis {
namespace {

constexpr double leastEffectiveExpectation = 5.0;
constexpr int ownCells = -1; // each state of the energy is a cell of its own
constexpr int noCell = -2;   // no state inside the edge, or a probability of 0

struct Pool {
  double expected = 0.0;
  double observed = 0.0;
};

// How the states inside the edge form cells, energy by energy.
struct Cells {
  std::vector<int> poolOf;              // per energy: a pool's index, ownCells or noCell
  std::vector<double> expectedPerState; // per energy
  std::vector<std::int64_t> states;     // per energy, inside the edge
  std::vector<Pool> pools;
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
  cells.states = stateCounts(highestHeldEnergy(law, edge), edge);
  cells.poolOf.assign(cells.states.size(), noCell);
  cells.expectedPerState.assign(cells.states.size(), 0.0);
  const double held = heldProbability(law, edge);
  Pool pending;
  for (std::size_t e = 0; e < cells.states.size(); ++e) {
    const double expected = samples * law.probability(static_cast<int>(e)) / held;
    if (cells.states[e] == 0 || expected == 0.0)
      continue;
    cells.expectedPerState[e] = expected;
    if (expected >= leastExpected) {
      cells.poolOf[e] = ownCells;
      continue;
    }
    cells.poolOf[e] = static_cast<int>(cells.pools.size());
    pending.expected += static_cast<double>(cells.states[e]) * expected;
    if (pending.expected >= leastExpected) {
      cells.pools.push_back(pending);
      pending = Pool{};
    }
  }
  if (pending.expected > 0.0) { // the highest energies' remainder joins the pool below it
    if (cells.pools.empty()) {
      cells.pools.push_back(pending);
      return cells;
    }
    cells.pools.back().expected += pending.expected;
    std::replace(cells.poolOf.begin(), cells.poolOf.end(), static_cast<int>(cells.pools.size()),
                 static_cast<int>(cells.pools.size()) - 1);
  }
  return cells;
}

// The chi² sum over all cells, and how many cells there are.
std::pair<double, std::size_t> chiSquareSum(Cells& cells, const std::vector<Shell>& shells) {
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t e = 0; e < cells.poolOf.size(); ++e) {
    const Shell shell = shellAt(shells, e);
    if (cells.poolOf[e] >= 0) {
      cells.pools[static_cast<std::size_t>(cells.poolOf[e])].observed +=
          static_cast<double>(shell.total);
    } else if (cells.poolOf[e] == ownCells) {
      // Sum over the energy's states of (count - expected)² / expected, unoccupied ones included.
      const double expected = cells.expectedPerState[e];
      const double states = static_cast<double>(cells.states[e]);
      sum += (shell.sumOfSquares - 2.0 * expected * static_cast<double>(shell.total)) / expected +
             states * expected;
      count += cells.states[e];
    }
  }
  for (const Pool& pool : cells.pools)
    sum += (pool.observed - pool.expected) * (pool.observed - pool.expected) / pool.expected;
  return {sum, count + cells.pools.size()};
}

// The cell of each sample as a dense index; samples in no cell share one more index.
std::vector<int> cellSequence(const std::vector<SweepRecord>& sampled, const Cells& cells) {
  std::map<std::array<int, 3>, int> ownCellIndex;
  const int pools = static_cast<int>(cells.pools.size());
  std::vector<int> sequence;
  sequence.reserve(sampled.size());
  for (const SweepRecord& s : sampled) {
    const std::size_t e = static_cast<std::size_t>(s.energy);
    const int poolOf = e < cells.poolOf.size() ? cells.poolOf[e] : noCell;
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

// g: how much the correlation of the samples inflates chi² (see the header).
double chiSquareInefficiency(const std::vector<int>& sequence) {
  const std::size_t n = sequence.size();
  std::vector<double> count(
      static_cast<std::size_t>(*std::max_element(sequence.begin(), sequence.end())) + 1, 0.0);
  for (const int cell : sequence)
    ++count[static_cast<std::size_t>(cell)];
  const double occupied = static_cast<double>(
      std::count_if(count.begin(), count.end(), [](double c) { return c > 0.0; }));
  if (occupied < 2.0)
    return 1.0;
  const auto rho = [&](std::size_t t) {
    double coincidences = 0.0; // sum over pairs in one cell of 1 / p_c
    for (std::size_t i = 0; i + t < n; ++i)
      if (sequence[i] == sequence[i + t])
        coincidences += static_cast<double>(n) / count[static_cast<std::size_t>(sequence[i])];
    return (coincidences / static_cast<double>(n - t) - 1.0) / (occupied - 1.0);
  };
  return std::max(2.0 * windowedAutocorrelation(rho, n / 2).tau, 1.0);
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
  result.inefficiency = chiSquareInefficiency(cellSequence(sampledSweeps, cells));
  result.chiSquare = chiSquare / result.inefficiency;
  result.degreesOfFreedom = cellCount > 0 ? cellCount - 1 : 0;
  if (result.degreesOfFreedom > 0)
    result.pValue = gsl_cdf_chisq_Q(result.chiSquare, static_cast<double>(result.degreesOfFreedom));
  return result;
}

} // namespace morvath::analysis
