#include "MorvathRun.h"

#include <sstream>

testing_support::StartedProcess startMorvath(const MorvathRun& run,
                                             const std::vector<std::string>& words,
                                             const MorvathOptions& options) {
  std::filesystem::create_directories(run.work());
  if (options.prepare)
    options.prepare(run.work());
  std::vector<std::string> argv{"morvath"};
  argv.insert(argv.end(), words.begin(), words.end());
  testing_support::ProcessOptions processOptions;
  processOptions.workDir = run.work();
  processOptions.environment = options.environment;
  processOptions.standardOutput = options.standardOutput;
  processOptions.standardError = options.standardError;
  processOptions.fileSizeLimit = options.fileSizeLimit;
  return testing_support::startProcess(MORVATH_BINARY, argv, processOptions);
}

void runMorvath(MorvathRun& run, const std::vector<std::string>& words,
                const MorvathOptions& options) {
  run.process = testing_support::finishProcess(startMorvath(run, words, options));
}

std::vector<TrajectoryRow> trajectoryRows(const std::string& etDat) {
  std::istringstream lines(etDat);
  std::vector<TrajectoryRow> rows;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    TrajectoryRow row{};
    fields >> row.sweep >> row.energy >> row.nx >> row.ny >> row.nz;
    rows.push_back(row);
  }
  return rows;
}
