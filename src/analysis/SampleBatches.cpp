#include "SampleBatches.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace morvath::analysis {

SampleBatches::SampleBatches(CellPartition cells, int histogramEdge, std::int64_t plannedSamples,
                             int batches, int highestFitEnergy)
    : partition(std::move(cells)), edge(histogramEdge), planned(plannedSamples) {
  const std::size_t batchCount =
      static_cast<std::size_t>(std::clamp<std::int64_t>(plannedSamples, 1, batches));
  cellBatches.counts.assign(batchCount, std::vector<std::int64_t>(partition.size(), 0));
  cellBatches.samples.assign(batchCount, 0);
  energySums.assign(batchCount, 0.0);
  energyBatches.assign(
      batchCount, std::vector<std::int64_t>(static_cast<std::size_t>(highestFitEnergy + 1), 0));
  batchEnd = planned / static_cast<std::int64_t>(batchCount);
}

void SampleBatches::startNextBatch() {
  const std::int64_t batches = static_cast<std::int64_t>(cellBatches.samples.size());
  if (static_cast<std::int64_t>(batch) + 1 >= batches) {
    batchEnd = std::numeric_limits<std::int64_t>::max(); // more than planned: the last takes it
    return;
  }
  ++batch;
  // Batch b ends at floor((b + 1) · planned / batches); planned is below 2^42, batches small.
  batchEnd = (static_cast<std::int64_t>(batch) + 1) * planned / batches;
}

void SampleBatches::add(const SweepRecord& state) {
  while (count >= batchEnd)
    startNextBatch();
  ++count;
  ++cellBatches.samples[batch];
  energySums[batch] += state.energy;
  sumOfSquares += static_cast<double>(state.energy) * state.energy;
  const int cell = partition.cellOf(state);
  if (cell == CellPartition::forbidden)
    ++ruledOut;
  else
    ++cellBatches.counts[batch][static_cast<std::size_t>(cell)];
  if (std::max({state.nx, state.ny, state.nz}) >= edge) {
    ++outsideEdge;
    return;
  }
  std::vector<std::int64_t>& energies = energyBatches[batch];
  if (static_cast<std::size_t>(state.energy) < energies.size())
    ++energies[static_cast<std::size_t>(state.energy)];
}

MeanEstimate SampleBatches::energy() const {
  return batchMean(energySums, cellBatches.samples, sumOfSquares);
}

} // namespace morvath::analysis
