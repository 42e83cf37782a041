/*
 * Sorts sampled sweeps, in the order they arrive, into consecutive batches, each with its sample
 * count, energy sum, cell counts and counts per energy. The batch boundaries follow from the
 * planned number of samples, so add needs no knowledge of the later ones. energy and pooled work
 * from these per-batch tables alone, and pooled merges neighbouring batches into longer ones.
 */
#include "SampleBatches.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace morvath::analysis {

SampleBatches::SampleBatches(CellPartition cells, int histogramEdge, std::int64_t plannedSamples,
                             int batches, int highestFitEnergy)
    : partition(std::move(cells)), edge(histogramEdge), planned(plannedSamples) {
  // No more batches than planned samples, so each is planned at least one; a plan of 0 still gets
  // one batch, which keeps the division below valid.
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
  // count is still the index of this sample: with 100 planned in 40 batches the ends are 2, 5, 7,
  // 10, so index 2 opens the second batch.
  while (count >= batchEnd)
    startNextBatch();
  ++count;
  ++cellBatches.samples[batch];
  energySums[batch] += state.energy;
  series.add(state.energy);
  const int cell = partition.cellOf(state);
  if (cell == CellPartition::forbidden)
    ++ruledOut;
  else
    ++cellBatches.counts[batch][static_cast<std::size_t>(cell)];
  // States at or beyond the edge have already entered the energy and cell figures; only the fit's
  // table leaves them out.
  if (std::max({state.nx, state.ny, state.nz}) >= edge) {
    ++outsideEdge;
    return;
  }
  std::vector<std::int64_t>& energies = energyBatches[batch];
  if (static_cast<std::size_t>(state.energy) < energies.size())
    ++energies[static_cast<std::size_t>(state.energy)];
}

MeanEstimate SampleBatches::energy() const { return batchMean(energySums, cellBatches.samples); }

SampleBatches SampleBatches::pooled(std::size_t groups) const {
  const std::size_t batches = batchCount();
  groups = std::clamp<std::size_t>(groups, 1, batches);
  SampleBatches result(*this);
  result.cellBatches.counts.assign(groups, std::vector<std::int64_t>(partition.size(), 0));
  result.cellBatches.samples.assign(groups, 0);
  result.energySums.assign(groups, 0.0);
  result.energyBatches.assign(groups, std::vector<std::int64_t>(energyBatches.front().size(), 0));
  for (std::size_t b = 0; b < batches; ++b) {
    // With 40 batches and 15 groups, batches 0 to 2 go to group 0, 3 to 5 to group 1, and 6 and 7
    // to group 2.
    const std::size_t g = b * groups / batches; // groups of consecutive batches, within one
    result.cellBatches.samples[g] += cellBatches.samples[b];
    result.energySums[g] += energySums[b];
    for (std::size_t c = 0; c < partition.size(); ++c)
      result.cellBatches.counts[g][c] += cellBatches.counts[b][c];
    for (std::size_t e = 0; e < energyBatches[b].size(); ++e)
      result.energyBatches[g][e] += energyBatches[b][e];
  }
  return result;
}

} // namespace morvath::analysis
