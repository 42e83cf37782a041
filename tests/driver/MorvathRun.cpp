/*
 * Starts the morvath binary in a run's work folder and parses the text it leaves. runMorvath
 * starts the process, waits for it and keeps the result in run.process; a caller of startMorvath
 * has to finish the process itself.
 */
#include "MorvathRun.h"

#include <sstream>

testing_support::StartedProcess startMorvath(const MorvathRun& run,
                                             const std::vector<std::string>& words,
                                             const MorvathOptions& options) {
  // Must come first: prepare puts files in this folder and the process starts in it. A folder that
  // already exists is no error.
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
  processOptions.openFileLimit = options.openFileLimit;
  return testing_support::startProcess(MORVATH_BINARY, argv, processOptions);
}

void runMorvath(MorvathRun& run, const std::vector<std::string>& words,
                const MorvathOptions& options) {
  run.process = testing_support::finishProcess(startMorvath(run, words, options));
}

std::vector<std::string> withWords(std::vector<std::string> words,
                                   const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

long announcedSeed(const std::string& err) {
  const std::string head = "Morvath: seed ";
  // Index just past the seed: 16 for "Morvath: seed 42 drawn", whose head has 14 characters.
  const std::size_t digits = err.find_first_not_of("0123456789", head.size());
  if (err.compare(0, head.size(), head) != 0 || digits == head.size() ||
      digits == std::string::npos)
    return -1;
  const std::string seed = err.substr(head.size(), digits - head.size());
  // Rebuilding the whole line makes both mentions of the seed agree and refuses any further
  // output.
  const std::string line =
      head + seed + " drawn; add @RandomSeed " + seed + " to repeat this run\n";
  return err == line ? std::stol(seed) : -1;
}

std::vector<TrajectoryRow> trajectoryRows(const std::string& etDat) {
  std::istringstream lines(etDat);
  std::vector<TrajectoryRow> rows;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    // Zeroed, so that fields missing from a short line read as 0.
    TrajectoryRow row{};
    fields >> row.sweep >> row.energy >> row.nx >> row.ny >> row.nz;
    rows.push_back(row);
  }
  return rows;
}
