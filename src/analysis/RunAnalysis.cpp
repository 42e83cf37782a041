#include "RunAnalysis.h"
#include "RunFormat.h"

#include "Exception.h"
#include "LargeN.h"
#include "StateCounts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>

namespace morvath::analysis {
namespace {

// A shell enters the temperature fit with at least this many effective samples: ln of a count
// of n effective samples is biased by about -1/(2n) and scatters by 1/sqrt(n).
constexpr double leastEffectiveFitSamples = 10.0;
// The trajectory plot shows at most about this many sweeps; more only blacken the picture.
constexpr std::int64_t plottedSweeps = 20000;
// The batches of the error bars and of the test: more batches estimate the covariance better;
// each must stay many correlation times long, so a batch has at least leastBatchLength samples.
constexpr int batchCount = 40;
constexpr std::int64_t leastBatchLength = 100;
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

std::ofstream createPlotFile(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::trunc);
  if (!out)
    throw velda::Exception(file.string(), "cannot be written");
  out << std::setprecision(10);
  return out;
}

void finishPlotFile(std::ofstream& out, const std::filesystem::path& file) {
  out.close();
  if (!out)
    throw velda::Exception(file.string(), "could not be written completely");
}

void writeTrajectoryPlot(const std::filesystem::path& file, const RunParameters& run,
                         const RunData& data) {
  std::ofstream out = createPlotFile(file);
  const std::int64_t stride =
      data.trajectory.size() > 1 ? data.trajectory[1].sweep - data.trajectory[0].sweep : 1;
  out << "# Particle 0's energy every " << stride << " sweep(s), and its running mean over the"
      << " sweeps after equilibration (from sweep " << firstSampledIndex(run) + 1 << ")\n"
      << "sweep \"energy of particle 0\" \"running mean\"\n";
  for (const TrajectoryPoint& point : data.trajectory)
    out << point.sweep << ' ' << point.energy << ' ' << point.runningMean << '\n';
  finishPlotFile(out, file);
}

void writeLogCountPlot(const std::filesystem::path& file, const RunParameters& run,
                       const RunData& data, const RunSummary& summary) {
  std::ofstream out = createPlotFile(file);
  int highest = 0;
  for (const StateCount& row : data.histogram)
    highest = std::max(highest, row.energy);
  highest = std::min(highest, highestCountedEnergy(summary.law, run.maxEnergy));
  const std::vector<std::int64_t> states = stateCounts(highest, run.maxEnergy);
  // Expected count of one state: samples · P(state).
  const double logScale = std::log(static_cast<double>(data.batches.samples()));
  const LineFit& line = summary.fit.line;
  std::ostringstream titles; // the plot's key, quoted for gnuplot's columnheader()
  titles << std::fixed << std::setprecision(2) << "energy \""
         << (summary.law.isExact() ? "exact law, N = " : "large-N law, N = ") << run.particles
         << ", implied T = " << summary.impliedTemperature << "\" \"";
  if (summary.fit.done)
    titles << "fitted line, T = " << summary.fit.temperature << " ± " << summary.fit.error << "\"";
  else
    titles << "no fitted line\"";
  out << "# Energy; ln of the expected count of one state under the law; the fitted line\n"
      << titles.str() << "\n";
  for (int e = 3; e <= highest; ++e) {
    if (states[static_cast<std::size_t>(e)] == 0)
      continue;
    out << e << ' ' << logScale + summary.law.logProbability(e) << ' ';
    if (summary.fit.done)
      out << line.intercept + line.slope * e << '\n';
    else
      out << "NaN\n";
  }
  finishPlotFile(out, file);
}

// ln of the count of one state per fitted energy, weighted by the law's expected count.
struct FitPoints {
  std::vector<double> energies, logCounts, weights;
};

double temperatureOf(const FitPoints& points) {
  return -1.0 / weightedLineFit(points.energies, points.logCounts, points.weights).slope;
}

std::string whyNoFit(const RunParameters& run) {
  if (run.particles == 1)
    return "at N = 1 every state below TotEnergy is equally likely, so there is no temperature "
           "to fit";
  return "";
}

void printTemperatures(std::ostream& out, const RunSummary& summary) {
  out << "Temperature implied by TotEnergy and N : " << summary.impliedTemperature
      << "  (the canonical T at which N particles and the demon hold TotEnergy on average)\n";
  out << "Temperature fitted to ln(count) per state : ";
  const TemperatureFit& fit = summary.fit;
  if (!fit.done) {
    out << "none: " << fit.missing << "\n";
    return;
  }
  out << fit.temperature << " +- " << fit.error << "  ("
      << deviation(fit.temperature, fit.error, fit.reference) << " from " << fit.reference
      << ", the same fit to the " << (summary.law.isExact() ? "exact" : "large-N") << " law; "
      << fit.line.points << " energies with >= " << std::setprecision(0)
      << std::ceil(summary.leastFitCount) << " samples)\n"
      << std::setprecision(3);
}

void printHistogramTest(std::ostream& out, const RunParameters& run, const RunSummary& summary,
                        const char* lawName) {
  const GoodnessOfFit& test = summary.fitToLaw;
  out << "Histogram against the " << lawName << " distribution : ";
  if (test.forbidden > 0) {
    out << test.forbidden << " samples in states it rules out, p = 0\n";
    return;
  }
  if (test.cells < 2) {
    out << "nothing to test: the samples fill only one cell (@MaxEnergy " << run.maxEnergy << ")\n";
    return;
  }
  if (test.batches <= test.cells) {
    out << "nothing to test: " << test.batches << " batches are too few for " << test.cells
        << " cells\n";
    return;
  }
  out << "Hotelling T2 = " << std::setprecision(1) << test.statistic << " for " << test.cells
      << " cells in " << test.batches << " batches, p = " << probability(test.pValue)
      << std::setprecision(3) << "  (g = " << test.inefficiency << ", the samples' correlation)\n";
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
  const int batches =
      static_cast<int>(std::clamp<std::int64_t>(samples / leastBatchLength, 2, batchCount));
  const double planned = static_cast<double>(samples);
  const double leastExpected =
      std::max(leastCellCountPerBatch * batches, batchesPerCell * planned / batches);
  return SampleBatches(CellPartition(law, edge, planned, leastExpected), edge, samples, batches,
                       highestFitEnergy(law, edge, planned, batches));
}

GoodnessOfFit testHistogram(const SampleBatches& batches, const std::vector<StateCount>& histogram,
                            const StateLaw& law, int edge) {
  return hotellingTest(batches.cellCounts(), batches.cells(),
                       batches.forbidden() + impossibleRows(histogram, law, edge));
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
    const std::int64_t x = static_cast<std::int64_t>(state >> 42), y = (state >> 21) & mask,
                       z = state & mask;
    rows.push_back({static_cast<int>(x * x + y * y + z * z), count});
  }
  return rows;
}

