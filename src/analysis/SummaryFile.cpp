#include "SummaryFile.h"

#include "Exception.h"
#include "ResultFile.h"
#include "Version.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvath::analysis {
namespace {

nlohmann::json parametersJson(const RunParameters& run) {
  return {{"particles", run.particles},
          {"cycles", run.cycles},
          {"equilibration", run.equilibration},
          {"MaxEnergy", run.maxEnergy},
          {"TotEnergy", run.totEnergy}};
}

// A figure that may not exist for the run: null then.
template <typename T> nlohmann::json optionalJson(const std::optional<T>& value) {
  if (value)
    return *value;
  return nullptr;
}

// The reason a figure is missing, or null when it is there.
nlohmann::json reasonJson(bool given, const std::string& reason) {
  return given ? nlohmann::json(nullptr) : nlohmann::json(reason);
}

nlohmann::json whenGiven(bool given, double value) {
  return given ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// The degrees of freedom of Student's t that an error bar from the batches follows.
nlohmann::json degreesOfFreedomJson(const RunSummary& summary, bool given) {
  return given ? nlohmann::json(summary.batching.batches - 1) : nlohmann::json(nullptr);
}

// A reference, null where it is not compared (largeNTooCoarse).
nlohmann::json referenceJson(bool given, double reference, const std::string& missing) {
  return given && missing.empty() ? nlohmann::json(reference) : nlohmann::json(nullptr);
}

nlohmann::json temperatureJson(const RunSummary& summary) {
  const TemperatureFit& fit = summary.fit;
  const auto whenFitted = [&fit](double value) {
    return fit.done ? nlohmann::json(value) : nullptr;
  };
  const bool withError = fit.done && fit.error.has_value();
  std::string noError = fit.missing;
  if (fit.done)
    noError = summary.batching.batches > 0
                  ? "leaving a batch out leaves samples that fit no temperature"
                  : summary.batching.missing;
  return {{"implied", summary.impliedTemperature},
          {"fitted", whenFitted(fit.temperature)},
          {"fitted_error", optionalJson(withError ? fit.error : std::nullopt)},
          {"fitted_error_missing", reasonJson(withError, noError)},
          {"degrees_of_freedom", degreesOfFreedomJson(summary, withError)},
          {"fitted_error_scale", whenGiven(withError, summary.energyError.scale())},
          {"fit_reference", referenceJson(fit.done, fit.reference, summary.referenceMissing)},
          {"fit_reference_missing",
           reasonJson(summary.referenceMissing.empty(), summary.referenceMissing)},
          {"fit_missing", reasonJson(fit.done, fit.missing)},
          {"fit_energies", fit.energies},
          {"fit_highest_energy", fit.done ? nlohmann::json(fit.highestEnergy) : nullptr}};
}

const char* lawName(const StateLaw& law) { return law.isExact() ? "exact" : "large-N"; }

nlohmann::json particleEnergyJson(const RunSummary& summary) {
  const Autocorrelation& correlation = summary.energy.autocorrelation;
  const bool withError = summary.batching.batches > 0 || summary.demonErrorBatches > 0;
  const char* errorFrom = summary.energyError.fromFloor() ? "tau_int floor" : "batches";
  nlohmann::json freedom = degreesOfFreedomJson(summary, withError);
  if (summary.demonErrorBatches > 0) {
    errorFrom = "demon";
    freedom = summary.demonErrorBatches - 1;
  }
  return {
      {"mean", summary.energy.mean},
      {"error", withError ? nlohmann::json(summary.energy.error) : nullptr},
      {"error_missing", reasonJson(withError, summary.batching.missing)},
      {"degrees_of_freedom", freedom},
      {"error_batches", whenGiven(withError, summary.energyError.batches)},
      {"error_floor", whenGiven(withError, summary.energyError.floor)},
      {"error_from", withError ? nlohmann::json(errorFrom) : nlohmann::json(nullptr)},
      {"batches", summary.batching.batches},
      {"samples", summary.energy.samples},
      {"tau_int", correlation.tau},
      {"tau_window", correlation.window},
      {"tau_converged", correlation.converged},
      {"theory", referenceJson(true, summary.law.meanEnergy(), summary.referenceMissing)},
      {"theory_missing", reasonJson(summary.referenceMissing.empty(), summary.referenceMissing)},
      {"theory_law", lawName(summary.law)},
      {"large_n", summary.largeNEnergy}};
}

// The share of trial moves the run accepted, from its record's move counts: none without a
// record, or when no move was tried.
std::optional<double> measuredAcceptance(const std::optional<RunRecord>& record) {
  if (!record || record->attemptedMoves == 0)
    return std::nullopt;
  return static_cast<double>(record->acceptedMoves) / static_cast<double>(record->attemptedMoves);
}

nlohmann::json acceptanceJson(const RunSummary& summary, const std::optional<RunRecord>& record) {
  return {{"exact", optionalJson(summary.exactAcceptance)},
          {"large_n", summary.largeNAcceptance},
          {"measured", optionalJson(measuredAcceptance(record))}};
}

nlohmann::json sweepsJson(const RunSummary& summary) {
  return {{"planned", summary.plannedSweeps},
          {"analysed", summary.analysedSweeps},
          {"cut_off", summary.cutOff},
          {"sampled", summary.sampledSweeps},
          {"outside_histogram", summary.outsideSweeps},
          {"outside_share", summary.outsideShare}};
}

// Hotelling's T² of the batches' cell frequencies; p from F(cells - 1, batches - cells + 1).
nlohmann::json testJson(const GoodnessOfFit& test, const char* law) {
  return {{"law", law},
          {"statistic", optionalJson(test.statistic)},
          {"cells", test.cells},
          {"batches", test.batches},
          {"p_value", optionalJson(test.pValue)},
          {"correlation_factor", optionalJson(test.inefficiency)},
          {"forbidden_samples", test.forbidden},
          {"test_missing", reasonJson(test.missing.empty(), test.missing)}};
}

// Particle 0's test, with how many times its covariance was raised (see testCovarianceScale).
nlohmann::json histogramTestJson(const RunSummary& summary) {
  const GoodnessOfFit& test = summary.fitToLaw;
  nlohmann::json json = testJson(test, lawName(summary.law));
  json["covariance_scale"] = whenGiven(test.statistic.has_value(), test.covarianceScale);
  return json;
}

// Why a figure has no error bar: without the figure itself, why that is missing.
std::string errorReason(const LevelFigure& figure) {
  return figure.errorMissing.empty() ? figure.missing : figure.errorMissing;
}

// A temperature fitted to the demon or the gas, under names starting with `prefix`: its value,
// error, reference, z and degrees of freedom, and the reasons for what is missing.
void addFittedTemperature(nlohmann::json& group, const std::string& prefix,
                          const LevelFigure& figure, std::size_t batches) {
  const bool withError = figure.error.has_value();
  group[prefix + "_fitted"] = optionalJson(figure.value);
  group[prefix + "_fit_missing"] = reasonJson(figure.value.has_value(), figure.missing);
  group[prefix + "_fitted_error"] = optionalJson(figure.error);
  group[prefix + "_fitted_error_missing"] = reasonJson(withError, errorReason(figure));
  group[prefix + "_fit_reference"] = referenceJson(
      figure.reference.has_value(), figure.reference.value_or(0.0), figure.referenceMissing);
  group[prefix + "_fit_reference_missing"] =
      reasonJson(figure.referenceMissing.empty(), figure.referenceMissing);
  group[prefix + "_fitted_z"] = optionalJson(figure.z());
  group[prefix + "_degrees_of_freedom"] =
      withError ? nlohmann::json(batches - 1) : nlohmann::json(nullptr);
}

// The demon's mean energy: "mean", "error", "z" and "degrees_of_freedom" under the plain names.
nlohmann::json demonEnergyJson(const RunSummary& summary, const LevelSummary& levels) {
  const LevelFigure& energy = levels.demonEnergy;
  const bool withError = energy.error.has_value();
  return {
      {"exact", optionalJson(summary.exactDemonEnergy)},
      {"large_n", summary.largeNDemonEnergy},
      {"mean", optionalJson(energy.value)},
      {"mean_missing", reasonJson(energy.value.has_value(), energy.missing)},
      {"error", optionalJson(energy.error)},
      {"error_missing", reasonJson(withError, errorReason(energy))},
      {"reference", referenceJson(energy.reference.has_value(), energy.reference.value_or(0.0),
                                  energy.referenceMissing)},
      {"reference_missing", reasonJson(energy.referenceMissing.empty(), energy.referenceMissing)},
      {"z", optionalJson(energy.z())},
      {"error_floor", optionalJson(withError ? levels.demonErrorFloor : std::nullopt)},
      {"error_from", withError
                         ? nlohmann::json(levels.demonErrorFromFloor ? "tau_int floor" : "batches")
                         : nlohmann::json(nullptr)},
      {"degrees_of_freedom",
       withError ? nlohmann::json(levels.batches - 1) : nlohmann::json(nullptr)},
      {"batches", levels.batches},
      {"blocks", levels.blocks}};
}

nlohmann::json temperatureWithLevelsJson(const RunSummary& summary, const LevelSummary& levels) {
  nlohmann::json group = temperatureJson(summary);
  addFittedTemperature(group, "gas", levels.gasTemperature, levels.batches);
  addFittedTemperature(group, "demon", levels.demonTemperature, levels.batches);
  return group;
}

const char* levelLawName(const LevelSummary& levels, const RunSummary& summary) {
  return levels.missing.empty() ? (levels.demon.exact ? "exact" : "large-N") : lawName(summary.law);
}

// The identity of the run analysed, so that a summary beside a newer run is told apart,
// whether it is a stopped run's whole blocks (partial: "parameters" then count those blocks),
// and morvath's wall time, so that a study's tables need no file of the run but this one.
nlohmann::json runJson(const std::optional<RunRecord>& record) {
  if (!record)
    return {{"seed", nullptr},        {"generator", nullptr},
            {"version", nullptr},     {"record_schema_version", nullptr},
            {"partial", false},       {"blocks_planned", nullptr},
            {"wall_seconds", nullptr}};
  return {{"seed", record->run.seed},           {"generator", record->generator},
          {"version", record->version},         {"record_schema_version", record->schemaVersion},
          {"partial", !record->completed},      {"blocks_planned", record->run.cycles},
          {"wall_seconds", record->wallSeconds}};
}
} // namespace

nlohmann::json summaryJson(const RunParameters& run, const RunSummary& summary,
                           const std::optional<RunRecord>& record, const LevelSummary& levels) {
  return {{"analyser_version", programVersion()},
          {"run", runJson(record)},
          {"parameters", parametersJson(run)},
          {"temperature", temperatureWithLevelsJson(summary, levels)},
          {"particle0_energy", particleEnergyJson(summary)},
          {"demon_energy", demonEnergyJson(summary, levels)},
          {"acceptance", acceptanceJson(summary, record)},
          {"sweeps", sweepsJson(summary)},
          {"histogram_test", histogramTestJson(summary)},
          {"demon_test", testJson(levels.demonTest, levelLawName(levels, summary))},
          {"gas_test", testJson(levels.gasTest, levelLawName(levels, summary))}};
}

std::filesystem::path writeSummaryFile(const std::filesystem::path& folder,
                                       const RunParameters& run, const RunSummary& summary,
                                       const std::optional<RunRecord>& record,
                                       const LevelSummary& levels) {
  std::filesystem::path file = folder / summaryFileName;
  ResultFile written = ResultFile::draft(file.string(), analysisProgram);
  written.append(summaryJson(run, summary, record, levels).dump(2) + "\n");
  written.publish();
  return file;
}

void removeAnalysisProducts(const std::filesystem::path& folder) {
  for (const char* name :
       {summaryName, trajectoryPlotName, logCountPlotName, demonPlotName, gasPlotName}) {
    const std::filesystem::path file = folder / name;
    // unlink, not remove: a folder under a product's name is not the analyser's to delete.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      throw velda::Exception(analysisProgram, "could not remove the previous " + file.string() +
                                                  ": " + std::strerror(errno));
  }
}

} // namespace morvath::analysis
