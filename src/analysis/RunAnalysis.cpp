#include "RunAnalysis.h"

#include "Exception.h"
#include "LargeN.h"
#include "StateCounts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace morvath::analysis {
namespace {

// A shell enters the temperature fit with at least this many effective samples: ln of a count
// of n effective samples is biased by about -1/(2n) and scatters by 1/sqrt(n).
constexpr double leastEffectiveFitSamples = 10.0;
// The trajectory plot shows at most about this many sweeps; more only blacken the picture.
constexpr std::size_t plottedSweeps = 20000;

std::string parameterNames(const char* names) {
  return std::string("are ") + names + " those of this run?";
}

// The histogram the sampled sweeps make, in the order the simulation writes it: nx, then ny,
// then nz ascending, only states with every number below the edge.
std::vector<StateCount> histogramOf(const std::vector<SweepRecord>& sweeps,
                                    const RunParameters& run) {
  std::map<std::array<int, 3>, std::int64_t> counts;
  for (std::size_t i = firstSampledIndex(run); i < sweeps.size(); ++i) {
    const SweepRecord& s = sweeps[i];
    if (std::max({s.nx, s.ny, s.nz}) < run.maxEnergy)
      ++counts[{s.nx, s.ny, s.nz}];
  }
  std::vector<StateCount> rows;
  for (const auto& [state, count] : counts)
    rows.push_back({state[0] * state[0] + state[1] * state[1] + state[2] * state[2], count});
  return rows;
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
                             trajectoryFileName + "; " +
                             parameterNames("@equilibration and @MaxEnergy"));
}

std::vector<SweepRecord> sampledSweeps(const RunParameters& run, const RunData& data) {
  const std::size_t first = std::min(firstSampledIndex(run), data.sweeps.size());
  return std::vector<SweepRecord>(data.sweeps.begin() + static_cast<std::ptrdiff_t>(first),
                                  data.sweeps.end());
}

std::vector<double> energiesOf(const std::vector<SweepRecord>& sweeps) {
  std::vector<double> energies;
  for (const SweepRecord& sweep : sweeps)
    energies.push_back(sweep.energy);
  return energies;
}

std::string percent(double ratio) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << 100.0 * ratio << "%";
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
  const std::size_t first = firstSampledIndex(run);
  const std::size_t stride =
      std::max<std::size_t>((data.sweeps.size() + plottedSweeps - 1) / plottedSweeps, 1);
  out << "# Particle 0's energy every " << stride << " sweep(s), and its running mean over the"
      << " sweeps after equilibration (from sweep " << first + 1 << ")\n"
      << "sweep \"energy of particle 0\" \"running mean\"\n";
  double sum = 0.0;
  for (std::size_t i = 0; i < data.sweeps.size(); ++i) {
    if (i >= first)
      sum += data.sweeps[i].energy;
    if (i % stride != 0 && i != first) // the first sample marks the equilibration point
      continue;
    out << i + 1 << ' ' << data.sweeps[i].energy << ' ';
    if (i >= first)
      out << sum / static_cast<double>(i - first + 1) << '\n';
    else
      out << "NaN\n";
  }
  finishPlotFile(out, file);
}

void writeLogCountPlot(const std::filesystem::path& file, const RunParameters& run,
                       const RunData& data, const RunSummary& summary) {
  std::ofstream out = createPlotFile(file);
  int highest = 0;
  for (const StateCount& row : data.histogram)
    highest = std::max(highest, row.energy);
  const std::vector<std::int64_t> states = stateCounts(highest, run.maxEnergy);
  // Expected count of one state: samples · P(state) / P(inside the edge).
  const double logScale = std::log(static_cast<double>(totalCount(data.histogram)) /
                                   heldProbability(summary.law, run.maxEnergy));
  const LineFit& line = summary.fit.line;
  std::ostringstream titles; // the plot's key, quoted for gnuplot's columnheader()
  titles << std::fixed << std::setprecision(2) << "energy \""
         << (summary.law.isExact() ? "exact law, N = " : "large-N law, N = ") << run.particles
         << ", implied T = " << summary.impliedTemperature
         << "\" \"fitted line, T = " << summary.fit.temperature << " ± " << summary.fit.error
         << "\"";
  out << "# Energy; ln of the expected count of one state under the law; the fitted line\n"
      << titles.str() << "\n";
  for (int e = 3; e <= highest; ++e) {
    if (states[static_cast<std::size_t>(e)] == 0)
      continue;
    out << e << ' ' << logScale + summary.law.logProbability(e) << ' '
        << line.intercept + line.slope * e << '\n';
  }
  finishPlotFile(out, file);
}

} // namespace

std::size_t firstSampledIndex(const RunParameters& run) {
  return static_cast<std::size_t>(std::max(run.equilibration + 1, 0)) * sweepsPerBlock;
}

RunData readRun(const std::filesystem::path& folder, const RunParameters& run) {
  RunData data{readTrajectory(folder / trajectoryFileName),
               readDistribution(folder / distributionFileName)};
  const std::size_t expectedSweeps = static_cast<std::size_t>(run.cycles) * sweepsPerBlock;
  if (data.sweeps.size() != expectedSweeps)
    throw velda::Exception((folder / trajectoryFileName).string(),
                           "holds " + std::to_string(data.sweeps.size()) + " sweeps, but @cycles " +
                               std::to_string(run.cycles) + " makes " +
                               std::to_string(expectedSweeps) + "; " + parameterNames("@cycles"));
  requireMatchingHistogram(data.histogram, histogramOf(data.sweeps, run),
                           folder / distributionFileName);
  return data;
}

