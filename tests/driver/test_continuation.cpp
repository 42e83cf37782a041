// Runs that survive a stop and grow: a run stopped by a signal (SIGTERM: status 75 after a
// checkpoint) or killed (SIGKILL: from its last checkpoint, or from the record before the first
// sweep) and continued with `morvath --continue`, as often as it takes, gives the bytes of the
// uninterrupted run; `--continue @cycles N` on a finished run gives a fresh run of N blocks; and
// each fault of a checkpoint or of the files beside it is one line.
#include "MorvathRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

constexpr int stoppedStatus = 75;
const std::vector<std::string> resultFiles{"et.dat", "energy_distribution.dat",
                                           "demon_distribution.dat", "gas_distribution.dat"};

std::vector<std::string> gas(int particles, int cycles, int totEnergy) {
  return {"@particles",     std::to_string(particles),
          "@cycles",        std::to_string(cycles),
          "@MaxEnergy",     "12",
          "@equilibration", "1",
          "@TotEnergy",     std::to_string(totEnergy)};
}

testing_support::ProcessOptions inFolder(const fs::path& work, const Environment& environment) {
  testing_support::ProcessOptions options;
  options.workDir = work;
  options.environment = environment;
  return options;
}

testing_support::ProcessResult runIn(const fs::path& work, const std::vector<std::string>& words,
                                     const Environment& environment) {
  return testing_support::runProcess(MORVATH_BINARY, withWords({"morvath"}, words),
                                     inFolder(work, environment));
}

fs::path madeFolder(const testing_support::TempDir& dir, const char* name) {
  fs::create_directories(dir.path() / name);
  return dir.path() / name;
}

void expectSameFiles(const fs::path& expected, const fs::path& actual) {
  for (const std::string& file : resultFiles)
    EXPECT_EQ(readFile(actual / file), readFile(expected / file)) << file;
}

nlohmann::json recordIn(const fs::path& work) {
  return nlohmann::json::parse(readFile(work / "run.json"));
}

struct StopCase {
  const char* name;
  std::vector<std::string> words; // without the seed: it is given or drawn as `seeded` says
  bool seeded;
  Environment environment;
  int interruptions;
  int longestDelayMs; // each interruption comes at a random moment up to this (or half a run)
};

class StopAndContinue : public testing::TestWithParam<StopCase> {};

