#include "SummaryFile.h"

#include "Exception.h"

#include <fstream>
#include <system_error>

namespace morvath::analysis {
namespace {

nlohmann::json parametersJson(const RunParameters& run) {
  return {{"particles", run.particles},
          {"cycles", run.cycles},
          {"equilibration", run.equilibration},
          {"MaxEnergy", run.maxEnergy},
          {"TotEnergy", run.totEnergy}};
}

nlohmann::json temperatureJson(const RunSummary& summary) {
  return {{"implied", summary.impliedTemperature},
          {"fitted", summary.fit.temperature},
          {"fitted_error", summary.fit.error},
          {"fit_energies", summary.fit.line.points},
          {"fit_least_count", summary.leastFitCount}};
}

const char* lawName(const StateLaw& law) { return law.isExact() ? "exact" : "large-N"; }

nlohmann::json particleEnergyJson(const RunSummary& summary) {
  const Autocorrelation& correlation = summary.energy.autocorrelation;
  return {{"mean", summary.energy.mean},
          {"error", summary.energy.error},
          {"samples", summary.energy.samples},
          {"tau_int", correlation.tau},
          {"tau_converged", correlation.converged},
          {"theory", summary.law.meanEnergy()},
          {"theory_law", lawName(summary.law)},
          {"large_n", summary.largeNEnergy}};
}

nlohmann::json acceptanceJson(const RunSummary& summary) {
  nlohmann::json exact = nullptr;
  if (summary.exactAcceptance)
    exact = *summary.exactAcceptance;
  return {{"exact", exact}, {"large_n", summary.largeNAcceptance}};
}

nlohmann::json chiSquareJson(const RunSummary& summary) {
  const GoodnessOfFit& test = summary.fitToLaw;
  return {{"law", lawName(summary.law)},
          {"statistic", test.chiSquare},
          {"degrees_of_freedom", test.degreesOfFreedom},
          {"p_value", test.pValue},
          {"correlation_factor", test.inefficiency},
          {"correlation_measured", test.inefficiencyMeasured},
          {"forbidden_samples", test.forbidden}};
}

void removeQuietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

} // namespace

nlohmann::json summaryJson(const RunParameters& run, const RunSummary& summary) {
  return {{"parameters", parametersJson(run)},
          {"temperature", temperatureJson(summary)},
          {"particle0_energy", particleEnergyJson(summary)},
          {"demon_energy", {{"large_n", summary.largeNDemonEnergy}}},
          {"acceptance", acceptanceJson(summary)},
          {"chi_square", chiSquareJson(summary)}};
}

std::filesystem::path writeSummaryFile(const std::filesystem::path& folder,
                                       const RunParameters& run, const RunSummary& summary) {
  const std::filesystem::path file = folder / summaryFileName;
  // A hidden name that no reader of summary.json takes for the finished file.
  const std::filesystem::path partial = folder / (std::string(".") + summaryFileName + ".partial");
  const std::string text = summaryJson(run, summary).dump(2) + "\n";
  std::ofstream out(partial, std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    removeQuietly(partial);
    throw velda::Exception(file.string(), "cannot be written");
  }
  std::error_code renameError;
  std::filesystem::rename(partial, file, renameError);
  if (renameError) {
    removeQuietly(partial);
    throw velda::Exception(file.string(), "cannot be written: " + renameError.message());
  }
  return file;
}

} // namespace morvath::analysis
