#include "GoodnessOfFit.h"

#include "Exception.h"
#include "StateCounts.h"

#include <Eigen/Dense>
#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace morvath::analysis {
namespace {

constexpr int ownCells = -2; // each state of the energy is a cell of its own
// Counting the states up to this energy takes about a second; beyond it the analysis refuses.
constexpr std::int64_t largestCountedEnergy = std::int64_t{1} << 20;
// The large-N law's states above 3 + tailTemperatures · T together weigh less than e^-60.
constexpr double tailTemperatures = 80.0;

void forEachStateOf(int energy, int edge, const std::function<void(int, int, int)>& visit) {
  for (int x = 1; x < edge && x * x + 2 <= energy; ++x)
    for (int y = 1; y < edge && x * x + y * y + 1 <= energy; ++y) {
      const int zz = energy - x * x - y * y;
      const int z = static_cast<int>(std::lround(std::sqrt(zz)));
      if (z >= 1 && z < edge && z * z == zz)
        visit(x, y, z);
    }
}

// Whether the law allows a state with a quantum number at the edge or beyond, or of an energy
// above the highest counted.
bool leavesStatesOut(const StateLaw& law, int edge, int highestCounted) {
  const std::int64_t largest = std::max(edge - 1, 0);
  return std::int64_t{edge} * edge + 2 <= law.highestEnergy() ||
         highestCounted < std::min<std::int64_t>(law.highestEnergy(), 3 * largest * largest);
}

} // namespace

int highestCountedEnergy(const StateLaw& law, int edge) {
  const std::int64_t largest = std::max(edge - 1, 0);
  std::int64_t top = std::min<std::int64_t>(law.highestEnergy(), 3 * largest * largest);
  if (!law.isExact())
    top = std::min(top, static_cast<std::int64_t>(
                            std::ceil(3.0 + tailTemperatures * law.largeNTemperature())));
  if (top > largestCountedEnergy)
    throw velda::Exception("Analysis", "@MaxEnergy " + std::to_string(edge) +
                                           " holds states of energies up to " +
                                           std::to_string(top) + ", more than the " +
                                           std::to_string(largestCountedEnergy) +
                                           " that the test of the histogram counts");
  return static_cast<int>(top);
}

CellPartition::CellPartition(const StateLaw& law, int histogramEdge, double samples,
                             double leastExpected, Pooling pooling)
    : edge(histogramEdge), highestEnergy(law.highestEnergy()) {
  const std::vector<std::int64_t> states =
      stateCounts(highestCountedEnergy(law, histogramEdge), histogramEdge);
  cellOfEnergy.assign(states.size(), forbidden);
  int pool = forbidden; // the pool being filled
  const auto addToPool = [&](double probability) {
    if (pool == forbidden) {
      pool = static_cast<int>(probabilities.size());
      probabilities.push_back(0.0);
    }
    probabilities[static_cast<std::size_t>(pool)] += probability;
    const int filled = pool;
    if (samples * probabilities[static_cast<std::size_t>(pool)] >= leastExpected)
      pool = forbidden;
    return filled;
  };
  double held = 0.0;
  for (std::size_t e = 0; e < states.size(); ++e) {
    const double perState = law.probability(static_cast<int>(e));
    if (states[e] == 0 || perState == 0.0)
      continue;
    held += static_cast<double>(states[e]) * perState;
    if (pooling == Pooling::byState) {
      cellOfEnergy[e] = ownCells;
      forEachStateOf(static_cast<int>(e), edge, [&](int x, int y, int z) {
        own[{x, y, z}] = addToPool(perState);
      });
    } else if (samples * perState >= leastExpected) {
      cellOfEnergy[e] = ownCells;
      forEachStateOf(static_cast<int>(e), edge, [&](int x, int y, int z) {
        own[{x, y, z}] = static_cast<int>(probabilities.size());
        probabilities.push_back(perState);
      });
    } else {
      cellOfEnergy[e] = addToPool(static_cast<double>(states[e]) * perState);
    }
  }
  if (pooling == Pooling::byEnergy ||
      leavesStatesOut(law, edge, static_cast<int>(states.size()) - 1))
    restCell = addToPool(std::max(1.0 - held, 0.0));
  if (pool != forbidden && probabilities.size() > 1)
    mergeCell(pool, pool > 0 ? pool - 1 : pool + 1);
}

