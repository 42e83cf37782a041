#include "MorvathRun.h"

#include <sstream>

void runMorvath(MorvathRun& run, const std::vector<std::string>& words,
                const MorvathOptions& options) {
  std::filesystem::create_directories(run.work());
  if (options.prepare)
    options.prepare(run.work());
  std::vector<std::string> argv{"morvath"};
  argv.insert(argv.end(), words.begin(), words.end());
  testing_support::ProcessOptions processOptions;
  processOptions.workDir = run.work();
  processOptions.environment = options.environment;
  run.process = testing_support::runProcess(MORVATH_BINARY, argv, processOptions);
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
