// Faults from outside the program: unwritable places for the result files, odd argument
// files, values at the limits of their types, the generator's environment, and a run
// stopped by a signal. Each must give a clear result, never a crash, a hang or lost rows.
#include "MorvathRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

const std::vector<std::string> smallRun{"@particles", "3",  "@cycles",        "1",
                                        "@MaxEnergy", "5",  "@equilibration", "0",
                                        "@TotEnergy", "30", "@RandomSeed",    "0"};
// Its one block is not sampled, which it says on standard error.
const std::string smallRunWarning = nothingSampledWarning(0, 1);
const std::string openingReport = "\n\tTotal Energy           : 30\n"
                                  "\tNumber of Particles    : 3\n\tInitial System energy  : 9\n";
const std::string expectedDir = MORVATH_EXPECTED_DIR;

std::vector<std::string> withWords(std::vector<std::string> words,
                                   const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

const fs::perms readAndEnter =
    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec;

// A copy of the binary in the run's folder, which another user than the tests' can reach
// wherever the build lies, and the run's work directory with the given permissions.
fs::path binaryForAnotherUser(const MorvathRun& run, fs::perms work) {
  fs::permissions(run.dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path binary = run.dir.path() / "morvath";
  fs::copy_file(MORVATH_BINARY, binary);
  fs::permissions(binary, readAndEnter);
  fs::create_directory(run.work());
  fs::permissions(run.work(), work);
  return binary;
}

TEST(ResultFileFault, ReadOnlyWorkingDirectoryIsRefusedBeforeTheSweeps) {
  // The run is made as the user "nobody" when the tests run as root.
  MorvathRun run;
  const fs::path binary = binaryForAnotherUser(run, readAndEnter);
  testing_support::ProcessOptions options;
  options.workDir = run.work();
  options.withoutRootPrivileges = true;
  std::vector<std::string> argv{"morvath"};
  argv.insert(argv.end(), smallRun.begin(), smallRun.end());
  run.process = testing_support::runProcess(binary, argv, options);
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.process.err, "Morvath: could not create et.dat: Permission denied\n");
  EXPECT_EQ(run.process.out, openingReport);
  EXPECT_FALSE(run.has("et.dat"));
}

const std::string earlierRows = "an earlier run's rows\n";

std::string notRegular(const std::string& name) {
  return "Morvath: " + name +
         " is not a regular file (a FIFO, a device or a folder); remove it or use another "
         "folder\n";
}

void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

// A place for a result file that the run cannot use, made in its working directory.
struct UnusablePlace {
  const char* name;
  void (*prepare)(const fs::path& work);
  std::string err;
  bool keepsEarlierRows; // the refusal comes before et.dat, holding earlierRows, changes
};

const std::vector<UnusablePlace> unusablePlaces = {
    {"TrajectoryPathIsADirectory",
     [](const fs::path& work) { fs::create_directory(work / "et.dat"); },
     "Morvath: could not create et.dat: Is a directory\n", false},
    {"DistributionPathIsADirectory",
     [](const fs::path& work) {
       fs::create_directory(work / "energy_distribution.dat");
       writeFile(work / "et.dat", earlierRows);
     },
     notRegular("energy_distribution.dat"), true},
    // Opening a FIFO for writing waits for a reader: these runs once hung for ever.
    {"TrajectoryIsAFifo", [](const fs::path& work) { makeFifo(work / "et.dat"); },
     notRegular("et.dat"), false},
    {"DistributionIsAFifo",
     [](const fs::path& work) {
       makeFifo(work / "energy_distribution.dat");
       writeFile(work / "et.dat", earlierRows);
     },
     notRegular("energy_distribution.dat"), true},
    {"TrajectoryIsADevice",
     [](const fs::path& work) { fs::create_symlink("/dev/full", work / "et.dat"); },
     notRegular("et.dat"), false},
};

// GoogleTest names a failing case by this instead of the struct's raw bytes.
void PrintTo(const UnusablePlace& place, std::ostream* out) { *out << place.name; }

class ResultFileFault : public testing::TestWithParam<UnusablePlace> {};

TEST_P(ResultFileFault, EndsTheRunWithTheReasonAndNoHistogram) {
  const UnusablePlace& place = GetParam();
  MorvathRun run;
  MorvathOptions options;
  options.prepare = place.prepare;
  runMorvath(run, smallRun, options);
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.process.err, place.err);
  EXPECT_EQ(run.process.out, openingReport);
  EXPECT_FALSE(fs::is_regular_file(run.work() / "energy_distribution.dat"));
  EXPECT_FALSE(run.has("energy_distribution.dat.tmp"));
  if (place.keepsEarlierRows) {
    EXPECT_EQ(run.file("et.dat"), earlierRows);
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, ResultFileFault, testing::ValuesIn(unusablePlaces),
                         [](const testing::TestParamInfo<UnusablePlace>& param) {
                           return std::string(param.param.name);
                         });

struct ArgumentFile {
  const char* name;
  std::string content; // written to params.txt; a directory of that name when empty
  bool isDirectory;
  std::string err;
  int exitStatus;
};

const std::vector<ArgumentFile> argumentFiles = {
    {"Directory", "", true, "Arguments: Could not read file params.txt: Is a directory\n", 1},
    {"Empty", "", false, "Morvath: no particles specified (@particles)\n", 1},
    {"OnlyComments", "# nothing\n\n   # here\n", false,
     "Morvath: no particles specified (@particles)\n", 1},
    {"CrlfLineEnds",
     "@particles 3\r\n@cycles 1\r\n@MaxEnergy 5\r\n@equilibration 0\r\n@TotEnergy 30\r\n"
     "@RandomSeed 0\r\n",
     false, smallRunWarning, 0},
    // A NUL is a character like any other: the value is no whole number.
    {"NulByteInsideAValue",
     std::string("@particles 3") + '\0' +
         "x @cycles 1 @MaxEnergy 5 @equilibration 0 @TotEnergy 30 @RandomSeed 0\n",
     false,
     "# Usage: Argument 'particles' has an invalid value '3\\x00x': expected a whole number from "
     "-2147483648 to 2147483647\n",
     1},
    {"SeveralMegabytes",
     std::string(5'000'000, ' ') + "\n" +
         "@particles 3 @cycles 1 @MaxEnergy 5 @equilibration 0 @TotEnergy 30 @RandomSeed 0\n" +
         std::string(100'000, '#') + "\n",
     false, smallRunWarning, 0},
};

// GoogleTest names a failing case by this instead of the struct's raw bytes.
void PrintTo(const ArgumentFile& file, std::ostream* out) { *out << file.name; }

class ArgumentFileFault : public testing::TestWithParam<ArgumentFile> {};

TEST_P(ArgumentFileFault, GivesTheDocumentedResult) {
  const ArgumentFile& file = GetParam();
  MorvathRun run;
  fs::create_directory(run.work());
  if (file.isDirectory)
    fs::create_directory(run.work() / "params.txt");
  else
    writeFile(run.work() / "params.txt", file.content);
  runMorvath(run, {"@f", "params.txt"});
  EXPECT_EQ(run.process.exitStatus, file.exitStatus);
  EXPECT_EQ(run.process.err, file.err);
  if (file.exitStatus == 0) {
    EXPECT_EQ(run.file("et.dat"), readFile(expectedDir + "/SeedZeroOneBlock/et.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, ArgumentFileFault, testing::ValuesIn(argumentFiles),
                         [](const testing::TestParamInfo<ArgumentFile>& param) {
                           return std::string(param.param.name);
                         });

TEST(ArgumentFileFault, APipeIsReadLikeAFile) {
  // Argument files are the one input that need not be a regular file: `@f <(...)` hands the run
  // a pipe, which it reads to its end as the writer sends it.
  MorvathRun run;
  fs::create_directories(run.work());
  makeFifo(run.work() / "params.txt");
  const testing_support::StartedProcess started =
      startMorvath(run, {"@f", "params.txt", "@RandomSeed", "0"});
  std::ofstream pipe(run.work() / "params.txt"); // waits for the run to open its end
  pipe << "@particles 3 @cycles 1 @MaxEnergy 5 @equilibration 0 @TotEnergy 30\n";
  pipe.close();
  run.process = testing_support::finishProcess(started);
  EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
  EXPECT_EQ(run.file("et.dat"), readFile(expectedDir + "/SeedZeroOneBlock/et.dat"));
}

TEST(ArgumentFileFault, DevNullReadsAsEmpty) {
  MorvathRun run;
  runMorvath(run, withWords(smallRun, {"@f", "/dev/null"}));
  EXPECT_EQ(run.process.exitStatus, 0);
  EXPECT_EQ(run.file("et.dat"), readFile(expectedDir + "/SeedZeroOneBlock/et.dat"));
}

TEST(LimitValues, HugeDigitStringsAreInvalidValues) {
  const std::string digits(400, '9');
  for (const char* name : {"particles", "cycles", "MaxEnergy", "equilibration", "TotEnergy"}) {
    MorvathRun run;
    runMorvath(run, withWords(smallRun, {std::string("@") + name, digits}));
    EXPECT_EQ(run.process.exitStatus, 1) << name;
    EXPECT_EQ(run.process.err, std::string("# Usage: Argument '") + name +
                                   "' has an invalid value '" + digits +
                                   "': expected a whole number from -2147483648 to 2147483647\n");
  }
}

TEST(LimitValues, ExtremeButValidCountsRunOrStopCleanly) {
  struct Case {
    std::vector<std::string> words;
    size_t rows;
  };
  const std::vector<Case> cases = {
      {{"@equilibration", "2147483647"}, 1000},
      {{"@equilibration", "-2147483648"}, 1000},
      {{"@RandomSeed", "9223372036854775806"}, 1000},
  };
  for (const Case& c : cases) {
    MorvathRun run;
    runMorvath(run, withWords(smallRun, c.words));
    EXPECT_EQ(run.process.exitStatus, 0) << c.words[0] << " " << c.words[1];
    EXPECT_EQ(trajectoryRows(run.file("et.dat")).size(), c.rows) << c.words[0];
  }
}

TEST(LimitValues, LargestTotalEnergyKeepsEnergiesExact) {
  MorvathRun run;
  runMorvath(run, {"@particles", "1", "@cycles", "1", "@MaxEnergy", "0", "@equilibration", "0",
                   "@TotEnergy", "2147483647", "@RandomSeed", "3"});
  ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
  const std::vector<TrajectoryRow> rows = trajectoryRows(run.file("et.dat"));
  ASSERT_EQ(rows.size(), 1000u);
  const TrajectoryRow& last = rows.back();
  const std::string finalEnergy = std::to_string(last.energy);
  EXPECT_NE(run.process.out.find("\tFinal  Energy          : " + finalEnergy +
                                 "\n"
                                 "\tSystem Energy          : " +
                                 finalEnergy + "\n"),
            std::string::npos)
      << run.process.out;
}

TEST(ThreadLimit, ARunThatCanStartNoThreadDrawsEverySweepItselfAlike) {
  // With a limit of one process the run cannot start the thread that draws sweeps ahead.
  MorvathRun run;
  const fs::path binary = binaryForAnotherUser(run, fs::perms::all);
  testing_support::ProcessOptions options;
  options.workDir = run.work();
  options.processLimit = 1;
  // LeakSanitizer's check at exit needs a thread of its own, which the limit forbids too.
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  const testing_support::ProcessResult shell =
      testing_support::runProcess("/bin/sh", {"sh", "-c", "/bin/true & wait"}, options);
  ASSERT_NE(shell.exitStatus, 0) << "the limit does not hold: a shell started a second process";
  std::vector<std::string> argv{"morvath"};
  argv.insert(argv.end(), smallRun.begin(), smallRun.end());
  run.process = testing_support::runProcess(binary, argv, options);
  EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
  EXPECT_EQ(run.process.err, smallRunWarning);
  for (const char* file : {"et.dat", "energy_distribution.dat", "demon_distribution.dat",
                           "gas_distribution.dat", "stdout"}) {
    EXPECT_EQ(file == std::string("stdout") ? run.process.out : run.file(file),
              readFile(expectedDir + "/SeedZeroOneBlock/" + file))
        << file;
  }
}

TEST(GeneratorEnvironment, GslSeedVariableChangesNothing) {
  MorvathRun run;
  runMorvath(run, smallRun, {{{"GSL_RNG_SEED", "12345"}}});
  EXPECT_EQ(run.process.exitStatus, 0);
  EXPECT_EQ(run.file("et.dat"), readFile(expectedDir + "/SeedZeroOneBlock/et.dat"));
  EXPECT_EQ(run.process.out, readFile(expectedDir + "/SeedZeroOneBlock/stdout"));
}

TEST(Signal, TerminatedRunLeavesOnlyWholeRows) {
  MorvathRun run;
  fs::create_directory(run.work());
  // An earlier run's distributions, which must not stay beside the stopped run's trajectory.
  for (const char* file : {"demon_distribution.dat", "gas_distribution.dat"})
    writeFile(run.work() / file, "an earlier run's\n");
  testing_support::ProcessOptions options;
  options.workDir = run.work();
  options.terminateAfter = std::chrono::milliseconds(300);
  run.process = testing_support::runProcess(MORVATH_BINARY,
                                            {"morvath", "@particles", "10", "@cycles", "100000",
                                             "@MaxEnergy", "10", "@equilibration", "0",
                                             "@TotEnergy", "300", "@RandomSeed", "1"},
                                            options);
  EXPECT_EQ(run.process.exitStatus, 75); // stopped on request, continuable
  // The stopped run's own level files, of its whole blocks, have replaced the earlier run's.
  for (const char* file : {"demon_distribution.dat", "gas_distribution.dat"})
    EXPECT_EQ(run.file(file).rfind("#", 0), 0U) << file;
  const std::string trajectory = run.file("et.dat");
  const std::vector<TrajectoryRow> rows = trajectoryRows(trajectory);
  const size_t header = trajectory.find('\n', trajectory.find('\n') + 1) + 1;
  EXPECT_EQ(trajectory.size(), header + rows.size() * 76) << "a row was cut";
  for (size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(rows[i].sweep, static_cast<long>(i) + 1);
}

} // namespace
