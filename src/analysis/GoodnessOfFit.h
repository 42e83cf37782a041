#pragma once

#include "ExactLaw.h"
#include "Histogram.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvath::analysis {

// The probability under the law that particle 0's state lies inside the histogram's edge
// (every quantum number below `edge`).
double heldProbability(const StateLaw& law, int edge);

// Pearson's chi-square of a histogram of particle 0's states against a law, restricted to the
// states inside the edge. A state whose expected count is at least 5 · cellInefficiency is a
// cell of its own; the others are pooled, in order of energy, until each pool is that large
// (2 tau of the samples' energies serves: no cell then holds fewer than about 5 effective
// samples).
//
// Samples drawn one per sweep are correlated, and a cell's count scatters g_c times more than
// for independent samples, g_c = 1 + 2 sum over t of rho_c(t) of its indicator. Then the mean
// of chi² is sum over cells of (1 - p_c) g_c instead of cells - 1, so chi² is divided by the
// weighted mean g of the g_c, measured from the samples in the order they were drawn: the
// coincidences "same cell at sweeps i and i + t", each weighted by 1 / p_c, give
// sum over c of (1 - p_c) rho_c(t) at once, summed with Sokal's window.
struct GoodnessOfFit {
  double chiSquare = 0.0; // already divided by the inefficiency
  std::size_t degreesOfFreedom = 0;
  double pValue = 1.0;              // 1 when there is only one cell, so nothing to test
  double inefficiency = 1.0;        // g, at least 1
  bool inefficiencyMeasured = true; // false: the correlation outlasts the lags looked at
  // Samples in states that the law or the histogram's edge rules out; any makes p = 0.
  std::int64_t forbidden = 0;
};

// The histogram's rows are tested; sampledSweeps are the same samples in the order drawn
// (states outside the edge included), and serve only to measure g.
GoodnessOfFit chiSquareTest(const std::vector<StateCount>& histogram,
                            const std::vector<SweepRecord>& sampledSweeps, const StateLaw& law,
                            int edge, double cellInefficiency);

} // namespace morvath::analysis