RunData RunRecorder::finish(std::vector<StateCount> histogram, bool cutOff) {
  data.histogram = std::move(histogram);
  data.sweeps = sweeps;
  data.cutOff = cutOff;
  data.trajectoryStride = stride;
  return std::move(data);
}

RunData readRun(const std::filesystem::path& folder, const RunParameters& run,
                const StateLaw& law) {
  RunRecorder recorder(run, law);
  const std::filesystem::path trajectory = folder / trajectoryFormat.name;
  const TrajectoryRead read =
      readTrajectory(trajectory, [&](const SweepRecord& sweep) { recorder.add(sweep); });
  const std::int64_t expectedSweeps = std::int64_t{run.cycles} * sweepsPerBlock;
  if (read.sweeps > expectedSweeps || (!read.cutOff && read.sweeps != expectedSweeps))
    throw velda::Exception(trajectory.string(),
                           "holds " + std::to_string(read.sweeps) + " sweeps, but @cycles " +
                               std::to_string(run.cycles) + " makes " +
                               std::to_string(expectedSweeps) + "; " + parameterNames("@cycles") +
                               (read.sweeps < expectedSweeps ? " (or the run was cut off)" : ""));
  std::vector<StateCount> fromSweeps = recorder.sampledHistogram();
  if (read.cutOff) // the run ended before its histogram: the whole rows make it
    return recorder.finish(std::move(fromSweeps), true);
  std::vector<StateCount> histogram = readDistribution(folder / distributionFormat.name);
  requireMatchingHistogram(histogram, fromSweeps, folder / distributionFormat.name);
  return recorder.finish(std::move(histogram), false);
}

