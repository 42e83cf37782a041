// scripts/simulate.sh, run on a copy of the source tree whose set-up step does nothing and
// whose build folder holds the real programs: only the script's own handling is tested.
// scripts/replay.sh, which runs a run again from its record.
#include "MorvathRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// root/scripts/simulate.sh, a set-up that does nothing, the parameter files and plots, and
// root/build/bin with links to the programs.
void copySimulationTree(const fs::path& root) {
  const fs::path source = MORVATH_SOURCE_DIR;
  fs::create_directories(root / "scripts");
  fs::copy_file(source / "scripts/simulate.sh", root / "scripts/simulate.sh");
  testing_support::writeFile(root / "scripts/setup.sh", "#!/bin/sh\n");
  fs::permissions(root / "scripts/setup.sh", fs::perms::owner_all);
  fs::copy(source / "params", root / "params");
  fs::copy(source / "plots", root / "plots");
  fs::create_directories(root / "build/bin");
  fs::create_symlink(MORVATH_BINARY, root / "build/bin/morvath");
  fs::create_symlink(MORVATH_ANALYSE_BINARY, root / "build/bin/morvath-analyse");
}

TEST(SimulateScript, WordsStartingWithAtOverrideTheArgumentFile) {
  // The default file's 100 particles with 5 blocks instead of its 20, in runs/default/.
  const testing_support::TempDir dir;
  const fs::path root = dir.path() / "tree";
  copySimulationTree(root);
  const std::string script = (root / "scripts/simulate.sh").string();
  const std::vector<std::string> overrides{"@cycles", "5", "@RandomSeed", "7"};
  std::vector<std::string> withFile{"bash", script, (root / "params/default.args").string()};
  withFile.insert(withFile.end(), overrides.begin(), overrides.end());
  std::vector<std::string> withoutFile{"bash", script};
  withoutFile.insert(withoutFile.end(), overrides.begin(), overrides.end());
  for (const std::vector<std::string>& argv : {withoutFile, withFile}) {
    SCOPED_TRACE(argv.size() == withFile.size() ? "file given" : "default file");
    testing_support::ProcessOptions options;
    options.workDir = dir.path();
    const testing_support::ProcessResult result =
        testing_support::runProcess("/bin/bash", argv, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_FALSE(fs::exists(root / "runs/@cycles"));
    const std::string trajectory = testing_support::readFile(root / "runs/default/et.dat");
    EXPECT_EQ(trajectoryRows(trajectory).size(), 5000u);
    EXPECT_NE(result.out.find("\tNumber of Particles    : 100\n"), std::string::npos) << result.out;
  }
}

struct ReplayCase {
  const char* name;
  const char* environmentType; // GSL_RNG_TYPE of the original run, if set
  const char* generator;       // its @generator, if given
};

// The record's generator, not the default, counts: a GSL type from the environment, or philox.
const std::vector<ReplayCase> replayCases = {
    {"GslTypeFromTheEnvironment", "taus2", nullptr},
    {"Philox", nullptr, "philox"},
};

TEST(ReplayScript, RepeatsAnUnseededRunFromItsRecordAlone) {
  for (const ReplayCase& c : replayCases) {
    SCOPED_TRACE(c.name);
    MorvathRun original;
    MorvathOptions chosen;
    if (c.environmentType)
      chosen.environment = {{"GSL_RNG_TYPE", c.environmentType}};
    std::vector<std::string> words = {"@particles", "5", "@cycles",    "2", "@equilibration", "0",
                                      "@MaxEnergy", "6", "@TotEnergy", "60"};
    if (c.generator)
      words.insert(words.end(), {"@generator", c.generator});
    runMorvath(original, words, chosen);
    ASSERT_EQ(original.process.exitStatus, 0) << original.process.err;
    const fs::path replayed = original.dir.path() / "replayed";
    testing_support::ProcessOptions options;
    options.workDir = original.dir.path();
    options.environment = {{"MORVATH", MORVATH_BINARY}, {"GSL_RNG_TYPE", std::nullopt}};
    const std::vector<std::string> argv{"bash",
                                        std::string(MORVATH_SOURCE_DIR) + "/scripts/replay.sh",
                                        original.work().string(), replayed.string()};
    const testing_support::ProcessResult same =
        testing_support::runProcess("/bin/bash", argv, options);
    EXPECT_EQ(same.exitStatus, 0) << same.err;
    EXPECT_EQ(testing_support::readFile(replayed / "et.dat"), original.file("et.dat"));

    // A folder whose files are not what its record makes is told apart.
    testing_support::writeFile(original.work() / "energy_distribution.dat", "something else\n");
    const testing_support::ProcessResult differs =
        testing_support::runProcess("/bin/bash", argv, options);
    EXPECT_EQ(differs.exitStatus, 1);
    EXPECT_NE(differs.err.find("energy_distribution.dat differs"), std::string::npos)
        << differs.err;
  }
}

} // namespace
