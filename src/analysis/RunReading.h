// A run's sweeps as the analysis reads them: the plan of batches and cells fixed before the
// first sweep, what is kept of each sweep, and the reading of a run's two files.
#pragma once

#include "ExactLaw.h"
#include "GoodnessOfFit.h"
#include "RunFiles.h"
#include "RunFormat.h"
#include "RunParameters.h"
#include "SampleBatches.h"

#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <vector>

namespace morvath::analysis {

// The parameters the run was made with (its seed plays no part here).
using morvath::RunParameters;
using morvath::sweepsPerBlock;

// The batches of the error bars and of the test: more batches estimate the covariance better;
// a short run still gets batches of leastBatchLength samples, which are pooled into longer
// ones when its autocorrelation time asks for that (see chooseBatches).
constexpr int batchCount = 40;
constexpr std::int64_t leastBatchLength = 25;
// A cell of the test is expected at least leastCellCountPerBatch times in each batch (its
// batch means then are close to normal), and there are at most batches / batchesPerCell
// cells, which keeps the F law's second degrees of freedom, batches - cells + 1, large.
constexpr double leastCellCountPerBatch = 20.0;
constexpr double batchesPerCell = 3.0;

// The sampled sweeps in number: blocks equilibration + 1 ... cycles - 1, 0 when none.
std::int64_t plannedSamples(const RunParameters& run);
// The index of the first sweep record sampled into the histogram (sweep number minus 1).
std::int64_t firstSampledIndex(const RunParameters& run);
// The batches that `samples` sampled sweeps are split into as they are read.
int plannedBatchCount(std::int64_t samples);
// The highest energy whose samples the fit may use: the law expects a few there, and the
// per-batch table stays small.
int highestFitEnergy(const StateLaw& law, int edge, double samples, int batches);

// The batches and cells that `samples` sampled sweeps of a run under the law are kept in.
SampleBatches plannedBatches(const StateLaw& law, int edge, std::int64_t samples);

// One point of the trajectory plot: a sweep, particle 0's energy, and the running mean of the
// sampled energies up to it (NaN before the first sampled sweep).
struct TrajectoryPoint {
  std::int64_t sweep = 0;
  int energy = 0;
  double runningMean = 0.0;
};

// What the analysis keeps of a run, in memory independent of its number of sweeps.
struct RunData {
  std::vector<StateCount> histogram; // the states inside the edge, as the simulation lists them
  SampleBatches batches;             // of the sampled sweeps
  std::vector<TrajectoryPoint> trajectory; // at most about plottedSweeps points
  std::int64_t sweeps = 0;                 // whole rows of et.dat
  bool cutOff = false; // et.dat ends inside a row: the run ended while writing it
};

// Takes the sweeps one by one, as read from et.dat or made by a test, and keeps what the
// analysis needs of them.
class RunRecorder {
public:
  RunRecorder(const RunParameters& parameters, const StateLaw& law);
  void add(const SweepRecord& sweep);
  // The histogram the sampled sweeps inside the edge make, in the simulation's order of rows.
  std::vector<StateCount> sampledHistogram() const;
  // Hands over what was recorded, with the given histogram.
  RunData finish(std::vector<StateCount> histogram, bool cutOff);

private:
  RunParameters run;
  std::int64_t first = 0; // the first sampled index
  std::int64_t stride = 1;
  std::int64_t sweeps = 0;
  double sampledSum = 0.0;
  std::unordered_map<std::uint64_t, std::int64_t> states; // packed nx, ny, nz -> count
  RunData data;
};

// Reads both files from the folder, et.dat in a stream, and checks that they and the
// parameters belong together: cycles · 1000 sweeps, and a histogram equal to the one the
// sampled sweeps of the trajectory make. A run cut off while writing et.dat is analysed on its
// whole rows, with the histogram they make (its histogram file, if any, was not finished).
// A stopped run (`stopped`: its record is not complete, and run.cycles counts the whole blocks
// its last checkpoint holds) is analysed on the rows of those blocks, with the histogram they
// make: it has written no histogram file, and rows after its checkpoint are not read.
// Throws velda::Exception naming the file and the fault.
RunData readRun(const std::filesystem::path& folder, const RunParameters& run, const StateLaw& law,
                bool stopped = false);

} // namespace morvath::analysis