// A pool expected too seldom joins a neighbouring cell; the cells above it move down by one.
void CellPartition::mergeCell(int from, int into) {
  probabilities[static_cast<std::size_t>(into)] += probabilities[static_cast<std::size_t>(from)];
  probabilities.erase(probabilities.begin() + from);
  const auto renumber = [&](int& cell) {
    if (cell == from)
      cell = into;
    if (cell > from)
      --cell;
  };
  for (int& cell : cellOfEnergy)
    renumber(cell);
  for (auto& entry : own)
    renumber(entry.second);
  renumber(restCell);
}

int CellPartition::cellOf(const SweepRecord& state) const {
  if (state.energy < 3 || state.energy > highestEnergy)
    return forbidden;
  const std::size_t e = static_cast<std::size_t>(state.energy);
  if (std::max({state.nx, state.ny, state.nz}) >= edge || e >= cellOfEnergy.size())
    return restCell;
  if (cellOfEnergy[e] != ownCells)
    return cellOfEnergy[e];
  const auto found = own.find({state.nx, state.ny, state.nz});
  return found == own.end() ? forbidden : found->second;
}

GoodnessOfFit hotellingTest(const CellBatches& batches, const std::vector<double>& probabilities,
                            std::int64_t forbidden, double covarianceScale) {
  GoodnessOfFit result;
  result.cells = probabilities.size();
  result.covarianceScale = covarianceScale;
  result.forbidden = forbidden;
  std::vector<std::size_t> used; // batches holding samples
  double samples = 0.0;
  for (std::size_t b = 0; b < batches.samples.size(); ++b)
    if (batches.samples[b] > 0) {
      used.push_back(b);
      samples += static_cast<double>(batches.samples[b]);
    }
  result.batches = used.size();
  if (forbidden > 0) {
    result.pValue = 0.0;
    result.missing = std::to_string(forbidden) + " samples in states that the law rules out";
    return result;
  }
  const Eigen::Index k = static_cast<Eigen::Index>(probabilities.size()) - 1; // the last follows
  const double batchCount = static_cast<double>(used.size());
  if (k < 1) {
    result.missing = "the samples fill only one cell, so there is nothing to test";
    return result;
  }
  if (batchCount <= static_cast<double>(k) + 1.0) {
    result.missing = std::to_string(used.size()) + " batches are too few for " +
                     std::to_string(probabilities.size()) + " cells";
    return result;
  }
  Eigen::VectorXd expected(k);
  Eigen::VectorXd mean = Eigen::VectorXd::Zero(k);
  for (Eigen::Index c = 0; c < k; ++c)
    expected(c) = probabilities[static_cast<std::size_t>(c)];
  std::vector<Eigen::VectorXd> frequencies;
  for (const std::size_t b : used) {
    Eigen::VectorXd f(k);
    for (Eigen::Index c = 0; c < k; ++c)
      f(c) = static_cast<double>(batches.counts[b][static_cast<std::size_t>(c)]);
    mean += f / samples;
    frequencies.push_back(f / static_cast<double>(batches.samples[b]));
  }
  // The covariance of the run's frequencies, from the scatter of the batches' frequencies,
  // each weighted by its share of the samples (batches of a run cut off may differ in size).
  Eigen::MatrixXd covariance = Eigen::MatrixXd::Zero(k, k);
  for (std::size_t i = 0; i < used.size(); ++i) {
    const double share = static_cast<double>(batches.samples[used[i]]) / samples;
    const Eigen::VectorXd deviation = share * (frequencies[i] - mean);
    covariance += deviation * deviation.transpose();
  }
  covariance *= batchCount / (batchCount - 1.0) * covarianceScale;
  const Eigen::VectorXd difference = mean - expected;
  // A cell whose frequency is the same in every batch (seen in none, or only in one state
  // throughout) varies less than round-off: its covariance is singular in effect.
  const Eigen::VectorXd independent = expected.cwiseProduct(Eigen::VectorXd::Ones(k) - expected);
  const bool singular =
      (covariance.diagonal().array() <= 1e-9 * independent.array() / samples).any();
  const Eigen::LLT<Eigen::MatrixXd> factor(covariance);
  const double statistic =
      factor.info() == Eigen::Success ? difference.dot(factor.solve(difference)) : 0.0;
  const double dimensions = static_cast<double>(k);
  const double f = (batchCount - dimensions) / (dimensions * (batchCount - 1.0)) * statistic;
  // GSL aborts the process on arguments outside its domain: a singular covariance (a cell
  // seen in no batch, or in every batch alike) has no p-value.
  if (singular || factor.info() != Eigen::Success || !std::isfinite(f) || f < 0.0) {
    result.missing = "the cells' frequencies do not vary independently between the batches "
                     "(a cell seen in no batch), so their covariance cannot be inverted";
    return result;
  }
  // Independent samples: covariance (diag(p) - p pᵀ) / n, whose inverse is
  // n (diag(1/p) + 1 1ᵀ / p_last).
  result.inefficiency = samples *
                        (covariance.diagonal().cwiseQuotient(expected).sum() +
                         covariance.sum() / probabilities.back()) /
                        dimensions;
  result.statistic = statistic;
  result.fisherF = f;
  result.pValue = gsl_cdf_fdist_Q(f, dimensions, batchCount - dimensions);
  return result;
}

