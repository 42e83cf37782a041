// A result file is whole and from this run, or absent: against a second run in the same folder,
// runs stopped midway, writes the system refuses, standard streams that are closed or fail,
// runs whose blocks take minutes, and seeds that cannot be repeated.
#include "MorvathRun.h"
#include "ResultFileHeaders.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::finishProcess;
using testing_support::readFile;
using testing_support::Stream;
using testing_support::trajectoryHeader;

const std::string expectedDir = MORVATH_EXPECTED_DIR;
const std::string storedTrajectory = readFile(expectedDir + "/SeedZeroOneBlock/et.dat");
const std::string storedDistribution =
    readFile(expectedDir + "/SeedZeroOneBlock/energy_distribution.dat");

// The stored run SeedZeroOneBlock.
const std::vector<std::string> smallRun{"@particles", "3",  "@cycles",        "1",
                                        "@MaxEnergy", "5",  "@equilibration", "0",
                                        "@TotEnergy", "30", "@RandomSeed",    "0"};
// Minutes of sweeps, its rows growing by some MB a second: a run still going when the test acts.
const std::vector<std::string> longRun{"@particles", "1000",  "@cycles",        "100000",
                                       "@MaxEnergy", "10",    "@equilibration", "0",
                                       "@TotEnergy", "30000", "@RandomSeed",    "1"};
constexpr size_t rowLength = 76;

// Waits until the run's et.dat holds a row, for at most 20 s.
bool firstRowWritten(const MorvathRun& run) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code absent;
    if (fs::file_size(run.work() / "et.dat", absent) > trajectoryHeader.size() && !absent)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The header, then whole rows numbered 1, 2, ... and nothing else.
void expectWholeRowsInOrder(const std::string& trajectory) {
  const std::vector<TrajectoryRow> rows = trajectoryRows(trajectory);
  EXPECT_EQ(trajectory.substr(0, trajectoryHeader.size()), trajectoryHeader);
  EXPECT_EQ(trajectory.size(), trajectoryHeader.size() + rows.size() * rowLength)
      << "a row was cut or something else was written";
  for (size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(rows[i].sweep, static_cast<long>(i) + 1);
}

const std::string lockedFolder = "Morvath: another run is writing in the folder of et.dat (it is "
                                 "locked); wait for it or run in another folder\n";

TEST(ConcurrentRuns, SecondRunInTheFolderOfALiveRunIsRefused) {
  MorvathRun live;
  const testing_support::StartedProcess first = startMorvath(live, longRun);
  ASSERT_TRUE(firstRowWritten(live));

  testing_support::ProcessOptions inTheSameFolder;
  inTheSameFolder.workDir = live.work();
  MorvathRun second;
  second.process = testing_support::runProcess(MORVATH_BINARY, withWords({"morvath"}, smallRun),
                                               inTheSameFolder);
  EXPECT_EQ(second.process.exitStatus, 1);
  EXPECT_EQ(second.process.err, lockedFolder);

  const testing_support::ProcessResult ended = finishProcess(first, SIGTERM);
  EXPECT_EQ(ended.exitStatus, 75); // stopped on request, continuable
  expectWholeRowsInOrder(live.file("et.dat"));
  EXPECT_FALSE(live.has("energy_distribution.dat"));
}

TEST(ConcurrentRuns, NoChangeToTheLiveRunsFilesLetsASecondRunIn) {
  // The lock is the folder's: a run whose et.dat was removed or renamed still holds it.
  struct Case {
    const char* what;
    void (*change)(const fs::path& work);
  };
  for (const Case& c :
       {Case{"et.dat removed", [](const fs::path& work) { fs::remove(work / "et.dat"); }},
        Case{"et.dat renamed",
             [](const fs::path& work) { fs::rename(work / "et.dat", work / "et.dat.old"); }}}) {
    SCOPED_TRACE(c.what);
    MorvathRun live;
    const testing_support::StartedProcess first = startMorvath(live, longRun);
    ASSERT_TRUE(firstRowWritten(live));
    c.change(live.work());
    testing_support::ProcessOptions inTheSameFolder;
    inTheSameFolder.workDir = live.work();
    const testing_support::ProcessResult second = testing_support::runProcess(
        MORVATH_BINARY, withWords({"morvath"}, smallRun), inTheSameFolder);
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err, lockedFolder);
    EXPECT_EQ(finishProcess(first, SIGTERM).exitStatus, 75);
    EXPECT_FALSE(live.has("energy_distribution.dat"));
  }
}

