// The programs started as the run script starts them, for the analysis tests.
#pragma once

#include "Process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The programs of a user's run, started as the run script starts them: the simulation and the
// analysis in the run's folder, the plots given the folder.

testing_support::ProcessResult runSimulation(const std::filesystem::path& folder,
                                             const std::vector<std::string>& words);

// Without "@RunDir" among the words, the analysis reads the files in `folder`. The options'
// working directory is `folder`, whatever they say.
testing_support::ProcessResult runAnalysis(const std::filesystem::path& folder,
                                           const std::vector<std::string>& words,
                                           const testing_support::ProcessOptions& options = {});

// gnuplot found on PATH, if installed.
std::optional<std::filesystem::path> findGnuplot();

// gnuplot -c plots/<script> <folder>
testing_support::ProcessResult runPlot(const std::filesystem::path& gnuplot,
                                       const std::string& script,
                                       const std::filesystem::path& folder);

// Words for a run of the given parameters.
std::vector<std::string> runWords(int particles, int cycles, int maxEnergy, int equilibration,
                                  int totEnergy, long seed);
