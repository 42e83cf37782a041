// The real morvath binary run in a fresh folder, and readers of what it wrote.
#pragma once

#include "Process.h"

#include <filesystem>
#include <string>
#include <vector>

// The real morvath binary, run in a fresh empty working directory with argv[0] "morvath".
struct MorvathRun {
  testing_support::TempDir dir;
  testing_support::ProcessResult process;

  std::filesystem::path work() const { return dir.path() / "work"; }
  bool has(const std::string& file) const { return std::filesystem::exists(work() / file); }
  std::string file(const std::string& name) const {
    return testing_support::readFile(work() / name);
  }
};

struct MorvathOptions {
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Called with the working directory before the run, to place files in it.
  void (*prepare)(const std::filesystem::path& work) = nullptr;
  testing_support::Stream standardOutput = testing_support::Stream::captured;
  testing_support::Stream standardError = testing_support::Stream::captured;
  std::optional<long> fileSizeLimit{}; // bytes
  std::optional<long> openFileLimit{}; // descriptors
};

void runMorvath(MorvathRun& run, const std::vector<std::string>& words,
                const MorvathOptions& options = {});
// The same run started in the background; testing_support::finishProcess collects it.
testing_support::StartedProcess startMorvath(const MorvathRun& run,
                                             const std::vector<std::string>& words,
                                             const MorvathOptions& options = {});

// What a run whose @equilibration leaves no block to sample says on standard error before its
// first sweep.
inline std::string nothingSampledWarning(int equilibration, int cycles) {
  return "Morvath: warning: @equilibration " + std::to_string(equilibration) +
         " leaves none of the " + std::to_string(cycles) + " blocks to sample (blocks 0 to " +
         std::to_string(equilibration) +
         " are not sampled): energy_distribution.dat will hold no rows\n";
}

// The seed that the line announcing a drawn seed names, when standard error holds exactly that
// line; -1 otherwise.
long announcedSeed(const std::string& err);

// The words followed by more words.
std::vector<std::string> withWords(std::vector<std::string> words,
                                   const std::vector<std::string>& more);

// One row of et.dat: sweep number, energy and quantum numbers of particle 0.
struct TrajectoryRow {
  long sweep;
  int energy, nx, ny, nz;
};
std::vector<TrajectoryRow> trajectoryRows(const std::string& etDat);
