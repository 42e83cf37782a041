// A run's folder analysed whole, as morvath-analyse and the Python module do it.
#pragma once

#include "RunParameters.h"
#include "RunRecord.h"

#include <filesystem>
#include <iosfwd>
#include <optional>

namespace morvath::analysis {

// What morvath-analyse does with a run's folder, for the program and for the Python module
// alike: takes a run that has not completed (its record says so) on the whole blocks of its last
// checkpoint, removes an earlier analysis's products, analyses the run's files, writes the
// report to `report`, the plot data beside the run and summary.json last. The files are written
// whole, and an analysis that fails leaves none of them (the earlier ones are gone too: none of
// them stands beside a run it was not made from). Returns the summary file written; throws
// velda::Exception as the readers and writers do.
std::filesystem::path analyseRunFolder(RunParameters run, const std::filesystem::path& folder,
                                       const std::optional<RunRecord>& record,
                                       std::ostream& report);

} // namespace morvath::analysis
