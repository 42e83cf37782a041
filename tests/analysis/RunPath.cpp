/*
 * Builds the argument lists for the simulation, the analysis and gnuplot, and starts each through
 * one helper that sets the working directory. Only the simulation's launcher creates its folder,
 * so an analysis of its output comes after it. The process result goes back as it is, for the
 * caller to judge.
 */
#include "RunPath.h"

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;

namespace {

ProcessResult run(const fs::path& program, std::vector<std::string> argv, const fs::path& workDir,
                  ProcessOptions options = {}) {
  options.workDir = workDir;
  return testing_support::runProcess(program, argv, options);
}

} // namespace

ProcessResult runSimulation(const fs::path& folder, const std::vector<std::string>& words) {
  fs::create_directories(folder);
  // The program's name takes argv[0], so the words start at argv[1].
  std::vector<std::string> argv{"morvath"};
  argv.insert(argv.end(), words.begin(), words.end());
  return run(MORVATH_BINARY, argv, folder);
}

ProcessResult runAnalysis(const fs::path& folder, const std::vector<std::string>& words,
                          const ProcessOptions& options) {
  std::vector<std::string> argv{"morvath-analyse"};
  argv.insert(argv.end(), words.begin(), words.end());
  return run(MORVATH_ANALYSE_BINARY, argv, folder, options);
}

std::optional<fs::path> findGnuplot() {
  const char* const path = std::getenv("PATH");
  // getenv gives null when PATH is unset; the empty text then yields no folders.
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder) / "gnuplot";
    // An empty entry would leave the bare relative name, matched against the current directory.
    if (!folder.empty() && fs::exists(candidate))
      return candidate;
  }
  return std::nullopt;
}

ProcessResult runPlot(const fs::path& gnuplot, const std::string& script, const fs::path& folder) {
  // The working directory is not the run's folder, so a relative folder would not resolve from the
  // caller's directory.
  return run(gnuplot,
             {"gnuplot", "-c", (fs::path(MORVATH_PLOTS_DIR) / script).string(), folder.string()},
             fs::temp_directory_path());
}

std::vector<std::string> runWords(int particles, int cycles, int maxEnergy, int equilibration,
                                  int totEnergy, long seed) {
  return {"@particles", std::to_string(particles), "@cycles",        std::to_string(cycles),
          "@MaxEnergy", std::to_string(maxEnergy), "@equilibration", std::to_string(equilibration),
          "@TotEnergy", std::to_string(totEnergy), "@RandomSeed",    std::to_string(seed)};
}
