// What the analysis keeps of the sampled sweeps, per batch, while it reads them.
#pragma once

#include "Estimators.h"
#include "GoodnessOfFit.h"
#include "Histogram.h"

#include <cstdint>
#include <vector>

namespace morvath::analysis {

// What the analysis keeps of the sampled sweeps while it reads them, in memory independent of
// their number: per batch of consecutive samples, the samples in each cell of the test, the sum
// of particle 0's energies and the samples at each energy inside the histogram's edge (up to
// the highest energy the temperature fit may use). Batch means serve every error bar and the
// test of the histogram, with no model of the correlation (see GoodnessOfFit.h); the energies
// also go into a binned series whose autocorrelation time says how long a batch must be.
class SampleBatches {
public:
  SampleBatches() = default;
  // plannedSamples are split into `batches` consecutive batches of equal length (within one).
  SampleBatches(CellPartition cells, int edge, std::int64_t plannedSamples, int batches,
                int highestFitEnergy);

  void add(const SweepRecord& state);

  std::int64_t samples() const { return count; }
  std::int64_t outside() const { return outsideEdge; } // samples outside the histogram's edge
  std::int64_t forbidden() const { return ruledOut; }  // samples in states the law rules out
  const CellPartition& cells() const { return partition; }
  const CellBatches& cellCounts() const { return cellBatches; }
  // [batch][energy]: samples inside the edge, for energies up to highestFitEnergy.
  const std::vector<std::vector<std::int64_t>>& energyCounts() const { return energyBatches; }
  MeanEstimate energy() const;
  // Particle 0's energy, from the autocorrelation function of its series, not the batches.
  Autocorrelation autocorrelation() const { return series.autocorrelation(); }
  double energyVariance() const { return series.variance(); }
  std::size_t batchCount() const { return cellBatches.samples.size(); }
  // The same samples in `groups` batches, each made of consecutive ones of these (as many as
  // there are, if fewer), so that longer batches serve a run whose batches are too short.
  SampleBatches pooled(std::size_t groups) const;

private:
  void startNextBatch();

  CellPartition partition;
  int edge = 0;
  std::int64_t planned = 0;
  std::size_t batch = 0;
  std::int64_t batchEnd = 0; // the index of the first sample of the next batch
  std::int64_t count = 0;
  std::int64_t outsideEdge = 0;
  std::int64_t ruledOut = 0;
  BinnedSeries series; // of the energies
  CellBatches cellBatches;
  std::vector<double> energySums; // per batch
  std::vector<std::vector<std::int64_t>> energyBatches;
};

} // namespace morvath::analysis
