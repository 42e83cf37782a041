// A run's result files: their names and header lines, and the sweeps of a block.
#pragma once

#include <array>
#include <string>

namespace morvath {

// A block of a run: @cycles counts them, @equilibration names the last one not sampled.
inline constexpr int sweepsPerBlock = 1000;

// A result file of a run: its name in the run's folder and the two lines above its rows.
struct ResultFileFormat {
  const char* name;
  const char* title;   // line 1
  const char* columns; // line 2, the names of the columns
};

// One row per sweep: sweep, energy, nx, ny, nz of particle 0.
inline constexpr ResultFileFormat trajectoryFormat{
    "et.dat", "#Energy trajectory for ideal quantum gas",
    "#           Cycle         Energy            X              Y              Z"};
// One row per occupied state of particle 0 after equilibration: energy, count.
inline constexpr ResultFileFormat distributionFormat{
    "energy_distribution.dat", "#Energy distribution for ideal quantum gas", "#Energy       Count"};
// One row per block and occupied energy after equilibration: block, energy, count. The demon's
// energy, sampled as particle 0's state is, and the occupation of the gas's single-particle
// energy levels summed over the same samples.
inline constexpr ResultFileFormat demonDistributionFormat{
    "demon_distribution.dat", "#Demon energy distribution for ideal quantum gas",
    "#Block     Energy     Count"};
inline constexpr ResultFileFormat gasDistributionFormat{
    "gas_distribution.dat", "#Single-particle energy distribution of the whole ideal quantum gas",
    "#Block     Energy     Count"};

// The record of the run, which morvath writes last (RunRecord.h).
inline constexpr const char* runRecordName = "run.json";
// What morvath-analyse writes beside a run. A new run removes these, the record and the level
// distributions before it empties et.dat, so that nothing of an older run stays beside a new one.
inline constexpr const char* summaryName = "summary.json";
inline constexpr const char* trajectoryPlotName = "trajectory_plot.dat";
inline constexpr const char* logCountPlotName = "lncount_plot.dat";
inline constexpr const char* demonPlotName = "demon_plot.dat";
inline constexpr const char* gasPlotName = "gas_plot.dat";
inline constexpr std::array<const char*, 8> productsOfEarlierRuns{
    runRecordName, summaryName, trajectoryPlotName,           logCountPlotName,
    demonPlotName, gasPlotName, demonDistributionFormat.name, gasDistributionFormat.name};

// The two header lines as a run writes them, each ending in a newline.
inline std::string headerLines(const ResultFileFormat& file) {
  return std::string(file.title) + "\n" + file.columns + "\n";
}

} // namespace morvath