TemperatureFit fitTemperature(const SampleBatches& batches, const StateLaw& law, int edge,
                              double leastCount) {
  TemperatureFit fit;
  const std::vector<std::vector<std::int64_t>>& perBatch = batches.energyCounts();
  const std::size_t energies = perBatch.empty() ? 0 : perBatch.front().size();
  const std::vector<std::int64_t> states = stateCounts(static_cast<int>(energies) - 1, edge);
  std::vector<std::int64_t> totals(energies, 0), largestBatch(energies, 0);
  for (const std::vector<std::int64_t>& batch : perBatch)
    for (std::size_t e = 0; e < energies; ++e) {
      totals[e] += batch[e];
      largestBatch[e] = std::max(largestBatch[e], batch[e]);
    }
  const double samples = static_cast<double>(batches.samples());
  FitPoints data, reference;
  std::vector<std::size_t> used;
  for (std::size_t e = 0; e < energies; ++e) {
    const double expected =
        samples * static_cast<double>(states[e]) * law.probability(static_cast<int>(e));
    // Every jackknife sample keeps some of the energy's samples.
    if (static_cast<double>(totals[e]) < leastCount || expected <= 0.0 ||
        totals[e] == largestBatch[e])
      continue;
    used.push_back(e);
    const double energy = static_cast<double>(e);
    const double perState = static_cast<double>(states[e]);
    data.energies.push_back(energy);
    data.logCounts.push_back(std::log(static_cast<double>(totals[e]) / perState));
    data.weights.push_back(expected);
    reference.energies.push_back(energy);
    reference.logCounts.push_back(std::log(expected / perState));
    reference.weights.push_back(expected);
  }
  // Energies 3, 6 and 9 have states with every number below 3; a lower edge holds fewer.
  if (edge < 3) {
    fit.missing = "@MaxEnergy " + std::to_string(edge) +
                  " leaves fewer than 3 energies inside the histogram (raise it)";
    return fit;
  }
  if (used.size() < 3) {
    fit.missing = "fewer than 3 energies inside @MaxEnergy " + std::to_string(edge) + " have " +
                  std::to_string(static_cast<long>(std::ceil(leastCount))) +
                  " samples (run longer, or raise @MaxEnergy if it cuts the states off)";
    return fit;
  }
  fit.line = weightedLineFit(data.energies, data.logCounts, data.weights);
  const LineFit referenceLine =
      weightedLineFit(reference.energies, reference.logCounts, reference.weights);
  if (referenceLine.slope >= 0.0) {
    fit.missing = "the law's counts do not fall with energy here, so there is no temperature";
    return fit;
  }
  fit.temperature = -1.0 / fit.line.slope;
  fit.reference = -1.0 / referenceLine.slope;
  // The jackknife: the fit without each batch in turn.
  std::vector<double> leftOut;
  for (const std::vector<std::int64_t>& batch : perBatch) {
    FitPoints without = data;
    for (std::size_t i = 0; i < used.size(); ++i)
      without.logCounts[i] = std::log(static_cast<double>(totals[used[i]] - batch[used[i]]) /
                                      static_cast<double>(states[used[i]]));
    leftOut.push_back(temperatureOf(without));
  }
  const double count = static_cast<double>(leftOut.size());
  const double mean = std::accumulate(leftOut.begin(), leftOut.end(), 0.0) / count;
  double scatter = 0.0;
  for (const double t : leftOut)
    scatter += (t - mean) * (t - mean);
  fit.error = std::sqrt((count - 1.0) / count * scatter);
  fit.done = true;
  return fit;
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
  summary.energy = batches.energy();
  summary.sampledSweeps = batches.samples();
  summary.outsideSweeps = batches.outside();
  summary.outsideShare =
      static_cast<double>(summary.outsideSweeps) / static_cast<double>(summary.sampledSweeps);
  summary.plannedSweeps = std::int64_t{run.cycles} * sweepsPerBlock;
  summary.analysedSweeps = data.sweeps;
  summary.cutOff = data.cutOff;
  const double inefficiency = std::max(2.0 * summary.energy.autocorrelation.tau, 1.0);
  summary.leastFitCount = leastEffectiveFitSamples * inefficiency;
  summary.fit.missing = whyNoFit(run);
  if (summary.fit.missing.empty())
    summary.fit = fitTemperature(batches, law, run.maxEnergy, summary.leastFitCount);
  summary.largeNEnergy = meanParticleEnergy(summary.impliedTemperature);
  summary.largeNDemonEnergy = meanDemonEnergy(summary.impliedTemperature);
  if (law.isExact()) {
    summary.exactDemonEnergy = run.totEnergy - run.particles * law.meanEnergy();
    summary.exactAcceptance = exactAcceptanceRatio(run.particles, run.totEnergy);
  }
  summary.largeNAcceptance = acceptanceRatio(summary.impliedTemperature);
  summary.fitToLaw = testHistogram(batches, data.histogram, law, run.maxEnergy);
  return summary;
}

void printSummary(std::ostream& out, const RunParameters& run, const RunSummary& summary) {
  const double tau = summary.energy.autocorrelation.tau;
  const double lawEnergy = summary.law.meanEnergy();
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
  out << "Particle 0's mean energy after equilibration : " << summary.energy.mean << " +- "
      << summary.energy.error << "  (" << summary.energy.samples << " sweeps, tau_int " << tau
      << " sweeps"
      << (summary.energy.autocorrelation.converged ? "" : ", run too short to trust it") << ")\n";
  out << "    theory: " << lawEnergy << " " << lawName << " at N = " << run.particles << " ("
      << deviation(summary.energy.mean, summary.energy.error, lawEnergy) << "), "
      << summary.largeNEnergy << " large N at the implied T\n";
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
  printHistogramTest(out, run, summary, lawName);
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