// Interrupts the run again and again, each time at a random moment with SIGTERM or SIGKILL, then
// lets the last continuation finish.
TEST_P(StopAndContinue, GivesTheBytesOfTheUninterruptedRun) {
  const StopCase& c = GetParam();
  const testing_support::TempDir dir;
  const fs::path stopped = madeFolder(dir, "stopped");
  const fs::path whole = madeFolder(dir, "whole");
  std::mt19937 random(std::random_device{}());
  std::vector<std::string> words =
      withWords(withWords(c.words, c.seeded ? std::vector<std::string>{"@RandomSeed", "987654321"}
                                            : std::vector<std::string>{}),
                {"--checkpoint-interval", "0"});
  // The signals come at random moments up to half the time a whole run takes here, so that the
  // first one comes before the run's end however fast the machine is at the moment.
  const auto probeStart = std::chrono::steady_clock::now();
  ASSERT_EQ(runIn(madeFolder(dir, "probe"), words, c.environment).exitStatus, 0);
  const auto wholeRunMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - probeStart)
                              .count();
  const int longestDelayMs =
      static_cast<int>(std::min<long long>(c.longestDelayMs, wholeRunMs / 2));
  testing_support::ProcessResult last;
  int interrupted = 0;
  for (int i = 0; i <= c.interruptions; ++i) {
    // Killed before its record was written, the run starts afresh.
    const std::vector<std::string> argv = fs::exists(stopped / "run.json")
                                              ? std::vector<std::string>{"morvath", "--continue"}
                                              : withWords({"morvath"}, words);
    const testing_support::StartedProcess started =
        testing_support::startProcess(MORVATH_BINARY, argv, inFolder(stopped, c.environment));
    if (i == c.interruptions) {
      last = testing_support::finishProcess(started);
      break;
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<>(0, longestDelayMs)(random)));
    const int signal = random() % 2 == 0 ? SIGTERM : SIGKILL;
    const testing_support::ProcessResult ended = testing_support::finishProcess(started, signal);
    SCOPED_TRACE("interruption " + std::to_string(i) + " by signal " + std::to_string(signal));
    interrupted += ended.exitStatus != 0 ? 1 : 0;
    if (ended.exitStatus == stoppedStatus) {
      EXPECT_EQ(signal, SIGTERM);
      EXPECT_NE(ended.err.find("; continue with: morvath --continue " + stopped.string() + "\n"),
                std::string::npos)
          << ended.err;
      EXPECT_EQ(recordIn(stopped)["state"], "stopped");
    } else if (ended.exitStatus != 0) {
      // Killed, or a SIGTERM that came before the handlers were set.
      EXPECT_EQ(ended.signal, signal) << ended.err;
    }
  }
  ASSERT_EQ(last.exitStatus, 0) << last.err;
  EXPECT_GT(interrupted, 0) << "no signal came before the run's end";
  const nlohmann::json record = recordIn(stopped);
  EXPECT_EQ(record["state"], "completed");
  const std::string seed = std::to_string(record["seed"]["value"].get<long>());
  const testing_support::ProcessResult uninterrupted =
      runIn(whole, withWords(c.words, {"@RandomSeed", seed}), c.environment);
  ASSERT_EQ(uninterrupted.exitStatus, 0) << uninterrupted.err;
  expectSameFiles(whole, stopped);
  // The continuing process's report is the uninterrupted run's, unless the run ended before the
  // last continuation, which then had nothing to do.
  if (!last.out.empty()) {
    EXPECT_EQ(last.out, (c.seeded ? "" : "\n\tWarning: random seed number.\n") + uninterrupted.out);
  }
}

const Environment portable{{"MORVATH_NO_AVX2", "1"}};
const Environment avx2{{"MORVATH_NO_AVX512", "1"}};

INSTANTIATE_TEST_SUITE_P(
    Runs, StopAndContinue,
    testing::Values(
        StopCase{"Mt19937", gas(10, 60, 200), true, {}, 20, 60},
        StopCase{"DrawnSeed", gas(10, 60, 200), false, {}, 6, 60},
        StopCase{"Philox", withWords(gas(10, 60, 200), {"@generator", "philox"}), true, {}, 6, 60},
        StopCase{"OtherGslType", gas(10, 30, 200), true, {{"GSL_RNG_TYPE", "ranlxd1"}}, 4, 120},
        StopCase{"Portable", gas(10, 60, 200), true, portable, 4, 60},
        StopCase{"Avx2", gas(10, 60, 200), true, avx2, 4, 60},
        StopCase{"LargeGas", gas(20000, 2, 400000), true, {}, 3, 600},
        StopCase{"LargeGasPhilox",
                 withWords(gas(20000, 2, 400000), {"@generator", "philox"}),
                 true,
                 {},
                 3,
                 600}),
    [](const testing::TestParamInfo<StopCase>& shown) { return std::string(shown.param.name); });

struct ExtensionCase {
  const char* name;
  std::vector<std::string> words;
  Environment environment;
};

class Extension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(Extension, GivesAFreshLongerRun) {
  const ExtensionCase& c = GetParam();
  const testing_support::TempDir dir;
  for (const char* folder : {"short", "long"})
    fs::create_directories(dir.path() / folder);
  const std::vector<std::string> words = withWords(c.words, {"@RandomSeed", "77"});
  ASSERT_EQ(
      runIn(dir.path() / "short", withWords(words, {"@cycles", "3"}), c.environment).exitStatus, 0);
  const testing_support::ProcessResult extended =
      runIn(dir.path() / "short", {"--continue", "@cycles", "7"}, c.environment);
  ASSERT_EQ(extended.exitStatus, 0) << extended.err;
  const testing_support::ProcessResult fresh =
      runIn(dir.path() / "long", withWords(words, {"@cycles", "7"}), c.environment);
  expectSameFiles(dir.path() / "long", dir.path() / "short");
  EXPECT_EQ(extended.out, fresh.out);
  EXPECT_EQ(recordIn(dir.path() / "short")["parameters"]["cycles"], 7);
}

