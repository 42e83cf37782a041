// The run's folder named with -o / --output: every file goes there, a folder with blanks in its
// name stays one word, a missing folder is made (one level), and the in-process entry runs twice
// in one process without a trace of the first run in the second.
#include "MorvathRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> tenParticles{"@particles", "10",  "@cycles",        "2",
                                            "@MaxEnergy", "8",   "@equilibration", "0",
                                            "@TotEnergy", "200", "@RandomSeed",    "4357"};
const std::vector<std::string> resultFiles{"et.dat", "energy_distribution.dat",
                                           "demon_distribution.dat", "gas_distribution.dat"};

struct FolderCase {
  const char* name;
  std::vector<std::string> options; // before the parameters' words
  std::string folder;               // relative to the working directory
};

class OutputFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(OutputFolder, HoldsTheFilesOfTheRunInTheCurrentFolder) {
  MorvathRun here;
  runMorvath(here, tenParticles);
  ASSERT_EQ(here.process.exitStatus, 0) << here.process.err;

  MorvathRun there;
  runMorvath(there, withWords(GetParam().options, tenParticles));
  ASSERT_EQ(there.process.exitStatus, 0) << there.process.err;
  EXPECT_EQ(there.process.out, here.process.out);
  EXPECT_EQ(there.process.err, here.process.err);
  for (const std::string& file : resultFiles) {
    EXPECT_EQ(there.file(GetParam().folder + "/" + file), here.file(file)) << file;
    EXPECT_FALSE(there.has(file)) << file << " in the working directory";
  }
  EXPECT_TRUE(there.has(GetParam().folder + "/run.json"));
}

INSTANTIATE_TEST_SUITE_P(Options, OutputFolder,
                         testing::Values(FolderCase{"Short", {"-o", "out"}, "out"},
                                         FolderCase{"Long",
                                                    {"--output", "a folder with  blanks"},
                                                    "a folder with  blanks"},
                                         FolderCase{"Joined", {"--output=out"}, "out"}),
                         [](const testing::TestParamInfo<FolderCase>& shown) {
                           return std::string(shown.param.name);
                         });

struct OutputRefusal {
  const char* name;
  std::vector<std::string> words;
  std::string err;
};

class OutputFolderRefusal : public testing::TestWithParam<OutputRefusal> {};

TEST_P(OutputFolderRefusal, IsOneLineAndLeavesNoFile) {
  MorvathRun run;
  runMorvath(run, GetParam().words);
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.process.err, GetParam().err);
  EXPECT_TRUE(fs::is_empty(run.work()));
}

INSTANTIATE_TEST_SUITE_P(
    Words, OutputFolderRefusal,
    testing::Values(
        OutputRefusal{"MissingParent", withWords(tenParticles, {"-o", "no/such"}),
                      "Morvath: could not make the folder no/such: No such file or directory (its "
                      "parent is missing)\n"},
        OutputRefusal{"NoFolder", withWords(tenParticles, {"-o"}),
                      "Morvath: -o needs a folder: -o FOLDER\n"},
        OutputRefusal{"EmptyFolder", withWords(tenParticles, {"--output="}),
                      "Morvath: --output needs a folder, not an empty word\n"},
        OutputRefusal{"Twice", withWords(tenParticles, {"-o", "a", "-o", "b"}),
                      "Morvath: the output folder is given twice (-o)\n"}),
    [](const testing::TestParamInfo<OutputRefusal>& shown) {
      return std::string(shown.param.name);
    });

TEST(OutputFolder, IsNotAFile) {
  MorvathRun run;
  MorvathOptions options;
  options.prepare = [](const fs::path& work) {
    testing_support::writeFile(work / "plain", "text\n");
  };
  runMorvath(run, withWords(tenParticles, {"-o", "plain"}), options);
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.process.err, "Morvath: plain is not a folder\n");
  EXPECT_EQ(run.file("plain"), "text\n");
}

// A word behind @f names a file, even one spelled like the option.
TEST(OutputFolder, IsNotTakenFromBehindAnArgumentFile) {
  MorvathRun run;
  runMorvath(run, withWords(tenParticles, {"@f", "-o"}));
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.process.err.find("-o needs a folder"), std::string::npos) << run.process.err;
}

} // namespace
