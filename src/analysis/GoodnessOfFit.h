// The Hotelling test of particle 0's histogram against a law, on cells pooled by energy.
#pragma once

#include "ExactLaw.h"
#include "Histogram.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvath::analysis {

// The energies whose states are counted one by one: up to the law's highest energy inside the
// edge, or, for the large-N law, up to where its tail no longer matters. Throws
// velda::Exception when that is more than the analysis can count in a second or two.
int highestCountedEnergy(const StateLaw& law, int edge);

// How the states of particle 0 form the cells of the test: a state expected often enough is a
// cell of its own; the others are pooled in order of energy until each pool is expected often
// enough; the states outside the edge or above the counted energies form the rest, pooled
// like the others. The cells cover every state the law allows, so their probabilities sum to 1.
// Pooled by state instead (the generator check), every state joins the pool in order of energy,
// then nx, ny, nz, so that a cell may split an energy and an unequal share of nx, ny, nz stays
// in view; only states outside the edge (if any) form the rest.
class CellPartition {
public:
  static constexpr int forbidden = -1; // a state the law rules out
  enum class Pooling { byEnergy, byState };

  CellPartition() = default;
  // Cells expected at least `leastExpected` times in `samples` samples of the law.
  CellPartition(const StateLaw& law, int edge, double samples, double leastExpected,
                Pooling pooling = Pooling::byEnergy);

  int cellOf(const SweepRecord& state) const;
  std::size_t size() const { return probabilities.size(); }
  const std::vector<double>& probability() const { return probabilities; }

private:
  void mergeCell(int from, int into);

  int edge = 0;
  int highestEnergy = 0;                 // of the law
  std::vector<int> cellOfEnergy;         // per counted energy inside the edge
  std::map<std::array<int, 3>, int> own; // the states that are cells of their own
  int restCell = forbidden;
  std::vector<double> probabilities; // per cell
};

// Samples counted per cell in consecutive batches of the run.
struct CellBatches {
  std::vector<std::vector<std::int64_t>> counts; // [batch][cell]
  std::vector<std::int64_t> samples;             // per batch
};

// Hotelling's T² test of the cell frequencies against the law. Samples drawn one per sweep are
// correlated, and the cells are not inflated alike: a single correction factor for Pearson's
// chi² fails. Batches many correlation times long have nearly independent, nearly normal mean
// frequencies, so their sample covariance estimates the covariance of the run's frequencies
// without a model of the correlation, and with k = cells - 1 components and B batches
// (B - k) / (k (B - 1)) T² follows Fisher's F(k, B - k) (the batch means method: Schmeiser,
// Oper. Res. 30, 556 (1982); Hotelling, Ann. Math. Stat. 2, 360 (1931)).
// Batches too short to be independent make the test too eager to reject, so the run's analysis
// hands it only batches its autocorrelation time shows to be long enough, and no more cells
// than it can weigh. Where no statistic can be computed, the result says why instead.
struct GoodnessOfFit {
  std::optional<double> statistic; // Hotelling's T²
  std::optional<double> fisherF;   // (B - k) / (k (B - 1)) T², the F(k, B - k) the p-value is of
  std::size_t cells = 0;
  std::size_t batches = 0;
  std::optional<double> pValue; // 0 when a sample lies in a state that the law rules out
  // The samples' correlation: the mean ratio of each cell's measured variance to that of
  // independent samples, at least 1 in effect (g = 2 tau for a single series).
  std::optional<double> inefficiency;
  // Samples in states that the law rules out, or histogram rows more than an energy has
  // states; any makes p = 0.
  std::int64_t forbidden = 0;
  double covarianceScale = 1.0; // how many times the batches' covariance was raised
  std::string missing;          // why there is no statistic (or, with samples ruled out, why p = 0)
};

// `forbidden` counts the samples that cellOf placed nowhere plus the histogram's impossible rows.
// The batches' covariance is multiplied by `covarianceScale` (at least 1) where the run's
// analysis knows the batches to understate it. The generator check (GeneratorCheck.cpp) uses
// the same test on its batches of equal length.
GoodnessOfFit hotellingTest(const CellBatches& batches, const std::vector<double>& probabilities,
                            std::int64_t forbidden, double covarianceScale = 1.0);

// The cells pooled into `cells` groups of neighbouring ones (as many as there are, if fewer),
// with their probabilities: fewer cells for fewer batches.
void poolCells(CellBatches& batches, std::vector<double>& probabilities, std::size_t cells);

// Samples in histogram rows that cannot exist: at an energy the law rules out or no state
// inside the edge has, or more occupied rows at an energy than it has states inside the edge.
std::int64_t impossibleRows(const std::vector<StateCount>& histogram, const StateLaw& law,
                            int edge);

// The statistic D of the one-sample Kolmogorov-Smirnov test of values against U(0, 1): the
// largest distance between their empirical distribution function and the uniform one.
double uniformityDistance(std::vector<double> values);

// The p-value of that test, by Kolmogorov's series with Stephens' small-sample correction
// (JRSS B 32, 115 (1970)): whether the p-values of many independent tests are uniform, as
// calibrated p-values must be. validation/calibrate.py reads it through validation/ks_uniform.
double uniformityPValue(const std::vector<double>& values);

} // namespace morvath::analysis