INSTANTIATE_TEST_SUITE_P(Runs, Extension,
                         testing::Values(ExtensionCase{"Mt19937",
                                                       {"@particles", "10", "@MaxEnergy", "12",
                                                        "@equilibration", "1", "@TotEnergy", "200"},
                                                       {}},
                                         ExtensionCase{"Philox",
                                                       {"@particles", "10", "@MaxEnergy", "12",
                                                        "@equilibration", "4", "@TotEnergy", "200",
                                                        "@generator", "philox"},
                                                       {}},
                                         ExtensionCase{"Portable",
                                                       {"@particles", "30", "@MaxEnergy", "12",
                                                        "@equilibration", "1", "@TotEnergy", "600"},
                                                       portable}),
                         [](const testing::TestParamInfo<ExtensionCase>& shown) {
                           return std::string(shown.param.name);
                         });

// A finished run of 2 blocks with a checkpoint at each block's end (so a previous one is kept),
// whose folder each fault case damages before it asks to extend the run to 3 blocks.
const std::vector<std::string> smallRun{"@particles",
                                        "10",
                                        "@cycles",
                                        "2",
                                        "@MaxEnergy",
                                        "12",
                                        "@equilibration",
                                        "0",
                                        "@TotEnergy",
                                        "200",
                                        "@RandomSeed",
                                        "5",
                                        "--checkpoint-interval",
                                        "0"};

void cutFile(const fs::path& file, std::uintmax_t keep) { fs::resize_file(file, keep); }

void changeByte(const fs::path& file, std::streamoff at, char value) {
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  bytes.seekp(at);
  bytes.put(value);
}

struct FaultCase {
  const char* name;
  void (*damage)(const fs::path& work);
  std::vector<std::string> continueWords;
  int exitStatus;
  std::string err; // the whole of standard error, or its start when it ends in "..."
};

class ContinuationFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ContinuationFault, IsOneLine) {
  const FaultCase& c = GetParam();
  const testing_support::TempDir dir;
  const fs::path work = madeFolder(dir, "work");
  ASSERT_EQ(runIn(work, smallRun, {}).exitStatus, 0);
  c.damage(work);
  const std::string etBefore = readFile(work / "et.dat");
  const testing_support::ProcessResult continued =
      runIn(work, withWords({"--continue"}, c.continueWords), {});
  EXPECT_EQ(continued.exitStatus, c.exitStatus);
  const std::string ellipsis = "...";
  if (c.err.size() > ellipsis.size() && c.err.substr(c.err.size() - ellipsis.size()) == ellipsis) {
    const std::string start = c.err.substr(0, c.err.size() - ellipsis.size());
    EXPECT_EQ(continued.err.substr(0, start.size()), start);
    EXPECT_EQ(std::count(continued.err.begin(), continued.err.end(), '\n'), 1) << continued.err;
  } else {
    EXPECT_EQ(continued.err, c.err);
  }
  if (c.exitStatus != 0) {
    EXPECT_EQ(readFile(work / "et.dat"), etBefore) << "a refused continuation changed et.dat";
  }
}

const std::string seedOfOtherRun = "6";

