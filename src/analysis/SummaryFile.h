// summary.json: the analysis's figures under fixed names, written whole.
#pragma once

#include "LevelAnalysis.h"
#include "RunAnalysis.h"
#include "RunFormat.h"
#include "RunRecord.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

namespace morvath::analysis {

constexpr const char* summaryFileName = summaryName;

// Every figure printSummary shows, and the run's parameters, under fixed names: groups
// "parameters", "temperature", "particle0_energy", "demon_energy", "acceptance", "sweeps" and
// "histogram_test". Figures that do not exist for the run (no fit, the exact values above the
// exact law's range) or are not finite are null; where the analysis declines one (an error bar
// from too few independent batches, a test it cannot make) a field beside it, named after it
// with "_missing" (particle0_energy.error_missing, temperature.fit_missing and
// fitted_error_missing, histogram_test.test_missing), gives the reason, and is null otherwise.
// The demon and the whole gas (LevelAnalysis.h) add demon_energy.mean, error, z and
// degrees_of_freedom, temperature.gas_fitted and demon_fitted with their errors, references
// and z, and the groups "demon_test" and "gas_test", shaped as "histogram_test"; a run without
// its level distributions (a summary made without them) has them null, with the reason.
// "run" names the run analysed, from its record (seed, generator, version,
// record_schema_version, and wall_seconds, morvath's wall time; each null when the folder had
// no record), acceptance.measured is the share of moves the record counts accepted (null
// without a record), and "analyser_version" the morvath-analyse that wrote the summary. The shape
// is schemas/summary.schema.json.
nlohmann::json summaryJson(const RunParameters& run, const RunSummary& summary,
                           const std::optional<RunRecord>& record = std::nullopt,
                           const LevelSummary& levels = unanalysedLevels());

// Writes summaryJson into "summary.json" in the folder, whole or not at all: the text goes to
// a temporary file there that is renamed only once complete (see ResultFile::draft). Returns the
// file written; throws velda::Exception naming it when it cannot be written.
std::filesystem::path writeSummaryFile(const std::filesystem::path& folder,
                                       const RunParameters& run, const RunSummary& summary,
                                       const std::optional<RunRecord>& record = std::nullopt,
                                       const LevelSummary& levels = unanalysedLevels());

// Removes what an analysis writes into the folder (summary.json and the plot data), so that
// none of an earlier analysis stands beside a run it was not made from. Throws velda::Exception
// when one of them is there but cannot be removed.
void removeAnalysisProducts(const std::filesystem::path& folder);

} // namespace morvath::analysis