void poolCells(CellBatches& batches, std::vector<double>& probabilities, std::size_t cells) {
  const std::size_t before = probabilities.size();
  if (cells >= before || cells == 0)
    return;
  // Neighbouring cells share a group by where the middle of their probability falls, so the
  // groups are about equally likely; groups that no cell falls into do not count.
  std::vector<std::size_t> group(before);
  double below = 0.0;
  std::size_t groups = 0;
  std::size_t last = 0;
  for (std::size_t c = 0; c < before; ++c) {
    const double middle = below + 0.5 * probabilities[c];
    const std::size_t g =
        std::min(static_cast<std::size_t>(middle * static_cast<double>(cells)), cells - 1);
    if (c == 0 || g != last)
      ++groups;
    last = g;
    group[c] = groups - 1;
    below += probabilities[c];
  }
  std::vector<double> pooled(groups, 0.0);
  for (std::size_t c = 0; c < before; ++c)
    pooled[group[c]] += probabilities[c];
  for (std::vector<std::int64_t>& counts : batches.counts) {
    std::vector<std::int64_t> merged(groups, 0);
    for (std::size_t c = 0; c < before; ++c)
      merged[group[c]] += counts[c];
    counts = std::move(merged);
  }
  probabilities = std::move(pooled);
}

std::int64_t impossibleRows(const std::vector<StateCount>& histogram, const StateLaw& law,
                            int edge) {
  const std::vector<Shell> shells = shellsOf(histogram);
  const std::int64_t largest = std::max(edge - 1, 0);
  const std::int64_t highestInside =
      std::min<std::int64_t>(3 * largest * largest, law.highestEnergy());
  const std::vector<std::int64_t> states = stateCounts(
      std::min(static_cast<int>(shells.size()) - 1, highestCountedEnergy(law, edge)), edge);
  std::int64_t impossible = 0;
  for (std::size_t e = 0; e < shells.size(); ++e) {
    const bool counted = e < states.size();
    if ((counted && shells[e].rows > states[e]) || static_cast<std::int64_t>(e) > highestInside ||
        (shells[e].total > 0 && law.probability(static_cast<int>(e)) == 0.0))
      impossible += shells[e].total;
  }
  return impossible;
}

double uniformityDistance(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  double largest = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i)
    largest = std::max({largest, (static_cast<double>(i) + 1.0) / n - values[i],
                        values[i] - static_cast<double>(i) / n});
  return largest;
}

double uniformityPValue(const std::vector<double>& values) {
  const double n = static_cast<double>(values.size());
  const double t = (std::sqrt(n) + 0.12 + 0.11 / std::sqrt(n)) * uniformityDistance(values);
  double p = 0.0;
  for (int k = 1; k <= 100; ++k)
    p += 2.0 * (k % 2 == 1 ? 1.0 : -1.0) * std::exp(-2.0 * k * k * t * t);
  return std::clamp(p, 0.0, 1.0);
}

} // namespace morvath::analysis
