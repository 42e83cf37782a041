// Reading a run's two files: the files of a real run, faults of every kind reported by file and
// line, and parameters that do not belong to the files.
#include "Exception.h"
#include "Process.h"
#include "ResultFileHeaders.h"
#include "RunAnalysis.h"
#include "RunFiles.h"
#include "RunPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace morvath::analysis;
using testing_support::TempDir;
using testing_support::writeFile;

using testing_support::distributionHeader;
using testing_support::trajectoryHeader;

// Five particles, three blocks, sampled after the first, histogram edge 7. Particle 0 holds at
// most 40 - 4 · 3 - 1 = 27, so no quantum number reaches 6 (36 + 1 + 1 > 27): the histogram
// holds every sampled sweep.
const RunParameters smallRun{5, 3, 7, 0, 40};

fs::path simulateSmallRun(const TempDir& dir) {
  const fs::path folder = dir.path() / "run";
  const auto result =
      runSimulation(folder, runWords(smallRun.particles, smallRun.cycles, smallRun.maxEnergy,
                                     smallRun.equilibration, smallRun.totEnergy, 9));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  return folder;
}

// What an exception's message says, or "no exception".
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const velda::Exception& error) {
    return error.what();
  }
  return "no exception";
}

TEST(RunFiles, ReadsTheFilesOfARealRun) {
  const TempDir dir;
  const fs::path folder = simulateSmallRun(dir);
  const RunData data = readRun(folder, smallRun);
  ASSERT_EQ(data.sweeps.size(), 3000u);
  std::int64_t histogramTotal = 0;
  for (const StateCount& row : data.histogram)
    histogramTotal += row.count;
  EXPECT_EQ(histogramTotal, 2000);
  for (const SweepRecord& s : data.sweeps)
    EXPECT_EQ(s.energy, s.nx * s.nx + s.ny * s.ny + s.nz * s.nz);
}

TEST(RunFiles, RefusesParametersOfAnotherRun) {
  const TempDir dir;
  const fs::path folder = simulateSmallRun(dir);
  struct Case {
    RunParameters run;
    const char* named;
  };
  // Edge 4 drops the states with a 4 or 5, which a run at this total visits.
  for (const Case& c : {Case{{5, 4, 7, 0, 40}, "@cycles"}, Case{{5, 3, 7, 1, 40}, "@equilibration"},
                        Case{{5, 3, 4, 0, 40}, "@MaxEnergy"}})
    EXPECT_NE(errorOf([&] { readRun(folder, c.run); }).find(c.named), std::string::npos) << c.named;
}

TEST(RunFiles, ReportsFaultsByFileAndLine) {
  struct Case {
    const char* file;
    std::string content; // "-": no file at all
    const char* says;
  };
  const std::string row =
      "              1              3              1              1              1\n";
  const std::vector<Case> cases = {
      {"et.dat", "-", "cannot be opened"},
      {"et.dat", "#Energy distribution for ideal quantum gas\n#\n" + row,
       "line 1: expected the header"},
      {"et.dat", "#Energy trajectory for ideal quantum gas\n",
       "line 2: expected the column header"},
      {"et.dat", trajectoryHeader, "holds no sweeps"},
      {"et.dat", trajectoryHeader + "1 3 1 1 x\n", "line 3: expected 5 whole numbers"},
      {"et.dat", trajectoryHeader + "1 3 1 1\n", "line 3: expected 5 whole numbers"},
      {"et.dat", trajectoryHeader + "1 3 1 1 1 7\n", "line 3: more than 5 numbers"},
      {"et.dat", trajectoryHeader + "1 99999999999 1 1 1\n", "line 3: expected 5 whole numbers"},
      {"et.dat", trajectoryHeader + row + "3 3 1 1 1\n", "line 4: sweep 3 where sweep 2"},
      {"et.dat", trajectoryHeader + "1 4 1 1 1\n", "line 3: energy 4 is not"},
      {"et.dat", trajectoryHeader + "1 2 0 1 1\n", "line 3: quantum numbers must be at least 1"},
      {"energy_distribution.dat", "-", "cannot be opened"},
      {"energy_distribution.dat", trajectoryHeader, "line 1: expected the header"},
      {"energy_distribution.dat", distributionHeader + "2 5\n", "line 3: energy 2 is below"},
      {"energy_distribution.dat", distributionHeader + "3 5\n6 0\n", "line 4: count 0"},
      {"energy_distribution.dat", distributionHeader + "3 5 7\n", "line 3: more than 2 numbers"},
      {"energy_distribution.dat", distributionHeader + "3 five\n", "line 3: expected 2 whole"},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    const fs::path file = dir.path() / c.file;
    if (c.content != "-")
      writeFile(file, c.content);
    const std::string error = errorOf([&] {
      if (std::string(c.file) == "et.dat")
        readTrajectory(file);
      else
        readDistribution(file);
    });
    EXPECT_EQ(error.rfind(file.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(RunAnalysis, RefusesARunWithNothingSampled) {
  // Two blocks and equilibration 1: block 1 is the last and is not sampled either.
  const RunParameters run{1, 2, 5, 1, 10};
  const RunData data{std::vector<SweepRecord>(2000, SweepRecord{3, 1, 1, 1}), {}};
  EXPECT_NE(errorOf([&] { analyseRun(run, data); }).find("no sweep was sampled"),
            std::string::npos);
}

} // namespace