TemperatureFit fitTemperature(const std::vector<StateCount>& histogram, int edge,
                              double leastCount) {
  const std::vector<Shell> shells = shellsOf(histogram);
  const std::vector<std::int64_t> states = stateCounts(static_cast<int>(shells.size()) - 1, edge);
  std::vector<double> energies, logCounts, weights;
  for (std::size_t e = 0; e < shells.size(); ++e) {
    const double total = static_cast<double>(shells[e].total);
    if (total < leastCount || states[e] == 0)
      continue;
    energies.push_back(static_cast<double>(e));
    logCounts.push_back(std::log(total / static_cast<double>(states[e])));
    weights.push_back(total); // the variance of ln(total) is 1 / total for counted samples
  }
  if (energies.size() < 3)
    throw velda::Exception("Analysis",
                           "fewer than 3 energies have " +
                               std::to_string(static_cast<long>(std::ceil(leastCount))) +
                               " samples for the temperature fit: run longer");
  TemperatureFit fit;
  fit.line = weightedLineFit(energies, logCounts, weights);
  fit.temperature = -1.0 / fit.line.slope;
  fit.error = fit.line.slopeError / (fit.line.slope * fit.line.slope);
  return fit;
}

RunSummary analyseRun(const RunParameters& run, const RunData& data) {
  const std::vector<SweepRecord> sampled = sampledSweeps(run, data);
  if (sampled.empty() || data.histogram.empty())
    throw velda::Exception("Analysis", "no sweep was sampled after equilibration (@equilibration " +
                                           std::to_string(run.equilibration) + ", @cycles " +
                                           std::to_string(run.cycles) + ")");
  RunSummary summary;
  summary.impliedTemperature = impliedTemperature(run.particles, run.totEnergy);
  summary.energy = correlatedMean(energiesOf(sampled));
  const double inefficiency = std::max(2.0 * summary.energy.autocorrelation.tau, 1.0);
  summary.leastFitCount = leastEffectiveFitSamples * inefficiency;
  summary.fit = fitTemperature(data.histogram, run.maxEnergy, summary.leastFitCount);
  summary.law = particleStateLaw(run.particles, run.totEnergy);
  summary.largeNEnergy = meanParticleEnergy(summary.impliedTemperature);
  summary.largeNDemonEnergy = meanDemonEnergy(summary.impliedTemperature);
  if (summary.law.isExact())
    summary.exactAcceptance = exactAcceptanceRatio(run.particles, run.totEnergy);
  summary.largeNAcceptance = acceptanceRatio(summary.impliedTemperature);
  summary.fitToLaw =
      chiSquareTest(data.histogram, sampled, summary.law, run.maxEnergy, inefficiency);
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
  out << "Temperature implied by TotEnergy and N : " << summary.impliedTemperature << "\n";
  out << "Temperature fitted to ln(count) per state : " << summary.fit.temperature << " +- "
      << summary.fit.error << "  ("
      << deviation(summary.fit.temperature, summary.fit.error, summary.impliedTemperature)
      << " from the implied; " << summary.fit.line.points
      << " energies with >= " << std::setprecision(0) << std::ceil(summary.leastFitCount)
      << " samples)\n"
      << std::setprecision(3);
  out << "Particle 0's mean energy after equilibration : " << summary.energy.mean << " +- "
      << summary.energy.error << "  (" << summary.energy.samples << " sweeps, tau_int " << tau
      << " sweeps"
      << (summary.energy.autocorrelation.converged ? "" : ", run too short to trust it") << ")\n";
  out << "    theory: " << lawEnergy << " " << lawName << " at N = " << run.particles << " ("
      << deviation(summary.energy.mean, summary.energy.error, lawEnergy) << "), "
      << summary.largeNEnergy << " large N at the implied T\n";
  out << "Demon's mean energy, large N : " << summary.largeNDemonEnergy << "\n";
  out << "Acceptance ratio, theory : ";
  if (summary.exactAcceptance)
    out << percent(*summary.exactAcceptance) << " exact at N = " << run.particles << ", ";
  out << percent(summary.largeNAcceptance)
      << " large N (the simulation's report gives the measured one)\n";
  if (!summary.law.isExact())
    out << "Note: TotEnergy above " << largestExactTotal
        << " is not computed exactly; the large-N law e^{-e/T} takes the exact one's place\n";
  out << "Histogram against the " << lawName << " distribution : ";
  if (summary.fitToLaw.forbidden > 0)
    out << summary.fitToLaw.forbidden << " samples in states it rules out, p = 0\n";
  else
    out << "chi2/g = " << std::setprecision(1) << summary.fitToLaw.chiSquare << " for "
        << summary.fitToLaw.degreesOfFreedom << " degrees of freedom, p = " << std::setprecision(3)
        << summary.fitToLaw.pValue << "  (g = " << summary.fitToLaw.inefficiency
        << ", the samples' correlation"
        << (summary.fitToLaw.inefficiencyMeasured ? "" : ", longer than the run can measure")
        << ")\n";
}

std::vector<std::filesystem::path> writePlotData(const std::filesystem::path& folder,
                                                 const RunParameters& run, const RunData& data,
                                                 const RunSummary& summary) {
  const std::filesystem::path trajectory = folder / "trajectory_plot.dat";
  const std::filesystem::path logCounts = folder / "lncount_plot.dat";
  writeTrajectoryPlot(trajectory, run, data);
  writeLogCountPlot(logCounts, run, data, summary);
  return {trajectory, logCounts};
}

} // namespace morvath::analysis