TEST(TemporaryNames, AreNeverOpenedThroughASymlink) {
  // The histogram's temporary name once led, through a symlink, to another file, which the run
  // emptied; and a dangling one made a file where it pointed.
  struct Case {
    const char* what;
    bool targetExists;
  };
  for (const Case& c : {Case{"to a file", true}, Case{"to nowhere", false}}) {
    SCOPED_TRACE(c.what);
    MorvathRun run;
    const fs::path target = run.dir.path() / "precious";
    if (c.targetExists)
      testing_support::writeFile(target, "precious text\n");
    fs::create_directories(run.work());
    fs::create_symlink(target, run.work() / "energy_distribution.dat.tmp");
    runMorvath(run, smallRun);
    EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
    EXPECT_EQ(run.file("energy_distribution.dat"), storedDistribution);
    EXPECT_FALSE(fs::exists(fs::symlink_status(run.work() / "energy_distribution.dat.tmp")));
    if (c.targetExists) {
      EXPECT_EQ(readFile(target), "precious text\n");
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST(ConcurrentRuns, KilledRunLeavesNoLockBehind) {
  MorvathRun run;
  const testing_support::StartedProcess killed = startMorvath(run, longRun);
  ASSERT_TRUE(firstRowWritten(run));
  EXPECT_EQ(finishProcess(killed, SIGKILL).signal, SIGKILL);

  runMorvath(run, smallRun);
  EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
  EXPECT_EQ(run.file("et.dat"), storedTrajectory);
  EXPECT_EQ(run.file("energy_distribution.dat"), storedDistribution);
}

TEST(MismatchedFiles, StoppedRunLeavesNoHistogramOfAnEarlierRun) {
  MorvathRun run;
  fs::create_directories(run.work());
  testing_support::writeFile(run.work() / "energy_distribution.dat", storedDistribution);
  const testing_support::StartedProcess stopped = startMorvath(run, longRun);
  ASSERT_TRUE(firstRowWritten(run));
  EXPECT_EQ(finishProcess(stopped, SIGTERM).exitStatus, 75);
  expectWholeRowsInOrder(run.file("et.dat"));
  EXPECT_FALSE(run.has("energy_distribution.dat"));
  EXPECT_FALSE(run.has("energy_distribution.dat.tmp"));
}

TEST(CutRows, FileSizeLimitIsAWriteErrorThatLeavesWholeRows) {
  // 100000 bytes hold the header and the first block's 1000 rows (76117 bytes), not the second.
  MorvathRun run;
  MorvathOptions options;
  options.fileSizeLimit = 100000;
  runMorvath(run, withWords(smallRun, {"@cycles", "3"}), options);
  EXPECT_EQ(run.process.signal, 0);
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.process.err, "Morvath: could not write et.dat: File too large\n");
  const std::string trajectory = run.file("et.dat");
  expectWholeRowsInOrder(trajectory);
  // Rows reach the file a block at a time, or after a second: at least the first block.
  EXPECT_GE(trajectory.size(), storedTrajectory.size());
  EXPECT_EQ(trajectory.substr(0, storedTrajectory.size()), storedTrajectory);
  EXPECT_FALSE(run.has("energy_distribution.dat"));
}

struct StandardStreamCase {
  const char* name;
  Stream standardOutput;
  Stream standardError;
  int exitStatus;
  std::string err; // checked when standard error is captured
};

const std::vector<StandardStreamCase> standardStreamCases = {
    // GSL's notice of the generator type goes to standard error, which et.dat would be.
    {"ErrorClosed", Stream::captured, Stream::closed, 0, ""},
    {"OutputClosed", Stream::closed, Stream::captured, 1,
     "Morvath: could not write the report on standard output\n"},
    {"OutputFull", Stream::full, Stream::captured, 1,
     "Morvath: could not write the report on standard output\n"},
    {"OutputPipeClosedByItsReader", Stream::pipeWithoutReader, Stream::captured, 1,
     "Morvath: could not write the report on standard output\n"},
};

// The case's name in test listings instead of its bytes.
void PrintTo(const StandardStreamCase& c, std::ostream* out) { *out << c.name; }

class StandardStreams : public testing::TestWithParam<StandardStreamCase> {};

TEST_P(StandardStreams, ResultFilesAreCompleteAndAFailedReportIsAFailure) {
  const StandardStreamCase& c = GetParam();
  MorvathRun run;
  MorvathOptions options;
  options.environment = {{"GSL_RNG_TYPE", "mt19937"}};
  options.standardOutput = c.standardOutput;
  options.standardError = c.standardError;
  runMorvath(run, smallRun, options);
  EXPECT_EQ(run.process.signal, 0);
  EXPECT_EQ(run.process.exitStatus, c.exitStatus);
  if (c.standardError == Stream::captured) {
    EXPECT_EQ(run.process.err, nothingSampledWarning(0, 1) + "GSL_RNG_TYPE=mt19937\n" + c.err);
  }
  EXPECT_EQ(run.file("et.dat"), storedTrajectory);
  EXPECT_EQ(run.file("energy_distribution.dat"), storedDistribution);
}

INSTANTIATE_TEST_SUITE_P(Driver, StandardStreams, testing::ValuesIn(standardStreamCases),
                         [](const testing::TestParamInfo<StandardStreamCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(SlowBlocks, RowsAppearBeforeTheirBlockEnds) {
  // A block of 10^6 particles takes about 24 s on a 2-core virtual machine; its first rows must
  // come about a second after the start, long before the block's end.
  MorvathRun run;
  const testing_support::StartedProcess slow =
      startMorvath(run, {"@particles", "1000000", "@cycles", "1", "@MaxEnergy", "2",
                         "@equilibration", "0", "@TotEnergy", "4000000", "@RandomSeed", "1"});
  const bool written = firstRowWritten(run);
  const std::string trajectory = run.file("et.dat");
  finishProcess(slow, SIGTERM);
  ASSERT_TRUE(written) << "no row within 20 s";
  EXPECT_LT(trajectoryRows(trajectory).size(), 1000u) << "the rows came with the block's end";
  expectWholeRowsInOrder(trajectory);
}

TEST(UnrepeatableSeeds, RunWhoseSeedsPassTheLargestLongSaysSoBeforeTheFirstSweep) {
  // Sweep k takes seed s + k - 1; the sweep after the one with the wrapped seed draws its seed
  // from the system: sweep LONG_MAX - s + 3.
  struct Case {
    long seed;
    std::string err;
  };
  const std::string warning = "Morvath: warning: the seeds pass 9223372036854775807 and are "
                              "drawn from the system from sweep ";
  for (const Case& c : {Case{LONG_MAX, warning + "3 on: this run cannot be repeated\n"},
                        Case{LONG_MAX - 997, warning + "1000 on: this run cannot be repeated\n"},
                        // mt19937 keeps the seed's low 32 bits, which the record names.
                        Case{LONG_MAX - 998, "Morvath: warning: @RandomSeed 9223372036854774809 "
                                             "is beyond the 4294967296 seeds mt19937 tells "
                                             "apart: it gives the run of seed 4294966297, which "
                                             "run.json names\n"}}) {
    MorvathRun run;
    runMorvath(run, withWords(smallRun, {"@RandomSeed", std::to_string(c.seed)}));
    EXPECT_EQ(run.process.exitStatus, 0) << c.seed;
    EXPECT_EQ(run.process.err, c.err + nothingSampledWarning(0, 1)) << c.seed;
    EXPECT_EQ(trajectoryRows(run.file("et.dat")).size(), 1000u) << c.seed;
  }
}

} // namespace