INSTANTIATE_TEST_SUITE_P(
    Faults, ContinuationFault,
    testing::Values(
        FaultCase{"NothingToDo",
                  [](const fs::path&) {},
                  {},
                  0,
                  "Morvath: the run in . is complete (2 of 2 blocks): nothing to do; @cycles N "
                  "with N above 2 extends it\n"},
        FaultCase{"Shortened",
                  [](const fs::path&) {},
                  {"@cycles", "1"},
                  1,
                  "Morvath: @cycles 1 is below the 2 blocks in run.json: a run is continued or "
                  "extended, never shortened\n"},
        FaultCase{"Contradicted",
                  [](const fs::path&) {},
                  {"@TotEnergy", "300"},
                  1,
                  "Morvath: @TotEnergy 300 disagrees with 200 in run.json\n"},
        FaultCase{"NoRecord",
                  [](const fs::path& work) { fs::remove(work / "run.json"); },
                  {"@cycles", "3"},
                  1,
                  "Morvath: run.json is missing: there is no run to continue in .\n"},
        FaultCase{"NewestCutFallsBackToThePrevious",
                  [](const fs::path& work) { cutFile(work / "checkpoint.bin", 100); },
                  {"@cycles", "3"},
                  0,
                  "Morvath: warning: checkpoint.bin: is cut off or damaged (its CRC-32 does not "
                  "match); going on from checkpoint.bin.previous (sweep 1000)\n"},
        FaultCase{"BothCut",
                  [](const fs::path& work) {
                    cutFile(work / "checkpoint.bin", 100);
                    cutFile(work / "checkpoint.bin.previous", 10);
                  },
                  {"@cycles", "3"},
                  1,
                  "checkpoint.bin: is cut off or damaged (its CRC-32 does not match)\n"},
        FaultCase{"Damaged",
                  [](const fs::path& work) {
                    changeByte(work / "checkpoint.bin", 200, 'x');
                    fs::remove(work / "checkpoint.bin.previous");
                  },
                  {"@cycles", "3"},
                  1,
                  "checkpoint.bin: is cut off or damaged (its CRC-32 does not match)\n"},
        FaultCase{"OtherFormat",
                  [](const fs::path& work) {
                    changeByte(work / "checkpoint.bin", 8, 7);
                    fs::remove(work / "checkpoint.bin.previous");
                  },
                  {"@cycles", "3"},
                  1,
                  "checkpoint.bin: has format 7, not the 1 this build reads\n"},
        FaultCase{"NotACheckpoint",
                  [](const fs::path& work) {
                    writeFile(work / "checkpoint.bin", "text\n");
                    fs::remove(work / "checkpoint.bin.previous");
                  },
                  {"@cycles", "3"},
                  1,
                  "checkpoint.bin: is not a checkpoint of morvath\n"},
        FaultCase{"OfAnotherRun",
                  [](const fs::path& work) {
                    const fs::path other = work.parent_path() / "other";
                    fs::create_directories(other);
                    std::vector<std::string> words = smallRun;
                    words[11] = seedOfOtherRun;
                    runIn(other, words, {});
                    fs::copy_file(other / "checkpoint.bin", work / "checkpoint.bin",
                                  fs::copy_options::overwrite_existing);
                    fs::remove(work / "checkpoint.bin.previous");
                  },
                  {"@cycles", "3"},
                  1,
                  "checkpoint.bin: belongs to run ..."},
        FaultCase{"Missing",
                  [](const fs::path& work) {
                    fs::remove(work / "checkpoint.bin");
                    fs::remove(work / "checkpoint.bin.previous");
                  },
                  {"@cycles", "3"},
                  1,
                  "Morvath: checkpoint.bin is missing, but run.json counts on it (sweep "
                  "2000): the run cannot go on\n"},
        FaultCase{"RowsLost",
                  [](const fs::path& work) {
                    cutFile(work / "et.dat", fs::file_size(work / "et.dat") - 76);
                  },
                  {"@cycles", "3"},
                  1,
                  "Morvath: et.dat holds 152041 bytes, fewer than the 152117 of the rows of the "
                  "checkpoint (sweep 2000): rows were lost, so the run cannot go on\n"},
        FaultCase{"LevelRowsChanged",
                  [](const fs::path& work) {
                    std::ofstream(work / "gas_distribution.dat", std::ios::app)
                        << "         0         3         1\n";
                  },
                  {"@cycles", "3"},
                  1,
                  "Morvath: gas_distribution.dat does not hold the rows of the checkpoint (sweep "
                  "2000): it was changed, so the run cannot go on\n"}),
    [](const testing::TestParamInfo<FaultCase>& shown) { return std::string(shown.param.name); });

