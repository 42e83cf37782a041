// The run's entry called in process, as a binding calls it: twice in one process, into two
// folders, with no working directory changed and the same files each time.
#include "Exception.h"
#include "Process.h"
#include "RunSimulation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Words alternate between name and value, so index 1 holds the particle count, which the refusal
// test overwrites; keep "@particles" first. The fixed seed is what lets two runs be compared byte
// for byte.
const std::vector<std::string> smallRun{"@particles", "10",  "@cycles",        "2",
                                        "@MaxEnergy", "8",   "@equilibration", "0",
                                        "@TotEnergy", "200", "@RandomSeed",    "4357"};

TEST(InProcessRun, TwiceGivesTheSameFilesInEachFolder) {
  const testing_support::TempDir dir;
  const fs::path before = fs::current_path();
  // The test makes neither folder itself, leaving that to the run.
  for (const char* folder : {"first", "second"}) {
    morvath::RunOptions options;
    options.folder = dir.path() / folder;
    // GoogleTest allows one stdout capture at a time, so each pass must collect its report before
    // the next begins.
    testing::internal::CaptureStdout();
    morvath::runSimulation(smallRun, options);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("\tSystem Energy          : "), std::string::npos);
  }
  EXPECT_EQ(fs::current_path(), before);
  // The second run is compared with the first, so state left over in the process would show as a
  // difference.
  for (const char* file : {"et.dat", "energy_distribution.dat", "gas_distribution.dat"})
    EXPECT_EQ(testing_support::readFile(dir.path() / "first" / file),
              testing_support::readFile(dir.path() / "second" / file))
        << file;
}

TEST(InProcessRun, RefusalIsThrownNotExited) {
  const testing_support::TempDir dir;
  morvath::RunOptions options;
  options.folder = dir.path() / "run";
  std::vector<std::string> words = smallRun;
  // Turns "@particles 10" into "@particles 0".
  words[1] = "0";
  EXPECT_THROW(morvath::runSimulation(words, options), velda::Exception);
}

} // namespace
