/*
 * Writes the tables the run's figures are drawn from, as rows of columns under header lines. Each
 * table is first built as text in its own stream and only then handed to publishPlot, so an
 * exception while its rows are computed leaves that file unpublished. One public function covers
 * particle 0's trajectory and histogram, the other the demon's and the gas's level counts.
 */
#include "PlotData.h"

#include "ResultFile.h"
#include "RunFormat.h"
#include "RunReading.h"
#include "StateCounts.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

namespace morvath::analysis {
namespace {

// Ten significant digits instead of a stream's default six, so that a mean of 1234.5678 is not cut
// to 1234.57.
std::ostringstream plotText() {
  std::ostringstream out;
  out << std::setprecision(10);
  return out;
}

std::filesystem::path publishPlot(const std::filesystem::path& file, const std::string& text) {
  ResultFile plot = ResultFile::draft(file.string(), analysisProgram);
  plot.append(text);
  plot.publish();
  return file;
}

// Whole or not at all, as the summary: drafted and published.
void writeTrajectoryPlot(const std::filesystem::path& file, const RunParameters& run,
                         const RunData& data) {
  std::ostringstream out = plotText();
  // Read off the first two points, for the header only: sweeps 1 and 51 give 50. With fewer than
  // two points there is no spacing to read, and 1 stands in.
  const std::int64_t stride =
      data.trajectory.size() > 1 ? data.trajectory[1].sweep - data.trajectory[0].sweep : 1;
  out << "# Particle 0's energy every " << stride << " sweep(s), and its running mean over the"
      << " sweeps after equilibration (from sweep " << firstSampledIndex(run) + 1 << ")\n"
      << "sweep \"energy of particle 0\" \"running mean\"\n";
  for (const TrajectoryPoint& point : data.trajectory)
    out << point.sweep << ' ' << point.energy << ' ' << point.runningMean << '\n';
  publishPlot(file, out.str());
}

void writeLogCountPlot(const std::filesystem::path& file, const RunParameters& run,
                       const RunData& data, const RunSummary& summary) {
  std::ostringstream out = plotText();
  int highest = 0;
  for (const StateCount& row : data.histogram)
    highest = std::max(highest, row.energy);
  // An empty histogram leaves this below 3, and the file then holds its titles but no rows.
  highest = std::min(highest, highestCountedEnergy(summary.law, run.maxEnergy));
  const std::vector<std::int64_t> states = stateCounts(highest, run.maxEnergy);
  // Expected count of one state: samples · P(state).
  const double logScale = std::log(static_cast<double>(data.batches.samples()));
  std::ostringstream titles; // the plot's key, quoted for gnuplot's columnheader()
  titles << std::fixed << std::setprecision(2) << "energy \""
         << (summary.law.isExact() ? "exact law, N = " : "large-N law, N = ") << run.particles
         << ", implied T = " << summary.impliedTemperature << "\" \"";
  // The second title's opening quote is already written above, so each branch has to close it.
  if (summary.fit.done) {
    titles << "fitted line, T = " << summary.fit.temperature;
    if (summary.fit.error) // in the stream's fixed two decimals
      titles << " ± " << *summary.fit.error;
    titles << "\"";
  } else
    titles << "no fitted line\"";
  out << "# Energy; ln of the expected count of one state under the law; the fitted line\n"
      << titles.str() << "\n";
  for (int e = 3; e <= highest; ++e) {
    // Energies that are no sum of three squares from 1 up get no row: after 3 = 1+1+1 the next is
    // 6 = 1+1+4.
    if (states[static_cast<std::size_t>(e)] == 0)
      continue;
    // ln(samples · P) as a sum of logarithms: 1000 samples and P = 0.01 give 6.908 - 4.605 =
    // 2.303, which is ln 10.
    out << e << ' ' << logScale + summary.law.logProbability(e) << ' ';
    if (summary.fit.done)
      out << summary.fit.logScale - e / summary.fit.temperature << '\n';
    else
      out << "NaN\n";
  }
  publishPlot(file, out.str());
}

} // namespace

std::vector<std::filesystem::path> writePlotData(const std::filesystem::path& folder,
                                                 const RunParameters& run, const RunData& data,
                                                 const RunSummary& summary) {
  const std::filesystem::path trajectory = folder / trajectoryPlotName;
  const std::filesystem::path logCounts = folder / logCountPlotName;
  writeTrajectoryPlot(trajectory, run, data);
  // The trajectory is already published by now, so an exception here leaves that file without its
  // companion.
  writeLogCountPlot(logCounts, run, data, summary);
  return {trajectory, logCounts};
}

std::vector<std::filesystem::path> writeLevelPlots(const std::filesystem::path& folder,
                                                   const RunParameters& run,
                                                   const RunSummary& summary,
                                                   const LevelSummary& levels) {
  if (!levels.demonCounts || !levels.gasCounts)
    return {};
  std::ostringstream demon = plotText();
  const std::vector<std::int64_t> demonSeen = levels.demonCounts->summed();
  const double sweeps = static_cast<double>(levels.demonCounts->total());
  demon << "# demon energy d, observed count, " << (levels.demon.exact ? "exact" : "large-N")
        << " law's expected count, fitted e^{-d/T} line's expected count\n";
  const std::optional<double>& fitted = levels.demonTemperature.value;
  // Zeros after the last seen energy are dropped, those between are kept: counts 5, 3, 0, 1, 0
  // give 3, hence rows 1, 2 and 3. It stays 0, with no rows, if nothing above 0 was seen.
  std::size_t highestSeen = 0; // the rows end there, where the data do
  for (std::size_t d = 0; d < demonSeen.size(); ++d)
    if (demonSeen[d] > 0)
      highestSeen = d;
  for (std::size_t d = 1; d <= highestSeen; ++d) {
    const double expected =
        d < levels.demon.probability.size() ? sweeps * levels.demon.probability[d] : 0.0;
    demon << d << ' ' << demonSeen[d] << ' ' << expected << ' ';
    // Sweeps · (1 - e^{-1/T}) · e^{-(d-1)/T}, which sums to the sweeps over d = 1, 2, ...: 1000
    // sweeps at T = 10 give 95.16 for d = 1 and 86.11 for d = 2. expm1 keeps the digits of the
    // first factor when T is large. The unsigned d - 1 cannot wrap, as d starts at 1.
    if (fitted)
      demon << sweeps * -std::expm1(-1.0 / *fitted) *
                   std::exp(-static_cast<double>(d - 1) / *fitted)
            << '\n';
    else
      demon << "nan\n";
  }
  std::ostringstream gas = plotText();
  const std::vector<std::int64_t> gasSeen = levels.gasCounts->summed();
  const std::vector<std::int64_t> states = stateCounts(static_cast<int>(gasSeen.size()) - 1);
  const double logScale = std::log(static_cast<double>(levels.gasCounts->total()));
  gas << "# level energy e, degeneracy g(e), ln(observed occupation / g(e)), ln(expected "
         "occupation / g(e)) by the "
      << (summary.law.isExact() ? "exact" : "large-N") << " law, N = " << run.particles << "\n";
  // Empty levels are left out because ln 0 is no finite number. For the others, 12 seen in a level
  // of 3 states give ln 4 = 1.386.
  for (std::size_t e = 0; e < gasSeen.size(); ++e)
    if (gasSeen[e] > 0)
      gas << e << ' ' << states[e] << ' '
          << std::log(static_cast<double>(gasSeen[e]) / static_cast<double>(states[e])) << ' '
          << logScale + summary.law.logProbability(static_cast<int>(e)) << '\n';
  // Both texts are complete before the first file is published, the demon's before the gas's.
  return {publishPlot(folder / demonPlotName, demon.str()),
          publishPlot(folder / gasPlotName, gas.str())};
}

} // namespace morvath::analysis