// A stopped run's whole blocks are analysed as a finished run of that many blocks would be: the
// same figures in summary.json, marked partial, and one line that says so.
TEST(StoppedRun, IsAnalysedOnItsWholeBlocks) {
  const testing_support::TempDir dir;
  const fs::path work = madeFolder(dir, "work");
  const fs::path shorter = madeFolder(dir, "shorter");
  const std::vector<std::string> words = {"@particles", "10",  "@MaxEnergy",  "12",
                                          "@TotEnergy", "200", "@RandomSeed", "11"};
  const testing_support::StartedProcess run = testing_support::startProcess(
      MORVATH_BINARY,
      withWords({"morvath"}, withWords(words, {"@cycles", "1000", "@equilibration", "1",
                                               "--checkpoint-interval", "0"})),
      inFolder(work, {}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(testing_support::finishProcess(run, SIGTERM).exitStatus, stoppedStatus);
  const long blocks = recordIn(work)["blocks_done"].get<long>();
  ASSERT_GE(blocks, 3) << "too few blocks before the stop to compare";
  EXPECT_FALSE(fs::exists(work / "energy_distribution.dat"));

  const testing_support::ProcessResult analysed =
      testing_support::runProcess(MORVATH_ANALYSE_BINARY, {"morvath-analyse", work.string()}, {});
  ASSERT_EQ(analysed.exitStatus, 0) << analysed.err;
  EXPECT_EQ(analysed.out.substr(0, analysed.out.find('\n') + 1),
            "Note: the run stopped after " + std::to_string(blocks) +
                " of 1000 blocks; its whole blocks are analysed\n");

  ASSERT_EQ(runIn(shorter,
                  withWords(words, {"@cycles", std::to_string(blocks), "@equilibration", "1"}), {})
                .exitStatus,
            0);
  ASSERT_EQ(
      testing_support::runProcess(MORVATH_ANALYSE_BINARY, {"morvath-analyse", shorter.string()}, {})
          .exitStatus,
      0);
  nlohmann::json partial = nlohmann::json::parse(readFile(work / "summary.json"));
  nlohmann::json finished = nlohmann::json::parse(readFile(shorter / "summary.json"));
  EXPECT_EQ(partial["run"]["partial"], true);
  EXPECT_EQ(partial["run"]["blocks_planned"], 1000);
  EXPECT_EQ(finished["run"]["partial"], false);
  // The measured acceptance is the record's, which counts the sweeps of the unfinished block too.
  const nlohmann::json moves = recordIn(work)["moves"];
  EXPECT_EQ(partial["acceptance"]["measured"].get<double>(),
            moves["accepted"].get<double>() / moves["attempted"].get<double>());
  for (nlohmann::json* summary : {&partial, &finished}) {
    summary->erase("run");
    (*summary)["acceptance"].erase("measured");
  }
  EXPECT_EQ(partial, finished);
}

// A second continuation is refused by the folder's lock while the first runs, which the refusal
// leaves unharmed: it still stops on request with its checkpoint.
// Whether another process holds the folder's lock: a lock of our own would be refused.
bool folderIsLocked(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd); // also releases a lock we took
  return held;
}

// Waits (at most ten seconds, however loaded the machine) until a run has taken its folder.
bool waitForLock(const fs::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!folderIsLocked(folder)) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(Continuation, TwoAtOnceAreRefusedByTheLock) {
  const testing_support::TempDir dir;
  const fs::path work = madeFolder(dir, "work");
  const std::vector<std::string> words = withWords(gas(2000, 600, 40000), {"@RandomSeed", "3"});
  const testing_support::StartedProcess first = testing_support::startProcess(
      MORVATH_BINARY, withWords({"morvath"}, words), inFolder(work, {}));
  ASSERT_TRUE(waitForLock(work));
  EXPECT_EQ(testing_support::finishProcess(first, SIGTERM).exitStatus, stoppedStatus);
  const testing_support::StartedProcess continuing =
      testing_support::startProcess(MORVATH_BINARY, {"morvath", "--continue"}, inFolder(work, {}));
  ASSERT_TRUE(waitForLock(work));
  const testing_support::ProcessResult second = runIn(work, {"--continue"}, {});
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_EQ(second.err, "Morvath: another run is writing in the folder of et.dat (it is locked); "
                        "wait for it or run in another folder\n");
  const testing_support::ProcessResult ended = testing_support::finishProcess(continuing, SIGTERM);
  EXPECT_EQ(ended.exitStatus, stoppedStatus) << ended.err;
  EXPECT_EQ(recordIn(work)["state"], "stopped");
}

// A run killed while it ended, after its last checkpoint but before its record: the record still
// names an earlier sweep, the histogram may be gone. The continuation only finishes the run.
TEST(Continuation, FinishesARunKilledBetweenItsLastCheckpointAndItsRecord) {
  const testing_support::TempDir dir;
  const fs::path work = madeFolder(dir, "work");
  const testing_support::StartedProcess run = testing_support::startProcess(
      MORVATH_BINARY,
      withWords({"morvath"},
                withWords(gas(10, 1000, 200), {"@RandomSeed", "5", "--checkpoint-interval", "0"})),
      inFolder(work, {}));
  ASSERT_TRUE(waitForLock(work));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(testing_support::finishProcess(run, SIGTERM).exitStatus, stoppedStatus);
  const std::string earlierRecord = readFile(work / "run.json");
  ASSERT_EQ(runIn(work, {"--continue"}, {}).exitStatus, 0);
  std::vector<std::string> finished;
  for (const std::string& file : resultFiles)
    finished.push_back(readFile(work / file));

  writeFile(work / "run.json", earlierRecord);
  fs::remove(work / "energy_distribution.dat");
  const testing_support::ProcessResult ending = runIn(work, {"--continue"}, {});
  ASSERT_EQ(ending.exitStatus, 0) << ending.err;
  for (std::size_t i = 0; i < resultFiles.size(); ++i)
    EXPECT_EQ(readFile(work / resultFiles[i]), finished[i]) << resultFiles[i];
  EXPECT_EQ(recordIn(work)["state"], "completed");
}

// A checkpoint that cannot be written (here: beyond the file size limit, as a full disk) keeps
// the one before, and the run ends naming it; continued with room, the run ends as the
// uninterrupted one.
TEST(Continuation, CheckpointThatCannotBeWrittenKeepsThePreviousOne) {
#ifdef MORVATH_THREAD_SANITIZED_BINARIES
  // Under the thread sanitizer's runtime the file size limit ends the process by its signal
  // instead of failing the write; the plain and the address-sanitizer builds try it.
  GTEST_SKIP() << "the file size limit is tried on builds without the thread sanitizer";
#endif
  const testing_support::TempDir dir;
  const fs::path work = madeFolder(dir, "work");
  const fs::path whole = madeFolder(dir, "whole");
  // 60000 particles: a checkpoint of 180 kB, 2 blocks of et.dat 152 kB.
  const std::vector<std::string> words = withWords(gas(60000, 2, 1200000), {"@RandomSeed", "9"});
  const testing_support::StartedProcess first = testing_support::startProcess(
      MORVATH_BINARY, withWords({"morvath"}, withWords(words, {"--checkpoint-interval", "0"})),
      inFolder(work, {}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(testing_support::finishProcess(first, SIGTERM).exitStatus, stoppedStatus);
  const std::string kept = readFile(work / "checkpoint.bin");
  const long sweep = recordIn(work)["sweeps_written"].get<long>();

  testing_support::ProcessOptions limited = inFolder(work, {});
  limited.fileSizeLimit = 170000;
  const testing_support::ProcessResult full = testing_support::runProcess(
      MORVATH_BINARY, {"morvath", "--continue", "--checkpoint-interval", "0"}, limited);
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(full.err, "Morvath: could not write checkpoint.bin: File too large; the checkpoint of "
                      "sweep " +
                          std::to_string(sweep) + " is kept: continue with morvath --continue " +
                          work.string() + "\n");
  EXPECT_EQ(readFile(work / "checkpoint.bin"), kept);
  EXPECT_FALSE(fs::exists(work / "checkpoint.bin.tmp"));

  const testing_support::ProcessResult continued = runIn(work, {"--continue"}, {});
  ASSERT_EQ(continued.exitStatus, 0) << continued.err;
  ASSERT_EQ(runIn(whole, words, {}).exitStatus, 0);
  expectSameFiles(whole, work);
}

} // namespace
