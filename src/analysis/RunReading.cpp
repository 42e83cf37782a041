#include "RunReading.h"

#include "BatchChoice.h"
#include "Exception.h"
#include "StateCounts.h"

#include <algorithm>
#include <limits>
#include <string>

namespace morvath::analysis {
namespace {

// The trajectory plot shows at most about this many sweeps; more only blacken the picture.
constexpr std::int64_t plottedSweeps = 20000;
// The per-batch counts kept for the fit's jackknife stay below this many numbers.
constexpr std::int64_t largestFitTable = std::int64_t{1} << 22;

std::string parameterNames(const char* names) {
  return std::string("are ") + names + " those of this run?";
}

std::uint64_t packedState(const SweepRecord& s) {
  return (static_cast<std::uint64_t>(s.nx) << 42) | (static_cast<std::uint64_t>(s.ny) << 21) |
         static_cast<std::uint64_t>(s.nz);
}

void requireMatchingHistogram(const std::vector<StateCount>& histogram,
                              const std::vector<StateCount>& fromSweeps,
                              const std::filesystem::path& file) {
  const std::size_t rows = std::min(histogram.size(), fromSweeps.size());
  std::size_t first = 0;
  while (first < rows && histogram[first].energy == fromSweeps[first].energy &&
         histogram[first].count == fromSweeps[first].count)
    ++first;
  if (first == rows && histogram.size() == fromSweeps.size())
    return;
  throw velda::Exception(file.string(),
                         "line " + std::to_string(first + 3) +
                             ": differs from the histogram of the sampled sweeps in " +
                             trajectoryFormat.name +
                             ": incomplete or from another run, unless @equilibration and "
                             "@MaxEnergy are not those of this run");
}

} // namespace

// The batches that `samples` sampled sweeps are split into as they are read.
int plannedBatchCount(std::int64_t samples) {
  return static_cast<int>(std::clamp<std::int64_t>(samples / leastBatchLength, 2, batchCount));
}

// The highest energy whose samples the fit may use: the law expects a few there, and the
// per-batch table stays small.
int highestFitEnergy(const StateLaw& law, int edge, double samples, int batches) {
  const int top = highestCountedEnergy(law, edge);
  const std::vector<std::int64_t> states = stateCounts(top, edge);
  int highest = 0;
  for (int e = 3; e <= top; ++e)
    if (samples * static_cast<double>(states[static_cast<std::size_t>(e)]) * law.probability(e) >=
        1.0)
      highest = e;
  return static_cast<int>(std::min<std::int64_t>(highest, largestFitTable / batches));
}

std::int64_t plannedSamples(const RunParameters& run) {
  const std::int64_t blocks = std::int64_t{run.cycles} - std::int64_t{run.equilibration} - 1;
  return std::clamp<std::int64_t>(blocks, 0, run.cycles) * sweepsPerBlock;
}

std::int64_t firstSampledIndex(const RunParameters& run) {
  return std::max<std::int64_t>(std::int64_t{run.equilibration} + 1, 0) * sweepsPerBlock;
}

SampleBatches plannedBatches(const StateLaw& law, int edge, std::int64_t samples) {
  const int batches = plannedBatchCount(samples);
  const double planned = static_cast<double>(samples);
  // Fine enough cells for the most batches, each expected often enough in the fewest; the
  // test pools them to suit the batches the run's autocorrelation time leaves (testHistogram).
  const double leastExpected = std::max(leastCellCountPerBatch * static_cast<double>(leastBatches),
                                        batchesPerCell * planned / batches);
  return SampleBatches(CellPartition(law, edge, planned, leastExpected), edge, samples, batches,
                       highestFitEnergy(law, edge, planned, batches));
}

RunRecorder::RunRecorder(const RunParameters& parameters, const StateLaw& law)
    : run(parameters), first(firstSampledIndex(parameters)) {
  data.batches = plannedBatches(law, run.maxEnergy, plannedSamples(run));
  const std::int64_t allSweeps = std::int64_t{run.cycles} * sweepsPerBlock;
  stride = std::max<std::int64_t>((allSweeps + plottedSweeps - 1) / plottedSweeps, 1);
}

void RunRecorder::add(const SweepRecord& sweep) {
  const std::int64_t index = sweeps++;
  const bool sampled = index >= first;
  if (sampled) {
    data.batches.add(sweep);
    sampledSum += sweep.energy;
    if (std::max({sweep.nx, sweep.ny, sweep.nz}) < run.maxEnergy)
      ++states[packedState(sweep)];
  }
  if (index % stride != 0 && index != first) // the first sample marks the equilibration point
    return;
  const double runningMean = sampled ? sampledSum / static_cast<double>(index - first + 1)
                                     : std::numeric_limits<double>::quiet_NaN();
  data.trajectory.push_back({index + 1, sweep.energy, runningMean});
}

std::vector<StateCount> RunRecorder::sampledHistogram() const {
  std::vector<std::pair<std::uint64_t, std::int64_t>> sorted(states.begin(), states.end());
  std::sort(sorted.begin(), sorted.end()); // packed states sort as nx, then ny, then nz
  std::vector<StateCount> rows;
  for (const auto& [state, count] : sorted) {
    const std::int64_t mask = (std::int64_t{1} << 21) - 1;
    const auto x = static_cast<std::int64_t>(state >> 42);
    const auto y = static_cast<std::int64_t>((state >> 21) & mask);
    const auto z = static_cast<std::int64_t>(state & mask);
    rows.push_back({static_cast<int>(x * x + y * y + z * z), count});
  }
  return rows;
}

RunData RunRecorder::finish(std::vector<StateCount> histogram, bool cutOff) {
  data.histogram = std::move(histogram);
  data.sweeps = sweeps;
  data.cutOff = cutOff;
  return std::move(data);
}

RunData readRun(const std::filesystem::path& folder, const RunParameters& run, const StateLaw& law,
                bool stopped) {
  RunRecorder recorder(run, law);
  const std::filesystem::path trajectory = folder / trajectoryFormat.name;
  const std::int64_t expectedSweeps = std::int64_t{run.cycles} * sweepsPerBlock;
  const TrajectoryRead read = readTrajectory(
      trajectory, run, [&](const SweepRecord& sweep) { recorder.add(sweep); },
      stopped ? expectedSweeps : INT64_MAX);
  if (read.sweeps > expectedSweeps || (!read.cutOff && read.sweeps != expectedSweeps))
    throw velda::Exception(trajectory.string(),
                           "holds " + std::to_string(read.sweeps) + " sweeps, but @cycles " +
                               std::to_string(run.cycles) + " makes " +
                               std::to_string(expectedSweeps) + "; " + parameterNames("@cycles") +
                               (read.sweeps < expectedSweeps ? " (or the run was cut off)" : ""));
  std::vector<StateCount> fromSweeps = recorder.sampledHistogram();
  if (stopped)
    return recorder.finish(std::move(fromSweeps), false);
  const std::filesystem::path distribution = folder / distributionFormat.name;
  if (read.cutOff) {
    // A run writes its histogram only after its last whole row, and a new run removes the old
    // histogram before it empties et.dat: a cut row beside a histogram was made otherwise.
    std::error_code error;
    if (std::filesystem::exists(distribution, error))
      throw velda::Exception(trajectory.string(),
                             "line " + std::to_string(read.sweeps + 3) +
                                 ": the row is cut off, but " + distributionFormat.name +
                                 " beside it is complete: the run ended before writing it, so "
                                 "the two files are not of one run");
    return recorder.finish(std::move(fromSweeps), true); // the whole rows make the histogram
  }
  std::vector<StateCount> histogram = readDistribution(distribution, run);
  requireMatchingHistogram(histogram, fromSweeps, distribution);
  return recorder.finish(std::move(histogram), false);
}

} // namespace morvath::analysis
