#include "RunAnalysis.h"
#include "RunFormat.h"

#include "Exception.h"
#include "LargeN.h"
#include "ResultFile.h"
#include "StateCounts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <limits>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>

namespace morvath::analysis {
namespace {

// The trajectory plot shows at most about this many sweeps; more only blacken the picture.
constexpr std::int64_t plottedSweeps = 20000;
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
// The per-batch counts kept for the fit's jackknife stay below this many numbers.
constexpr std::int64_t largestFitTable = std::int64_t{1} << 22;
// A share of sampled sweeps outside the histogram above this is worth a warning: the fit and
// the test see only the rest.
constexpr double noticeableOutsideShare = 0.05;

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

std::string fixedText(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

std::string percent(double ratio) {
  std::ostringstream text;
  // A share that rounds to zero prints as 0.00%, never -0.00%.
  const double shown = std::abs(ratio) < 5e-5 ? 0.0 : 100.0 * ratio;
  text << std::fixed << std::setprecision(2) << shown << "%";
  return text.str();
}

// A p-value with three decimals, or two significant digits when it is smaller than 0.001.
std::string probability(double p) {
  std::ostringstream text;
  if (p > 0.0 && p < 1e-3)
    text << std::scientific << std::setprecision(1) << p;
  else
    text << std::fixed << std::setprecision(3) << p;
  return text.str();
}

// How many standard errors separate a measurement from a reference value.
std::string deviation(double value, double error, double reference) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << std::abs(value - reference) / error << " sigma";
  return text.str();
}

std::ostringstream createPlotText() {
  std::ostringstream out;
  out << std::setprecision(10);
  return out;
}

// Whole or not at all, as the summary.
void writePlotFile(const std::ostringstream& text, const std::filesystem::path& file) {
  ResultFile plot = ResultFile::draft(file.string(), analysisProgram);
  plot.append(text.str());
  plot.publish();
}

void writeTrajectoryPlot(const std::filesystem::path& file, const RunParameters& run,
                         const RunData& data) {
  std::ostringstream out = createPlotText();
  const std::int64_t stride =
      data.trajectory.size() > 1 ? data.trajectory[1].sweep - data.trajectory[0].sweep : 1;
  out << "# Particle 0's energy every " << stride << " sweep(s), and its running mean over the"
      << " sweeps after equilibration (from sweep " << firstSampledIndex(run) + 1 << ")\n"
      << "sweep \"energy of particle 0\" \"running mean\"\n";
  for (const TrajectoryPoint& point : data.trajectory)
    out << point.sweep << ' ' << point.energy << ' ' << point.runningMean << '\n';
  writePlotFile(out, file);
}

void writeLogCountPlot(const std::filesystem::path& file, const RunParameters& run,
                       const RunData& data, const RunSummary& summary) {
  std::ostringstream out = createPlotText();
  int highest = 0;
  for (const StateCount& row : data.histogram)
    highest = std::max(highest, row.energy);
  highest = std::min(highest, highestCountedEnergy(summary.law, run.maxEnergy));
  const std::vector<std::int64_t> states = stateCounts(highest, run.maxEnergy);
  // Expected count of one state: samples · P(state).
  const double logScale = std::log(static_cast<double>(data.batches.samples()));
  std::ostringstream titles; // the plot's key, quoted for gnuplot's columnheader()
  titles << std::fixed << std::setprecision(2) << "energy \""
         << (summary.law.isExact() ? "exact law, N = " : "large-N law, N = ") << run.particles
         << ", implied T = " << summary.impliedTemperature << "\" \"";
  if (summary.fit.done)
    titles << "fitted line, T = " << summary.fit.temperature
           << (summary.fit.error ? " ± " + fixedText(*summary.fit.error, 2) : "") << "\"";
  else
    titles << "no fitted line\"";
  out << "# Energy; ln of the expected count of one state under the law; the fitted line\n"
      << titles.str() << "\n";
  for (int e = 3; e <= highest; ++e) {
    if (states[static_cast<std::size_t>(e)] == 0)
      continue;
    out << e << ' ' << logScale + summary.law.logProbability(e) << ' ';
    if (summary.fit.done)
      out << summary.fit.logScale - e / summary.fit.temperature << '\n';
    else
      out << "NaN\n";
  }
  writePlotFile(out, file);
}

std::string whyNoFit(const RunParameters& run) {
  if (run.particles == 1)
    return "at N = 1 every state below TotEnergy is equally likely, so there is no temperature "
           "to fit";
  return "";
}

// "(t with B - 1 degrees of freedom)": how the z-score of an error bar from B batches is read.
std::string degreesOfFreedom(std::size_t batches) {
  return "Student's t with " + std::to_string(batches - 1) + " degrees of freedom";
}

// Where the error bar is the floor its autocorrelation time sets, not the batches' error.
std::string floorNote(const FlooredError& error) {
  if (!error.fromFloor())
    return "";
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << "; raised from the batches' " << error.batches
       << " to sqrt(2 tau_int var / n)";
  return text.str();
}

void printTemperatures(std::ostream& out, const RunSummary& summary) {
  out << "Temperature implied by TotEnergy and N : " << summary.impliedTemperature
      << "  (the canonical T at which N particles and the demon hold TotEnergy on average)\n";
  out << "Temperature fitted to the counts per state : ";
  const TemperatureFit& fit = summary.fit;
  if (!fit.done) {
    out << "none: " << fit.missing << "\n";
    return;
  }
  const std::string range = "maximum likelihood over energies 3 to " +
                            std::to_string(fit.highestEnergy) + " inside the edge";
  const char* const lawName = summary.law.isExact() ? "exact" : "large-N";
  if (!fit.error) {
    out << fit.temperature << "  (no error bar; the same fit to the " << lawName << " law gives "
        << fit.reference << "; " << range << ")\n";
    return;
  }
  out << fit.temperature << " +- " << *fit.error << "  (";
  if (summary.referenceMissing.empty())
    out << deviation(fit.temperature, *fit.error, fit.reference) << " from " << fit.reference
        << ", the same fit to the " << lawName << " law; " << range;
  else
    out << "not compared: " << summary.referenceMissing << "; " << range;
  if (summary.energyError.fromFloor())
    out << "; error raised " << summary.energyError.scale() << " times, as the mean energy's";
  out << ")\n";
}

void printEnergy(std::ostream& out, const RunParameters& run, const RunSummary& summary) {
  const MeanEstimate& energy = summary.energy;
  const double lawEnergy = summary.law.meanEnergy();
  out << "Particle 0's mean energy after equilibration : " << energy.mean;
  if (summary.batching.batches > 0)
    out << " +- " << energy.error;
  out << "  (" << energy.samples << " sweeps, tau_int " << energy.autocorrelation.tau
      << " sweeps; ";
  if (summary.demonErrorBatches > 0)
    out << "the demon's error, as TotEnergy minus its energy; "
        << degreesOfFreedom(summary.demonErrorBatches) << ")\n";
  else if (summary.batching.batches > 0)
    out << summary.batching.batches << " batches, " << degreesOfFreedom(summary.batching.batches)
        << floorNote(summary.energyError) << ")\n";
  else
    out << "no error bar: " << summary.batching.missing << ")\n";
  std::string compared = "no error bar to compare with";
  if (!summary.referenceMissing.empty())
    compared = "not compared: " + summary.referenceMissing;
  else if (summary.batching.batches > 0)
    compared = deviation(energy.mean, energy.error, lawEnergy);
  out << "    theory: " << lawEnergy << " " << (summary.law.isExact() ? "exact" : "large-N")
      << " at N = " << run.particles << " (" << compared << "), " << summary.largeNEnergy
      << " large N at the implied T\n";
}

void printHistogramTest(std::ostream& out, const RunSummary& summary, const char* lawName) {
  const GoodnessOfFit& test = summary.fitToLaw;
  out << "Histogram against the " << lawName << " distribution : ";
  if (test.forbidden > 0) {
    out << test.missing << ", p = 0\n";
    return;
  }
  if (!test.pValue || !test.statistic) {
    out << "no test: " << test.missing << "\n";
    return;
  }
  out << "Hotelling T2 = " << std::setprecision(1) << *test.statistic << " for " << test.cells
      << " cells in " << test.batches << " batches, p = " << probability(*test.pValue)
      << std::setprecision(3) << "  (g = " << test.inefficiency.value_or(1.0)
      << ", the samples' correlation";
  if (test.covarianceScale > 1.0)
    out << "; covariance raised " << test.covarianceScale << " times, as the mean energy's error²";
  out << ")\n";
}

} // namespace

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

GoodnessOfFit testHistogram(const SampleBatches& batches, const std::vector<StateCount>& histogram,
                            const StateLaw& law, int edge, double covarianceScale) {
  const std::int64_t forbidden = batches.forbidden() + impossibleRows(histogram, law, edge);
  return testCells(batches.cellCounts(), batches.cells().probability(), forbidden, covarianceScale);
}

GoodnessOfFit testCells(const CellBatches& batches, const std::vector<double>& probabilities,
                        std::int64_t forbidden, double covarianceScale) {
  // At most a third as many cells as batches, each expected leastCellCountPerBatch times in a
  // batch.
  const double count = static_cast<double>(batches.samples.size());
  const double samples = static_cast<double>(
      std::accumulate(batches.samples.begin(), batches.samples.end(), std::int64_t{0}));
  const double fewest =
      std::min(count / batchesPerCell, samples / (leastCellCountPerBatch * count));
  std::size_t cells = std::max<std::size_t>(static_cast<std::size_t>(fewest), 2);
  while (true) {
    CellBatches counts = batches;
    std::vector<double> pooled = probabilities;
    poolCells(counts, pooled, cells);
    GoodnessOfFit test = hotellingTest(counts, pooled, forbidden, covarianceScale);
    // A singular covariance (a cell seen in no batch) may pass with fewer, larger cells.
    if (test.statistic || test.forbidden > 0 || test.cells <= 2)
      return test;
    cells = std::max<std::size_t>(std::min(cells, test.cells) / 2, 2);
  }
}

std::string equilibrationTooShort(const RunParameters& run, double tau) {
  const double discarded = static_cast<double>(firstSampledIndex(run));
  if (discarded >= equilibrationInTau * tau)
    return "";
  std::ostringstream text;
  text << "the " << firstSampledIndex(run) << " sweeps left out for equilibration are "
       << std::fixed << std::setprecision(1) << discarded / tau << " tau_int, fewer than the "
       << static_cast<int>(equilibrationInTau) << " the run needs to forget its start";
  return text.str();
}

std::string remedyCommand(const RunParameters& run, std::int64_t equilibration,
                          std::int64_t cycles) {
  const std::string length = " @cycles " + std::to_string(cycles);
  if (equilibration != run.equilibration)
    return "run again with @equilibration " + std::to_string(equilibration) + length;
  // Only longer: the run itself can go on to that length, with the same bytes as a fresh run.
  return "run again with" + length + " (or extend this run: morvath --continue FOLDER" + length +
         ")";
}

double tauScatter(double tau, double samples) {
  return std::sqrt(2.0 * (2.0 * sokalWindowFactor * tau + 1.0) / samples);
}

RunLength remedyLength(const RunParameters& run, std::int64_t samples, double tau) {
  const double sampled = static_cast<double>(samples);
  // Subtracting the series' own mean leaves Sokal's estimate short by about (2W + 1) / n of
  // itself (Madras & Sokal), 14% at 85 tau_int: a longer run finds a longer time.
  tau *= 1.0 + (2.0 * sokalWindowFactor * tau + 1.0) / sampled;
  const double known = tauScatter(tau, sampled);
  // tau_int with room for both scatters; the new run's own falls as it grows longer.
  const auto roomyTau = [&](double newSamples) {
    return tau * (1.0 + remedyMargin * std::hypot(known, tauScatter(tau, newSamples)));
  };
  const double perBatchRule = static_cast<double>(leastBatches) * batchLengthInTau;
  double needed = perBatchRule * roomyTau(perBatchRule * tau);
  for (int step = 0; step < 50; ++step) // a fixed point: roomyTau falls as needed grows
    needed = perBatchRule * roomyTau(needed);
  const double newSamples = std::max(needed, sampled);
  const double equilibrationSweeps = equilibrationInTau * roomyTau(newSamples);
  RunLength length;
  length.equilibration = std::max<std::int64_t>(
      run.equilibration,
      static_cast<std::int64_t>(std::ceil(equilibrationSweeps / sweepsPerBlock)) - 1);
  length.cycles =
      length.equilibration + 1 + static_cast<std::int64_t>(std::ceil(newSamples / sweepsPerBlock));
  return length;
}

BatchChoice chooseBatches(const RunParameters& run, std::int64_t samples,
                          const Autocorrelation& correlation, std::size_t plannedBatches) {
  const double sweeps = static_cast<double>(samples);
  const auto longer = [&](double factor) {
    return remedyCommand(
        run, run.equilibration,
        run.equilibration + 1 +
            static_cast<std::int64_t>(std::ceil(factor * sweeps / sweepsPerBlock)));
  };
  BatchChoice choice;
  if (!correlation.converged) {
    // The time is then at least what the window has summed, so the equilibration may be too
    // short by it already; a run 4 times as long, twice the equilibration that time asks for,
    // is the least to try, since nothing here says how long the time is.
    const std::string early = equilibrationTooShort(run, correlation.tau);
    const auto blocks = static_cast<std::int64_t>(std::ceil(4.0 * sweeps / sweepsPerBlock));
    const std::int64_t equilibration =
        early.empty() ? run.equilibration
                      : static_cast<std::int64_t>(
                            std::ceil(2.0 * equilibrationInTau * correlation.tau / sweepsPerBlock));
    choice.missing = "the autocorrelation of particle 0's energy does not die out within half of " +
                     std::to_string(samples) + " sampled sweeps" + (early.empty() ? "" : ", and ") +
                     early + "; " + remedyCommand(run, equilibration, equilibration + 1 + blocks);
    return choice;
  }
  if (plannedBatches < leastBatches) { // a run cut off after a few sweeps
    const double least = static_cast<double>(leastBatches * leastBatchLength);
    choice.missing = std::to_string(samples) + " sampled sweeps are too few for " +
                     std::to_string(leastBatches) + " batches; " +
                     longer(std::max(least / sweeps, 1.1));
    return choice;
  }
  const double tau = correlation.tau;
  const double held = sweeps / (batchLengthInTau * tau);
  std::vector<std::string> failed;
  if (std::string early = equilibrationTooShort(run, tau); !early.empty())
    failed.push_back(std::move(early));
  if (held < static_cast<double>(leastBatches)) {
    std::ostringstream text;
    text << samples << " sampled sweeps hold " << std::fixed << std::setprecision(1) << held
         << " batches of " << static_cast<int>(batchLengthInTau)
         << " tau_int, where an error bar needs " << leastBatches;
    failed.push_back(text.str());
  }
  if (failed.empty()) {
    choice.batches = std::min(static_cast<std::size_t>(held), plannedBatches);
    return choice;
  }
  const RunLength length = remedyLength(run, samples, tau);
  for (std::size_t i = 0; i < failed.size(); ++i)
    choice.missing += (i == 0 ? "" : ", and ") + failed[i];
  choice.missing += "; " + remedyCommand(run, length.equilibration, length.cycles);
  return choice;
}

std::string largeNTooCoarse(const StateLaw& law, double relativeError, double reference,
                            std::optional<double> error) {
  const double bound = relativeError * std::abs(reference);
  if (law.isExact() || !error || bound < negligibleShare * *error)
    return "";
  std::ostringstream text;
  text << std::setprecision(3) << "TotEnergy above " << largestExactTotal
       << " is not computed exactly, and the large-N law may be off by up to " << bound
       << " here, more than " << negligibleShare << " of the error bar " << *error;
  return text.str();
}

FlooredError flooredError(double batchError, double tau, double variance, std::int64_t samples) {
  return {batchError, std::sqrt(2.0 * tau * variance / static_cast<double>(samples))};
}

double testCovarianceScale(const FlooredError& error, std::size_t batchesUsed,
                           std::size_t runBatches) {
  return batchesUsed < runBatches ? error.scale() * error.scale() : 1.0;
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

namespace {

// The energies 3 ... highest with states inside the edge and allowed by the law, and ln of
// their numbers of states.
struct FitEnergies {
  std::vector<std::size_t> index;
  std::vector<double> energies, logStates;
};

FitEnergies fitEnergies(const StateLaw& law, int edge, int highest) {
  FitEnergies fit;
  const std::vector<std::int64_t> states = stateCounts(highest, edge);
  for (int e = 3; e <= highest; ++e)
    if (states[static_cast<std::size_t>(e)] > 0 && law.probability(e) > 0.0) {
      fit.index.push_back(static_cast<std::size_t>(e));
      fit.energies.push_back(e);
      fit.logStates.push_back(std::log(static_cast<double>(states[static_cast<std::size_t>(e)])));
    }
  return fit;
}

struct Moments {
  double samples = 0.0, mean = 0.0, variance = 0.0;
};

// Of the energies with the given counts (or weights).
Moments momentsOf(const FitEnergies& fit, const std::vector<double>& counts) {
  Moments m;
  double sum = 0.0;
  double squares = 0.0;
  for (std::size_t i = 0; i < fit.index.size(); ++i) {
    m.samples += counts[i];
    sum += counts[i] * fit.energies[i];
    squares += counts[i] * fit.energies[i] * fit.energies[i];
  }
  m.mean = sum / m.samples;
  m.variance = std::max(squares / m.samples - m.mean * m.mean, 0.0);
  return m;
}

// The fitted rate 1 / T of counts per energy, or nothing when their mean lies at an end of the
// energies (all samples at the lowest or at the highest).
std::optional<double> fittedRate(const FitEnergies& fit, const std::vector<double>& counts) {
  const Moments m = momentsOf(fit, counts);
  if (!(m.samples > 0.0 && m.mean > fit.energies.front() && m.mean < fit.energies.back()))
    return std::nullopt;
  return maximumLikelihoodRate(fit.energies, fit.logStates, m.mean);
}

// The law's expected counts of all states of each energy, per sample.
std::vector<double> expectedCounts(const FitEnergies& fit, const StateLaw& law) {
  std::vector<double> expected;
  for (std::size_t i = 0; i < fit.index.size(); ++i)
    expected.push_back(
        std::exp(fit.logStates[i] + law.logProbability(static_cast<int>(fit.energies[i]))));
  return expected;
}

// The fit made to the law's expected counts: what the fit to a correct run's counts estimates.
std::optional<double> referenceTemperature(const FitEnergies& fit, const StateLaw& law) {
  const std::optional<double> rate = fittedRate(fit, expectedCounts(fit, law));
  if (!rate || *rate <= 0.0)
    return std::nullopt;
  return 1.0 / *rate;
}

std::vector<double> countsAt(const FitEnergies& fit, const std::vector<std::int64_t>& perEnergy) {
  std::vector<double> counts;
  for (const std::size_t e : fit.index)
    counts.push_back(static_cast<double>(perEnergy[e]));
  return counts;
}

// T fitted with each batch left out in turn, or nothing if leaving a batch out fits no T.
std::optional<std::vector<double>>
leftOutTemperatures(const FitEnergies& fit, const std::vector<std::vector<std::int64_t>>& perBatch,
                    const std::vector<double>& totals) {
  std::vector<double> leftOut;
  for (const std::vector<std::int64_t>& batch : perBatch) {
    std::vector<double> without = countsAt(fit, batch);
    for (std::size_t i = 0; i < without.size(); ++i)
      without[i] = totals[i] - without[i];
    const std::optional<double> rate = fittedRate(fit, without);
    if (!rate || *rate <= 0.0)
      return std::nullopt;
    leftOut.push_back(1.0 / *rate);
  }
  return leftOut;
}

} // namespace

TemperatureFit fitTemperature(const SampleBatches& batches, const StateLaw& law, int edge,
                              bool withError) {
  return fitTemperatureToCounts(batches.energyCounts(), law, edge, withError);
}

TemperatureFit fitTemperatureToCounts(const std::vector<std::vector<std::int64_t>>& perBatch,
                                      const StateLaw& law, int edge, bool withError) {
  TemperatureFit fit;
  // Energies 3, 6 and 9 have states with every number below 3; a lower edge holds one.
  if (edge < 3) {
    fit.missing = "@MaxEnergy " + std::to_string(edge) +
                  " leaves one energy inside the histogram, which fits no temperature (raise it)";
    return fit;
  }
  const int highest = perBatch.empty() ? 0 : static_cast<int>(perBatch.front().size()) - 1;
  const FitEnergies energies = fitEnergies(law, edge, highest);
  if (energies.index.size() < 2) {
    fit.missing = "the law allows fewer than 2 energies inside @MaxEnergy " + std::to_string(edge);
    return fit;
  }
  std::vector<double> totals(energies.index.size(), 0.0);
  for (const std::vector<std::int64_t>& batch : perBatch) {
    const std::vector<double> counts = countsAt(energies, batch);
    for (std::size_t i = 0; i < counts.size(); ++i)
      totals[i] += counts[i];
  }
  const std::optional<double> reference = referenceTemperature(energies, law);
  if (!reference) {
    fit.missing = "the law's counts do not fall with energy here, so there is no temperature";
    return fit;
  }
  const std::optional<double> rate = fittedRate(energies, totals);
  if (!rate || *rate <= 0.0) {
    fit.missing = "the counts inside the edge do not fall with energy (too few samples, or "
                  "@MaxEnergy too low), so they fit no temperature";
    return fit;
  }
  fit.done = true;
  fit.temperature = 1.0 / *rate;
  fit.reference = *reference;
  fit.energies = energies.index.size();
  fit.highestEnergy = static_cast<int>(energies.energies.back());
  // The fitted count of one state: samples inside the range times e^{-e/T} / Z.
  double largest = -std::numeric_limits<double>::infinity();
  double partition = 0.0;
  for (std::size_t i = 0; i < energies.index.size(); ++i)
    largest = std::max(largest, energies.logStates[i] - *rate * energies.energies[i]);
  for (std::size_t i = 0; i < energies.index.size(); ++i)
    partition += std::exp(energies.logStates[i] - *rate * energies.energies[i] - largest);
  fit.logScale =
      std::log(std::accumulate(totals.begin(), totals.end(), 0.0)) - largest - std::log(partition);
  if (withError)
    if (const auto leftOut = leftOutTemperatures(energies, perBatch, totals))
      fit.error = withLawVariance(jackknifeError(*leftOut),
                                  momentsOf(energies, expectedCounts(energies, law)).variance,
                                  momentsOf(energies, totals).variance);
  return fit;
}

std::optional<double> expectedFitTemperature(const RunParameters& run, const StateLaw& law) {
  if (!whyNoFit(run).empty() || run.maxEnergy < 3)
    return std::nullopt;
  const std::int64_t samples = plannedSamples(run);
  const int highest = highestFitEnergy(law, run.maxEnergy, static_cast<double>(samples),
                                       plannedBatchCount(samples));
  const FitEnergies energies = fitEnergies(law, run.maxEnergy, highest);
  if (energies.index.size() < 2)
    return std::nullopt;
  return referenceTemperature(energies, law);
}

StateLaw lawOf(const RunParameters& run) { return particleStateLaw(run.particles, run.totEnergy); }

RunSummary analyseRun(const RunParameters& run, const StateLaw& law, const RunData& data) {
  const SampleBatches& batches = data.batches;
  if (batches.samples() == 0)
    throw velda::Exception(
        "Analysis", "no sweep was sampled: @equilibration " + std::to_string(run.equilibration) +
                        " leaves no block of @cycles " + std::to_string(run.cycles) +
                        " after it (blocks 0 ... @equilibration are not "
                        "sampled)");
  RunSummary summary;
  summary.law = law;
  summary.impliedTemperature = impliedTemperature(run.particles, run.totEnergy);
  summary.batching =
      chooseBatches(run, batches.samples(), batches.autocorrelation(), batches.batchCount());
  // Batches long enough, or (for the means alone) those of the run.
  const SampleBatches used =
      batches.pooled(summary.batching.batches > 0 ? summary.batching.batches : 1);
  summary.energy = used.energy();
  summary.energy.autocorrelation = batches.autocorrelation();
  summary.energyError = flooredError(
      withLawVariance(summary.energy.error, law.energyVariance(), batches.energyVariance()),
      summary.energy.autocorrelation.tau, law.energyVariance(), batches.samples());
  summary.energy.error = summary.energyError.error();
  summary.sampledSweeps = batches.samples();
  summary.outsideSweeps = batches.outside();
  summary.outsideShare =
      static_cast<double>(summary.outsideSweeps) / static_cast<double>(summary.sampledSweeps);
  summary.plannedSweeps = std::int64_t{run.cycles} * sweepsPerBlock;
  summary.analysedSweeps = data.sweeps;
  summary.cutOff = data.cutOff;
  summary.fit.missing = whyNoFit(run);
  if (summary.fit.missing.empty())
    summary.fit = fitTemperature(used, law, run.maxEnergy, summary.batching.batches > 0);
  if (summary.fit.error) // a smooth function of one mean: its error is raised alike
    *summary.fit.error *= summary.energyError.scale();
  summary.largeNEnergy = meanParticleEnergy(summary.impliedTemperature);
  summary.largeNDemonEnergy = meanDemonEnergy(summary.impliedTemperature);
  if (law.isExact()) {
    summary.exactDemonEnergy = run.totEnergy - run.particles * law.meanEnergy();
    summary.exactAcceptance = exactAcceptanceRatio(run.particles, run.totEnergy);
  }
  summary.largeNAcceptance = acceptanceRatio(summary.impliedTemperature);
  summary.fitToLaw = testHistogram(
      used, data.histogram, law, run.maxEnergy,
      testCovarianceScale(summary.energyError, used.batchCount(), batches.batchCount()));
  if (summary.batching.batches > 0) {
    const double relative = largeNParticleError(run.particles);
    summary.referenceMissing =
        largeNTooCoarse(law, relative, law.meanEnergy(), summary.energy.error);
    if (summary.referenceMissing.empty() && summary.fit.done)
      summary.referenceMissing =
          largeNTooCoarse(law, relative, summary.fit.reference, summary.fit.error);
  }
  const std::string untested =
      summary.batching.batches == 0 ? summary.batching.missing : summary.referenceMissing;
  if (!untested.empty() && summary.fitToLaw.forbidden == 0) {
    summary.fitToLaw = GoodnessOfFit{};
    summary.fitToLaw.cells = batches.cells().size();
    summary.fitToLaw.missing = untested;
  }
  return summary;
}

void printSummary(std::ostream& out, const RunParameters& run, const RunSummary& summary) {
  const char* const lawName = summary.law.isExact() ? "exact" : "large-N";
  out << std::fixed << std::setprecision(3);
  out << "Run: " << run.particles << " particles, TotEnergy " << run.totEnergy << ", " << run.cycles
      << " blocks of " << sweepsPerBlock << " sweeps, sampled after block " << run.equilibration
      << ", histogram edge " << run.maxEnergy << "\n";
  if (summary.cutOff)
    out << "Note: the run was cut off: " << trajectoryFormat.name
        << " ends inside the row after sweep " << summary.analysedSweeps << " of "
        << summary.plannedSweeps << "; its whole rows are analysed\n";
  printTemperatures(out, summary);
  printEnergy(out, run, summary);
  out << "Demon's mean energy, theory : ";
  if (summary.exactDemonEnergy)
    out << *summary.exactDemonEnergy << " exact at N = " << run.particles << ", ";
  out << summary.largeNDemonEnergy << " large N at the implied T\n";
  out << "Acceptance ratio, theory : ";
  if (summary.exactAcceptance)
    out << percent(*summary.exactAcceptance) << " exact at N = " << run.particles << ", ";
  out << percent(summary.largeNAcceptance)
      << " large N (the simulation's report gives the measured one)\n";
  if (!summary.law.isExact())
    out << "Note: TotEnergy above " << largestExactTotal
        << " is not computed exactly; the large-N law e^{-e/T} takes the exact one's place\n";
  out << "Sampled sweeps outside the histogram's edge : " << percent(summary.outsideShare) << " ("
      << summary.outsideSweeps << " of " << summary.sampledSweeps << ")";
  if (summary.outsideShare > noticeableOutsideShare)
    out << "  Warning: the fit and the histogram see only the rest; raise @MaxEnergy";
  out << "\n";
  printHistogramTest(out, summary, lawName);
}

std::vector<std::filesystem::path> writePlotData(const std::filesystem::path& folder,
                                                 const RunParameters& run, const RunData& data,
                                                 const RunSummary& summary) {
  const std::filesystem::path trajectory = folder / trajectoryPlotName;
  const std::filesystem::path logCounts = folder / logCountPlotName;
  writeTrajectoryPlot(trajectory, run, data);
  writeLogCountPlot(logCounts, run, data, summary);
  return {trajectory, logCounts};
}

} // namespace morvath::analysis
