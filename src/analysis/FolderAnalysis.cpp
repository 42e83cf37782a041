#include "FolderAnalysis.h"

#include "Exception.h"
#include "LevelAnalysis.h"
#include "PlotData.h"
#include "RunAnalysis.h"
#include "RunFormat.h"
#include "RunRecord.h"
#include "RunReport.h"
#include "SummaryFile.h"

#include <ostream>
#include <string>

namespace morvath::analysis {
namespace {

// A run that has not completed (stopped, killed, or still going) is analysed on the whole blocks
// of its last checkpoint, which the record counts; the report says so in its first line.
int wholeBlocksOfStoppedRun(const RunRecord& record, const std::filesystem::path& folder,
                            std::ostream& report) {
  const auto blocks = static_cast<int>(record.sweepsWritten / sweepsPerBlock);
  if (blocks == 0)
    throw velda::Exception(analysisProgram,
                           "the run in " + folder.string() +
                               " stopped before its first whole block: nothing to analyse yet; "
                               "continue it with " +
                               record.continueCommand);
  report << "Note: the run stopped after " << blocks << " of " << record.run.cycles
         << " blocks; its whole blocks are analysed" << std::endl;
  return blocks;
}

std::filesystem::path analyseInPlace(const RunParameters& run, const std::filesystem::path& folder,
                                     const std::optional<RunRecord>& record, std::ostream& report) {
  const bool stopped = record && !record->completed;
  const StateLaw law = lawOf(run);
  const RunData data = readRun(folder, run, law, stopped);
  // A stopped run is read to its whole blocks only; a completed one must hold every row its
  // record counts.
  if (record && record->completed)
    requireRecordedSweeps(*record, data.sweeps, (folder / trajectoryFormat.name).string());
  RunSummary summary = analyseRun(run, law, data);
  const LevelSummary levels = analyseLevels(folder, run, summary, data.cutOff);
  takeDemonError(run, summary, levels);
  printSummary(report, run, summary);
  printLevelSummary(report, summary, levels);
  report.flush(); // the summary stands complete even if the plot data cannot be written
  std::string plotFiles;
  for (const auto& file : writePlotData(folder, run, data, summary))
    plotFiles += ' ' + file.string();
  for (const auto& file : writeLevelPlots(folder, run, summary, levels))
    plotFiles += ' ' + file.string();
  report << "Plot data:" << plotFiles << std::endl;
  std::filesystem::path written = writeSummaryFile(folder, run, summary, record, levels);
  report << "Summary: " << written.string() << std::endl;
  return written;
}

} // namespace

std::filesystem::path analyseRunFolder(RunParameters run, const std::filesystem::path& folder,
                                       const std::optional<RunRecord>& record,
                                       std::ostream& report) {
  if (record && !record->completed)
    run.cycles = wholeBlocksOfStoppedRun(*record, folder, report);
  // The products of an earlier analysis go first: whatever becomes of this one, none of them
  // stands beside a run it was not made from.
  removeAnalysisProducts(folder);
  try {
    return analyseInPlace(run, folder, record, report);
  } catch (...) {
    try {
      removeAnalysisProducts(folder);
    } catch (const velda::Exception&) {
      // The analysis's own error is the one to report.
    }
    throw;
  }
}

} // namespace morvath::analysis
