// scripts/simulate.sh, run on a copy of the source tree whose set-up step does nothing and
// whose build folder holds the real programs: only the script's own handling is tested.
// scripts/replay.sh, which runs a run again from its record.
#include "MorvathRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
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

// scripts/simulate.sh with the given words in a copy of the tree, run from the folder above it.
class SimulateScript : public testing::Test {
protected:
  SimulateScript() { copySimulationTree(root); }

  testing_support::ProcessResult
  simulate(const std::vector<std::string>& words,
           const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {})
      const {
    std::vector<std::string> argv{"bash", (root / "scripts/simulate.sh").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    testing_support::ProcessOptions options;
    options.workDir = dir.path();
    options.environment = environment;
    return testing_support::runProcess("/bin/bash", argv, options);
  }

  std::size_t sweepsIn(const std::string& folder) const {
    return trajectoryRows(testing_support::readFile(root / "runs" / folder / "et.dat")).size();
  }

  nlohmann::json recordIn(const std::string& folder) const {
    return nlohmann::json::parse(testing_support::readFile(root / "runs" / folder / "run.json"));
  }

  // The folders under runs/, the hidden ones included.
  std::vector<std::string> runFolders() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "runs"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const testing_support::TempDir dir;
  const fs::path root = dir.path() / "tree";
};

TEST_F(SimulateScript, WordsStartingWithAtOverrideTheArgumentFile) {
  // The default file's 100 particles with 5 blocks instead of its 20, named by the words.
  const std::vector<std::string> overrides{"@cycles", "5", "@RandomSeed", "7"};
  std::vector<std::string> withFile{(root / "params/default.args").string()};
  withFile.insert(withFile.end(), overrides.begin(), overrides.end());
  for (const std::vector<std::string>& words : {overrides, withFile}) {
    SCOPED_TRACE(words.size() == withFile.size() ? "file given" : "default file");
    fs::remove_all(root / "runs");
    const testing_support::ProcessResult result = simulate(words);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(runFolders(), std::vector<std::string>{"default-c5-seed7"});
    EXPECT_EQ(sweepsIn("default-c5-seed7"), 5000u);
    EXPECT_NE(result.out.find("\tNumber of Particles    : 100\n"), std::string::npos) << result.out;
  }
}

TEST_F(SimulateScript, FolderNamedByTheWordsAsStudyRunsAre) {
  const struct {
    std::vector<std::string> words;
    const char* folder;
  } cases[] = {
      {{}, "default"},
      // The study's order N, E, c, eq, M whatever the words' order; a later word wins.
      {{"@TotEnergy", "1000", "@cycles", "9", "@particles", "50", "@cycles", "4"},
       "default-N50-E1000-c4"},
      {{"@MaxEnergy", "15", "@equilibration", "0", "@cycles", "2"}, "default-c2-eq0-M15"},
      // A word holding blanks is split as the program splits it; switches name nothing.
      {{"@cycles 4 @verb 2", "@generator", "philox"}, "default-c4-genphilox"},
      {{"@cycles", "4", "@RandomSeed", "11"}, "default-c4-seed11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const testing_support::ProcessResult result = simulate(c.words);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::exists(root / "runs" / c.folder / "summary.json")) << result.out;
  }
  EXPECT_EQ(sweepsIn("default-N50-E1000-c4"), 4000u);
  EXPECT_EQ(recordIn("default-N50-E1000-c4")["parameters"]["particles"], 50);
  EXPECT_EQ(recordIn("default-c4-genphilox")["generator"], "philox");
}

TEST_F(SimulateScript, RunsWithOtherWordsLandInTwoFolders) {
  ASSERT_EQ(simulate({"@cycles", "4"}).exitStatus, 0);
  ASSERT_EQ(simulate({"@cycles", "5"}).exitStatus, 0);
  EXPECT_EQ(runFolders(), (std::vector<std::string>{"default-c4", "default-c5"}));
  EXPECT_EQ(sweepsIn("default-c4"), 4000u);
  EXPECT_EQ(sweepsIn("default-c5"), 5000u);
}

TEST_F(SimulateScript, ARunWithAFixedSeedIsNotRunOverUnlessAskedTo) {
  ASSERT_EQ(simulate({"@cycles", "4"}).exitStatus, 0);
  const std::string firstRecord = testing_support::readFile(root / "runs/default-c4/run.json");

  // The same words again: the same run, so a copy; refused before anything is built or run.
  const testing_support::ProcessResult again = simulate({"@cycles", "4"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err.rfind("simulate.sh: runs/default-c4/ holds this run already", 0), 0u)
      << again.err;
  EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
  EXPECT_EQ(testing_support::readFile(root / "runs/default-c4/run.json"), firstRecord);

  // Asked for: run again, in a folder that holds this run's files alone.
  testing_support::writeFile(root / "runs/default-c4/notes.txt", "left by the user\n");
  const testing_support::ProcessResult replaced = simulate({"--replace", "@cycles", "4"});
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
  EXPECT_FALSE(fs::exists(root / "runs/default-c4/notes.txt"));
  EXPECT_NE(testing_support::readFile(root / "runs/default-c4/run.json"), firstRecord);
  EXPECT_EQ(sweepsIn("default-c4"), 4000u);
  EXPECT_EQ(runFolders(), std::vector<std::string>{"default-c4"});

  // A replacement that fails leaves the folder's run as it was.
  const std::string kept = testing_support::readFile(root / "runs/default-c4/run.json");
  const testing_support::ProcessResult failed =
      simulate({"--replace", "@cycles", "4"}, {{"GSL_RNG_TYPE", "nonsense"}});
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_NE(failed.err.find("simulate.sh: runs/default-c4/ keeps its earlier run"),
            std::string::npos)
      << failed.err;
  EXPECT_EQ(testing_support::readFile(root / "runs/default-c4/run.json"), kept);
  EXPECT_EQ(runFolders(), std::vector<std::string>{"default-c4"});
}

TEST_F(SimulateScript, FolderOfAnUnfinishedRunIsLeftAlone) {
  // What a run killed before its end leaves: trajectory rows, no record.
  fs::create_directories(root / "runs/default-c4");
  testing_support::writeFile(root / "runs/default-c4/et.dat", "partial\n");
  const testing_support::ProcessResult result = simulate({"@cycles", "4"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "simulate.sh: runs/default-c4/ holds no finished run (no run.json): "
                        "--replace runs it there anew\n");
  EXPECT_EQ(testing_support::readFile(root / "runs/default-c4/et.dat"), "partial\n");
}

TEST_F(SimulateScript, RepeatsWithoutAFixedSeedGoToNewFolders) {
  // @RandomSeed without a value drops the file's seed: each run draws its own.
  const std::vector<std::string> unseeded{"@cycles", "4", "@RandomSeed"};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(simulate(unseeded).exitStatus, 0);
  const std::vector<std::string> folders{"default-c4-seed-drawn", "default-c4-seed-drawn-r2",
                                         "default-c4-seed-drawn-r3"};
  EXPECT_EQ(runFolders(), folders);
  std::set<long> seeds;
  for (const std::string& folder : folders) {
    EXPECT_EQ(recordIn(folder)["seed"]["drawn"], true) << folder;
    seeds.insert(recordIn(folder)["seed"]["value"].get<long>());
  }
  EXPECT_EQ(seeds.size(), folders.size());
}

TEST_F(SimulateScript, RefusedRunLeavesNoFolder) {
  const struct {
    std::vector<std::string> words;
    const char* error; // the start of standard error's last line
  } cases[] = {
      {{"@particles", "0"}, "Morvath: particle number lower than 1 (@particles)"},
      {{"@Particles", "200"}, "'@Particles' is not a parameter; did you mean @particles?"},
      {{"@cycles", "1", "@f", "other.args"}, "simulate.sh: give the argument file first"},
      {{"--particles", "200"}, "simulate.sh: unknown option '--particles'"},
      {{"missing.args"}, "simulate.sh: no argument file missing.args"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const testing_support::ProcessResult result = simulate(c.words);
    EXPECT_NE(result.exitStatus, 0);
    std::string err = result.err;
    while (!err.empty() && err.back() == '\n')
      err.pop_back();
    EXPECT_EQ(err.substr(err.rfind('\n') + 1).rfind(c.error, 0), 0u) << result.err;
  }
  EXPECT_TRUE(!fs::exists(root / "runs") || fs::is_empty(root / "runs"));
}

// A path cannot be steered by a word: whatever a value holds, the folder is one below runs/.
TEST_F(SimulateScript, WordsCannotLeadOutOfTheRunsFolder) {
  const testing_support::ProcessResult result = simulate({"@generator", "../../escaped"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_FALSE(fs::exists(dir.path() / "escaped"));
  EXPECT_FALSE(fs::exists(root / "escaped"));
  EXPECT_TRUE(!fs::exists(root / "runs") || fs::is_empty(root / "runs"));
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
    options.environment = {{"MORVATH", MORVATH_BINARY},
                           {"ANALYSE", MORVATH_ANALYSE_BINARY},
                           {"GSL_RNG_TYPE", std::nullopt}};
    const std::vector<std::string> argv{"bash",
                                        std::string(MORVATH_SOURCE_DIR) + "/scripts/replay.sh",
                                        original.work().string(), replayed.string()};
    const testing_support::ProcessResult same =
        testing_support::runProcess("/bin/bash", argv, options);
    EXPECT_EQ(same.exitStatus, 0) << same.err;
    EXPECT_EQ(testing_support::readFile(replayed / "et.dat"), original.file("et.dat"));

    // A folder whose files are not what its record makes is told apart, by the record's
    // checksum before anything runs.
    testing_support::writeFile(original.work() / "energy_distribution.dat", "something else\n");
    const testing_support::ProcessResult differs =
        testing_support::runProcess("/bin/bash", argv, options);
    EXPECT_EQ(differs.exitStatus, 1);
    EXPECT_NE(differs.err.find("energy_distribution.dat: 15 bytes"), std::string::npos)
        << differs.err;
  }
}

// Replay checks the record as the analysis does, writes nothing of it unchecked into its
// argument file (a value with a line end, an unknown key, the folder's own name), runs nothing
// for a run that no words repeat, and never replaces another run.
TEST(ReplayScript, RefusesWhatItCannotReplayAndOverwritesNoRun) {
  const testing_support::TempDir dir;
  const fs::path run = dir.path() / "a run\n@cycles 1";
  const fs::path other = dir.path() / "other";
  const std::vector<std::string> words = {"@particles",     "5", "@cycles",    "2",
                                          "@equilibration", "0", "@MaxEnergy", "6",
                                          "@TotEnergy",     "60"};
  for (const fs::path& folder : {run, other}) {
    fs::create_directories(folder);
    std::vector<std::string> argv{"morvath"};
    argv.insert(argv.end(), words.begin(), words.end());
    testing_support::ProcessOptions options;
    options.workDir = folder;
    ASSERT_EQ(testing_support::runProcess(MORVATH_BINARY, argv, options).exitStatus, 0);
  }
  const std::string recorded = testing_support::readFile(run / "run.json");
  const std::string otherTrajectory = testing_support::readFile(other / "et.dat");
  testing_support::ProcessOptions options;
  options.environment = {{"MORVATH", MORVATH_BINARY}, {"ANALYSE", MORVATH_ANALYSE_BINARY}};
  const auto replay = [&](const std::vector<std::string>& folders) {
    std::vector<std::string> argv{"bash", std::string(MORVATH_SOURCE_DIR) + "/scripts/replay.sh"};
    argv.insert(argv.end(), folders.begin(), folders.end());
    return testing_support::runProcess("/bin/bash", argv, options);
  };
  const fs::path fresh = dir.path() / "fresh";
  const testing_support::ProcessResult same = replay({run.string(), fresh.string()});
  EXPECT_EQ(same.exitStatus, 0) << same.err;
  EXPECT_EQ(testing_support::readFile(fresh / "et.dat"), testing_support::readFile(run / "et.dat"));
  EXPECT_EQ(testing_support::readFile(fresh / "replay.args").find("@cycles 1"), std::string::npos);

  const testing_support::ProcessResult overwrite = replay({run.string(), other.string()});
  EXPECT_EQ(overwrite.exitStatus, 2);
  EXPECT_NE(overwrite.err.find("holds another run"), std::string::npos) << overwrite.err;
  EXPECT_EQ(testing_support::readFile(other / "et.dat"), otherTrajectory);

  nlohmann::json record = nlohmann::json::parse(recorded);
  const struct {
    const char* name;
    std::function<void(nlohmann::json&)> edit;
    const char* says;
  } cases[] = {
      {"later schema", [](auto& r) { r["schema_version"] = 3; }, "schema_version 3"},
      {"generator with a line end", [](auto& r) { r["generator"] = "mt19937\n@cycles 1"; },
       "is not the name of a generator"},
      {"no generator", [](auto& r) { r["generator"] = nullptr; }, "is not a run record"},
      {"seeds that wrapped", [](auto& r) { r["seed"]["repeatable"] = false; },
       "cannot be repeated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json changed = record;
    c.edit(changed);
    testing_support::writeFile(run / "run.json", changed.dump());
    const testing_support::ProcessResult refused = replay({run.string()});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("cd "), std::string::npos) << "ran morvath: " << refused.err;
  }
  // A key the record does not define stays out of the argument file.
  record["parameters"]["f"] = "/etc/passwd";
  testing_support::writeFile(run / "run.json", record.dump());
  const testing_support::ProcessResult extra = replay({run.string(), fresh.string()});
  EXPECT_EQ(extra.exitStatus, 0) << extra.err;
  EXPECT_EQ(testing_support::readFile(fresh / "replay.args").find("passwd"), std::string::npos);
}

} // namespace
