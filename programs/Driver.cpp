#include "Driver.h"

#include "AcceptedGenerators.h"
#include "Checkpoint.h"
#include "CommandLine.h"
#include "Exception.h"
#include "GeneratorChoice.h"
#include "MorvathSys.h"
#include "ProgressLine.h"
#include "ResultFile.h"
#include "RunFolder.h"
#include "RunFormat.h"
#include "RunRecord.h"
#include "StopRequest.h"
#include "SweepSeeds.h"
#include "TrajectoryBuffer.h"
#include "Version.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>

namespace morvath {
namespace {

velda::Exception refusal(const std::string& message) {
  return velda::Exception(simulatorName, message);
}

// GSL aborts the process on a generator name it does not know; refuse it here instead,
// before any file is touched. Known types that per-sweep seeding spoils are refused too.
void requireKnownGeneratorType() {
  const char* const name = std::getenv("GSL_RNG_TYPE");
  if (name == nullptr)
    return;
  if (!isGslGeneratorType(name))
    throw refusal(std::string("GSL_RNG_TYPE names no known random number generator: \"") + name +
                  "\"");
  if (!isAcceptedGeneratorType(name))
    throw refusal(std::string("GSL_RNG_TYPE \"") + name +
                  "\" gives wrong results when each sweep takes the next seed; accepted "
                  "types: " +
                  acceptedGeneratorTypeList());
}

void printOpeningReport(const MorvathSys& gas) {
  std::cout << "\n\tTotal Energy           : " << gas.GetTotEnergy() << std::endl;
  std::cout << "\tNumber of Particles    : " << gas.GetNumPart() << std::endl;
  gas.CheckEnergiesInt();
}

// The run's claim on its working directory: et.dat opened and locked, and the histogram known
// to be writable, before either file changes, so that a refused run leaves both as they were.
// An et.dat that the claim created goes again when the claim fails (too few file descriptors,
// say), so that a refused run leaves no empty file either.
ResultFile claimRunFolder(const RunFolder& folder) {
  const std::string trajectoryName = folder.file(trajectoryFormat.name);
  std::error_code error;
  const bool trajectoryExisted = std::filesystem::symlink_status(trajectoryName, error).type() !=
                                 std::filesystem::file_type::not_found;
  ResultFile trajectory = ResultFile::locked(trajectoryName);
  try {
    ResultFile::draft(folder.file(distributionFormat.name)); // a trial: created, then removed
  } catch (const velda::Exception&) {
    if (!trajectoryExisted)
      std::remove(trajectoryName.c_str());
    throw;
  }
  return trajectory;
}

void removePrevious(const std::string& name) {
  if (std::remove(name.c_str()) != 0 && errno != ENOENT)
    throw refusal("could not remove the previous " + name + ": " + std::strerror(errno));
}

// The previous run's record, analysis and histogram go before its trajectory is emptied, so that
// nothing of an older run ever stands beside a new trajectory.
void startTrajectory(const RunFolder& folder, ResultFile& trajectory) {
  for (const char* name : productsOfEarlierRuns)
    removePrevious(folder.file(name));
  for (const char* name : {checkpointName, previousCheckpointName, distributionFormat.name})
    removePrevious(folder.file(name));
  trajectory.empty();
  trajectory.append(headerLines(trajectoryFormat));
}

// A seed from the operating system's entropy, below `limit`, so that runs started together
// differ. The modulo's bias is below limit / 2^64, at most 2^-11.
long drawSeed(std::uint64_t limit = drawnSeedLimit) {
  std::uint64_t bits = 0;
  auto* const bytes = reinterpret_cast<unsigned char*>(&bits);
  std::size_t filled = 0;
  while (filled < sizeof bits) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bits - filled, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      throw refusal(std::string("could not draw a seed: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<long>(bits % limit);
}

// A new draw for each sweep past the wrap of the seeds (SweepSeeds).
long drawSweepSeed() { return drawSeed(); }

// Says before the first sweep when the seeds pass the largest long and are drawn afresh, since
// the user gave the seed to make the run repeatable; returns whether the run can be repeated.
bool seedsStayRepeatable(const RunParameters& run) {
  const std::optional<std::int64_t> drawnFrom =
      firstDrawnSweep(generatorName(run), run.seed, std::int64_t{run.cycles} * sweepsPerBlock);
  if (!drawnFrom)
    return true;
  std::cerr << "Morvath: warning: the seeds pass " << LONG_MAX
            << " and are drawn from the system from sweep " << *drawnFrom
            << " on: this run cannot be repeated" << std::endl;
  return false;
}

// Blocks 0 ... equilibration are not sampled: with equilibration >= cycles - 1 the histogram
// stays empty. The run still goes on (and ends with status 0), since its trajectory may be all
// that is wanted, but the user hears of it before the first sweep.
void warnWhenNothingIsSampled(const RunParameters& run) {
  if (run.equilibration < run.cycles - 1)
    return;
  std::cerr << "Morvath: warning: @equilibration " << run.equilibration << " leaves none of the "
            << run.cycles << " blocks to sample (blocks 0 to " << run.equilibration
            << " are not sampled): " << distributionFormat.name << " will hold no rows"
            << std::endl;
}

// The seed of the first sweep: the given one, or one drawn and announced with the words that
// repeat the run (standard output keeps its report unchanged). A drawn seed leaves the run's
// consecutive seeds below the generator's period, where no two of them coincide.
long firstSeed(const RunParameters& run) {
  if (run.seed >= 0)
    return run.seed;
  const long seed =
      drawSeed(drawnFirstSeedLimit(generatorName(run), std::uint64_t(run.cycles) * sweepsPerBlock));
  std::cerr << "Morvath: seed " << seed << " drawn; add @" << parameterName::seed << " " << seed
            << " to repeat this run" << std::endl;
  return seed;
}

// Wall and CPU time from the start of a run.
class RunTimer {
public:
  RunTimer() : wallStart(std::chrono::steady_clock::now()), cpuStart(cpuSeconds()) {}
  double wallSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  }
  double cpuSecondsSpent() const { return cpuSeconds() - cpuStart; }

private:
  // Of the whole process, the worker thread that draws the coming sweeps included.
  static double cpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }
  std::chrono::steady_clock::time_point wallStart;
  double cpuStart;
};

// The seed the record names (effectiveSeed), the smallest that gives the same run; a given seed
// beyond the generator's period is announced, since two such seeds give the same files. (A run
// that cannot be repeated has been warned of already.)
long recordedSeed(const RunParameters& run, bool repeatable) {
  const long effective = effectiveSeed(generatorName(run), run.seed);
  if (effective != run.seed && repeatable)
    std::cerr << "Morvath: warning: @" << parameterName::seed << " " << run.seed
              << " is beyond the " << *seedPeriod(generatorName(run)) << " seeds "
              << generatorName(run) << " tells apart: it gives the run of seed " << effective
              << ", which " << runRecordName << " names" << std::endl;
  return effective;
}

// The rows of the level distributions, block by block: published whole at each checkpoint and
// at the run's end.
struct LevelRows {
  std::string demon;
  std::string gas;
};

// Where a run stands between two sweeps: the sweeps done and the seeds of the sweeps to come.
struct RunProgress {
  std::int64_t sweeps = 0; // 64 bits: runs of more than 2147483 blocks keep counting
  SweepSeeds seeds;
};

// A run in progress: its folder (locked through et.dat), its record and what it has written.
struct LiveRun {
  RunFolder folder;
  ResultFile trajectory;
  RunRecord record;
  LevelRows levelRows;
  std::chrono::duration<double> checkpointInterval;
  RunTimer timer{};
  double earlierWallSeconds = 0; // of the processes that ran the run before this one
  double earlierCpuSeconds = 0;
  std::chrono::steady_clock::time_point lastCheckpoint = std::chrono::steady_clock::now();
};

void checkpoint(LiveRun& live, const MorvathSys& gas, RunProgress& at);

bool checkpointDue(const LiveRun& live) {
  return std::chrono::steady_clock::now() - live.lastCheckpoint >= live.checkpointInterval;
}

enum class Ending { completed, stopped };

// The rows of a block reach the file together when the block ends, or earlier when a block
// takes longer than a second; at block ends a checkpoint follows when one is due. A stop
// request ends the loop after the sweep in progress. Each sweep takes its seed from the run's
// SweepSeeds.
Ending runSweeps(MorvathSys& gas, LiveRun& live, RunProgress& at) {
  const RunParameters& run = live.record.run;
  const std::int64_t trialsPerSweep = 3 * std::int64_t{run.particles};
  const std::int64_t planned = std::int64_t{run.cycles} * sweepsPerBlock;
  TrajectoryBuffer rows(live.trajectory, trialsPerSweep);
  ProgressLine progress(planned, trialsPerSweep, at.sweeps);
  for (auto block = static_cast<int>(at.sweeps / sweepsPerBlock); block < run.cycles; ++block) {
    for (auto inBlock = static_cast<int>(at.sweeps % sweepsPerBlock); inBlock < sweepsPerBlock;
         ++inBlock) {
      gas.sweep(block, run.equilibration, at.seeds.sweepSeed(at.sweeps));
      ++at.sweeps;
      rows.add(gas, at.sweeps);
      rows.writeWhenDue();
      progress.sweepDone(at.sweeps);
      if (stopRequested() && inBlock + 1 < sweepsPerBlock) {
        rows.write();
        return Ending::stopped;
      }
    }
    rows.write();
    gas.appendSampledLevelRows(block, live.levelRows.demon, live.levelRows.gas);
    // After the last block the run ends as a whole: stopping there would only defer the histogram.
    if (stopRequested() && block + 1 < run.cycles)
      return Ending::stopped;
    if (block + 1 < run.cycles && checkpointDue(live))
      checkpoint(live, gas, at);
  }
  return Ending::completed;
}

// The generator was checked before any file was touched. Without @generator, GSL's own reading
// of GSL_RNG_TYPE, once, gives the gas its type, and GSL's notice on standard error comes before
// the first sweep, as ever.
GeneratorType chosenGenerator(const RunParameters& run) {
  if (!run.generator.empty())
    return generatorNamed(run.generator, static_cast<std::uint64_t>(run.seed));
  return generatorFromEnvironment();
}

// Every quantum number is at least 1, so below an edge of 0 or 1 no state is ever recorded.
// Such runs have always ended normally with a histogram of no rows; scripts may rely on that,
// so the run goes on, but says so before its first sweep.
void warnWhenTheEdgeRecordsNothing(const RunParameters& run) {
  if (run.maxEnergy > 1)
    return;
  std::cerr << "Morvath: warning: @MaxEnergy " << run.maxEnergy
            << " records no state (every quantum number is at least 1): " << distributionFormat.name
            << " will hold no rows" << std::endl;
}

void publishWhole(const RunFolder& folder, const ResultFileFormat& format,
                  const std::string& rows) {
  ResultFile file = ResultFile::draft(folder.file(format.name));
  file.append(headerLines(format) + rows);
  file.publish();
}

void writeRecord(const LiveRun& live) {
  ResultFile file = ResultFile::draft(live.folder.file(runRecordName));
  file.append(recordJson(live.record).dump(2) + "\n");
  file.publish();
}

// The record as the run stands: how far it got, its moves, its times so far.
void updateRecord(LiveRun& live, const MorvathSys& gas, std::int64_t sweeps, const char* state) {
  RunRecord& record = live.record;
  record.version = programVersion();
  record.endTime = utcTimestamp();
  record.wallSeconds = live.earlierWallSeconds + live.timer.wallSeconds();
  record.cpuSeconds = live.earlierCpuSeconds + live.timer.cpuSecondsSpent();
  record.attemptedMoves = gas.GetTotMoves();
  record.acceptedMoves = gas.GetAcceptedMoves();
  record.sweepsWritten = sweeps;
  record.completed = sweeps == std::int64_t{record.run.cycles} * sweepsPerBlock;
  record.state = state;
  // A completed run's result files are bound to its record; a run still going has none yet.
  record.contents.clear();
  if (record.completed)
    record.contents = resultFileDigests(live.folder.path().empty() ? "." : live.folder.path());
  writeRecord(live);
}

// The run's state, durably: et.dat synced (the checkpoint counts on its rows), the level files'
// whole blocks published, then the checkpoint, then the record that points at it.
void writeCheckpointOf(LiveRun& live, const MorvathSys& gas, RunProgress& at, const char* state) {
  live.trajectory.sync();
  publishWhole(live.folder, demonDistributionFormat, live.levelRows.demon);
  publishWhole(live.folder, gasDistributionFormat, live.levelRows.gas);
  Checkpoint saved;
  saved.runId = live.record.runId;
  saved.sweeps = at.sweeps;
  saved.nextSeed = at.seeds.savedSeed(at.sweeps);
  saved.trajectoryBytes = static_cast<std::uint64_t>(live.trajectory.written());
  saved.demonRows = digestOf(live.levelRows.demon);
  saved.gasRows = digestOf(live.levelRows.gas);
  saved.gas = gas.currentState();
  writeCheckpoint(live.folder, saved);
  updateRecord(live, gas, at.sweeps, state);
  live.lastCheckpoint = std::chrono::steady_clock::now();
}

void checkpoint(LiveRun& live, const MorvathSys& gas, RunProgress& at) {
  writeCheckpointOf(live, gas, at, "running");
}

// Single precision, division first: the report has always shown the float quotient
// (23 accepted of 80 prints 28.8, where a double would print 28.7).
float acceptedPercentage(const MorvathSys& gas) {
  return static_cast<float>(gas.GetAcceptedMoves()) / static_cast<float>(gas.GetTotMoves()) * 100;
}

void printClosingReport(const MorvathSys& gas) {
  std::cout << "\tAccepted moves         : " << std::setprecision(3) << acceptedPercentage(gas)
            << "%" << std::endl;
  std::cout << "\tFinal  Energy          : " << gas.GetEnergySys() << std::endl;
  gas.CalcEnergy();
  std::cout << std::endl;
}

std::uint64_t physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0)
    return UINT64_MAX; // unknown: the allocation itself decides
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::string gigabytes(std::uint64_t bytes) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / 1e9 << " GB";
  return text.str();
}

// The guard's report of an error: its text and a line end on standard error; a failed run's status.
int reportedFailure(const std::exception& error) {
  std::cerr << error.what() << std::endl;
  return 1;
}

// Ends the run: its files complete (et.dat synced once, so that a histogram found after a power
// loss stands beside all of its rows; the histogram; the final checkpoint, from which an
// extension goes on; the record last), the lock gone, the closing report printed.
void finishRun(LiveRun& live, const MorvathSys& gas, RunProgress& at) {
  live.trajectory.sync(); // before the histogram; the checkpoint's sync then finds nothing to do
  std::ostringstream rows;
  gas.WriteEneDist(rows);
  publishWhole(live.folder, distributionFormat, rows.str());
  writeCheckpointOf(live, gas, at, "completed");
  live.trajectory.close(); // the folder's lock goes last
  printClosingReport(gas);
}

// A stop request taken: the run's state checkpointed, then RunStopped with the line that says
// how to go on.
[[noreturn]] void stopRun(LiveRun& live, const MorvathSys& gas, RunProgress& at) {
  takeStopRequest();
  writeCheckpointOf(live, gas, at, "stopped");
  live.trajectory.close();
  throw RunStopped(std::string(simulatorName) + ": stopped after sweep " +
                   std::to_string(at.sweeps) + " of " +
                   std::to_string(std::int64_t{live.record.run.cycles} * sweepsPerBlock) +
                   "; continue with: " + live.record.continueCommand);
}

// The sweeps from `at` on, then the run's end or its stop. A failure to write (a full disk)
// names the checkpoint that is kept.
void runFrom(MorvathSys& gas, LiveRun& live, RunProgress at) {
  try {
    if (runSweeps(gas, live, at) == Ending::stopped)
      stopRun(live, gas, at);
    finishRun(live, gas, at);
    takeStopRequest(); // one that came while the run ended was for this run, not the next
  } catch (const velda::Exception& error) {
    if (live.record.sweepsWritten == 0)
      throw;
    const std::string prefix = std::string(simulatorName) + ": ";
    std::string reason = error.what();
    if (reason.rfind(prefix, 0) == 0)
      reason.erase(0, prefix.size());
    throw velda::Exception(simulatorName, reason + "; the checkpoint of sweep " +
                                              std::to_string(live.record.sweepsWritten) +
                                              " is kept: continue with " +
                                              live.record.continueCommand);
  }
}

// A word for the shell: as it is when it holds nothing the shell reads, else in single quotes.
std::string shellWord(const std::string& word) {
  const bool plain =
      !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_-./,:+=@%") == std::string::npos;
  if (plain)
    return word;
  std::string quoted = "'";
  for (const char c : word)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command that continues the run from anywhere: the program as invoked (made absolute when
// it names a path) and the folder's absolute path.
std::string continueCommand(const RunOptions& options, const RunFolder& folder) {
  std::string program = options.programName;
  if (program.find('/') != std::string::npos)
    program = std::filesystem::absolute(program).lexically_normal().string();
  const std::filesystem::path where =
      std::filesystem::absolute(folder.path().empty() ? "." : folder.path()).lexically_normal();
  std::string text = where.string();
  if (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return shellWord(program) + " --continue " + shellWord(text);
}

// 16 hex digits from the system's entropy: tells the run's checkpoints from any other run's.
std::string drawRunId() {
  std::ostringstream text;
  text << std::hex << std::setw(16) << std::setfill('0')
       << (static_cast<std::uint64_t>(drawSeed()) << 11 ^ static_cast<std::uint64_t>(drawSeed()));
  return text.str();
}

std::chrono::duration<double> intervalOf(const RunOptions& options) {
  return std::chrono::duration<double>(options.checkpointSeconds);
}

void startRun(const std::vector<std::string>& words, const RunOptions& options) {
  const args::Argument_List names = declareRunParameters();
  ArgumentVector argv(options.programName, words);
  args::Arguments arguments(argv.count(), argv.pointers(), names,
                            simulatorUsage(options.programName));
  RunParameters run = readRunParameters(arguments);
  MorvathSys gas = buildGroundState(run);
  printOpeningReport(gas);
  // A file that grows past the size limit (ulimit -f) is a failed write like a full disk, not
  // the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  RunFolder folder = RunFolder::made(options.folder);
  LiveRun live{folder, claimRunFolder(folder), RunRecord{}, LevelRows{}, intervalOf(options)};
  RunRecord& record = live.record;
  record.run = run;
  record.runId = drawRunId();
  record.startTime = utcTimestamp();
  record.continueCommand = continueCommand(options, folder);
  startTrajectory(folder, live.trajectory);
  record.seedDrawn = record.run.seed < 0;
  RunParameters seeded = record.run;
  seeded.seed = firstSeed(seeded);
  record.seedRepeatable = seedsStayRepeatable(seeded);
  record.run.seed = recordedSeed(seeded, record.seedRepeatable);
  warnWhenNothingIsSampled(seeded);
  warnWhenTheEdgeRecordsNothing(seeded);
  gas.useGenerator(chosenGenerator(seeded));
  record.generator = generatorName(seeded);
  // Before the first sweep: a run killed before its first checkpoint names its seed.
  updateRecord(live, gas, 0, "running");
  runFrom(gas, live, RunProgress{0, SweepSeeds(record.generator, 0, seeded.seed, drawSweepSeed)});
}

// The rows of a level file's blocks before `blocks`, after its two header lines ("" when the
// file is missing).
std::string rowsBefore(const std::string& name, std::int64_t blocks) {
  std::ifstream in(name, std::ios::binary);
  std::string rows;
  std::string line;
  for (int header = 0; header < 2 && std::getline(in, line); ++header) {
  }
  while (std::getline(in, line) && !in.eof()) {
    std::istringstream fields(line);
    std::int64_t block = 0;
    if (!(fields >> block) || block >= blocks)
      break;
    rows += line + "\n";
  }
  return rows;
}

// The level rows of the checkpoint's whole blocks as its digests describe them.
std::string checkedLevelRows(const RunFolder& folder, const ResultFileFormat& format,
                             const Checkpoint& saved, const RowsDigest& digest) {
  const std::string name = folder.file(format.name);
  std::string rows = rowsBefore(name, saved.sweeps / sweepsPerBlock);
  if (digestOf(rows) != digest)
    throw refusal(name + " does not hold the rows of the checkpoint (sweep " +
                  std::to_string(saved.sweeps) + "): it was changed, so the run cannot go on");
  return rows;
}

// et.dat must hold every row the checkpoint counts on, the last of them the restored gas's.
void requireRowsOfTheCheckpoint(const ResultFile& trajectory, const Checkpoint& saved,
                                const MorvathSys& gas) {
  std::ifstream in(trajectory.name(), std::ios::binary | std::ios::ate);
  const auto length = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  const std::string where = " rows of the checkpoint (sweep " + std::to_string(saved.sweeps) + ")";
  if (length < saved.trajectoryBytes)
    throw refusal(trajectory.name() + " holds " + std::to_string(length) +
                  " bytes, fewer than the " + std::to_string(saved.trajectoryBytes) + " of the" +
                  where + ": rows were lost, so the run cannot go on");
  std::string expected = headerLines(trajectoryFormat);
  if (saved.sweeps > 0) {
    expected.clear();
    gas.appendEnergyRow(expected, static_cast<long>(saved.sweeps));
  }
  std::string found(std::min<std::uint64_t>(expected.size(), saved.trajectoryBytes), '\0');
  in.seekg(static_cast<std::streamoff>(saved.trajectoryBytes - found.size()));
  in.read(found.data(), static_cast<std::streamsize>(found.size()));
  if (found != expected)
    throw refusal(trajectory.name() + " does not end its" + where +
                  " with the checkpoint's state: it is of another run");
}

// The record of the run in the folder, which must be one that can be continued.
RunRecord continuableRecord(const RunFolder& folder) {
  const std::filesystem::path where = folder.path().empty() ? "." : folder.path();
  const std::optional<RunRecord> found = readRunRecord(where);
  const std::string name = folder.file(runRecordName);
  if (!found)
    throw refusal(name + " is missing: there is no run to continue in " + where.string());
  if (found->runId.empty())
    throw refusal(name + " was written by a morvath without checkpoints: the run cannot go on");
  return *found;
}

RunParameters continuedRun(const std::vector<std::string>& words, const RunOptions& options,
                           const RunRecord& record, const RunFolder& folder) {
  if (words.empty()) {
    RunParameters run = record.run;
    run.generator = record.generator;
    return run;
  }
  const args::Argument_List names = declareRunParameters();
  ArgumentVector argv(options.programName, words);
  const args::Arguments arguments(argv.count(), argv.pointers(), names,
                                  simulatorUsage(options.programName));
  return continuedParameters(arguments, record, folder.file(runRecordName));
}

void continueRun(const std::vector<std::string>& words, const RunOptions& options) {
  const RunFolder folder = RunFolder::existing(options.folder);
  RunRecord record = continuableRecord(folder);
  RunParameters run = continuedRun(words, options, record, folder);
  if (record.completed && run.cycles == record.run.cycles) {
    std::cerr << simulatorName << ": the run in " << folder.name() << " is complete ("
              << record.run.cycles << " of " << record.run.cycles
              << " blocks): nothing to do; @cycles N with N above " << record.run.cycles
              << " extends it" << std::endl;
    return;
  }
  if (record.seedDrawn)
    warnOfMissingSeed();
  MorvathSys gas = buildGroundState(run);
  printOpeningReport(gas);
  std::signal(SIGXFSZ, SIG_IGN);
  if (!std::filesystem::exists(folder.file(trajectoryFormat.name)))
    throw refusal(folder.file(trajectoryFormat.name) + " is missing: the run cannot go on");
  LiveRun live{folder, ResultFile::locked(folder.file(trajectoryFormat.name)), record, LevelRows{},
               intervalOf(options)};
  live.record.run = run;
  live.earlierWallSeconds = record.wallSeconds;
  live.earlierCpuSeconds = record.cpuSeconds;
  const std::optional<Checkpoint> saved = readCheckpoint(folder, record.runId);
  if (!saved && record.sweepsWritten > 0)
    throw refusal(folder.file(checkpointName) + " is missing, but " + folder.file(runRecordName) +
                  " counts on it (sweep " + std::to_string(record.sweepsWritten) +
                  "): the run cannot go on");
  gas.useGenerator(chosenGenerator(run));
  const std::string generator = generatorName(run);
  RunProgress at{0, SweepSeeds(generator, 0, run.seed, drawSweepSeed)};
  if (saved) {
    gas.restoreState(saved->gas);
    requireRowsOfTheCheckpoint(live.trajectory, *saved, gas);
    live.levelRows.demon =
        checkedLevelRows(folder, demonDistributionFormat, *saved, saved->demonRows);
    live.levelRows.gas = checkedLevelRows(folder, gasDistributionFormat, *saved, saved->gasRows);
    at = RunProgress{saved->sweeps,
                     SweepSeeds(generator, saved->sweeps, saved->nextSeed, drawSweepSeed)};
  }
  // What stood beside the checkpoint's rows goes before the rows after them do.
  for (const char* name : {distributionFormat.name, summaryName, trajectoryPlotName,
                           logCountPlotName, demonPlotName, gasPlotName})
    removePrevious(folder.file(name));
  if (saved)
    live.trajectory.keepFirst(static_cast<off_t>(saved->trajectoryBytes));
  else
    startTrajectory(folder, live.trajectory);
  // A run killed while it ended has a checkpoint of its last sweep but no histogram yet: it is
  // only finished, and its record is written once, completed.
  if (at.sweeps < std::int64_t{run.cycles} * sweepsPerBlock)
    updateRecord(live, gas, at.sweeps, "running");
  runFrom(gas, live, at);
}

} // namespace

// @generator names philox or a GSL type that per-sweep seeding leaves correct.
void requireAcceptedGenerator(const std::string& name) {
  if (name == philoxName || isAcceptedGeneratorType(name))
    return;
  const std::string reason = isGslGeneratorType(name)
                                 ? " gives wrong results when each sweep takes the next seed"
                                 : " names no known random number generator";
  throw refusal("@generator \"" + name + "\"" + reason + "; accepted: " + acceptedGeneratorList());
}

// A gas that could never be held is refused at once, rather than after the system has swapped
// for minutes or ended the process.
void refuseBeyondTheMachine(const RunParameters& run) {
  const std::uint64_t needed =
      MorvathSys::memoryNeeded(run.particles, run.maxEnergy, run.totEnergy);
  const std::uint64_t machine = physicalMemory();
  if (needed > machine)
    throw refusal("the run needs " + gigabytes(needed) + " of memory for " +
                  std::to_string(run.particles) + " particles and a histogram of edge " +
                  std::to_string(run.maxEnergy) + ", more than the " + gigabytes(machine) +
                  " this machine has (@particles, @MaxEnergy)");
}

RunParameters readRunParameters(const args::Arguments& arguments) {
  RunParameters run = simulationParameters(arguments);
  if (run.generator.empty())
    requireKnownGeneratorType();
  else
    requireAcceptedGenerator(run.generator);
  return run;
}

std::string generatorName(const RunParameters& run) {
  if (!run.generator.empty())
    return run.generator;
  const char* const fromEnvironment = std::getenv("GSL_RNG_TYPE");
  return fromEnvironment != nullptr ? fromEnvironment : defaultGeneratorTypeName();
}

MorvathSys buildGroundState(RunParameters& run) {
  refuseBeyondTheMachine(run);
  try {
    return MorvathSys(run.particles, run.maxEnergy, run.totEnergy);
  } catch (const std::bad_alloc&) {
    throw refusal("not enough memory for " + std::to_string(run.particles) +
                  " particles and a histogram of edge " + std::to_string(run.maxEnergy) +
                  " (@particles, @MaxEnergy)");
  }
}

void runSimulation(const std::vector<std::string>& words, const RunOptions& options) {
  if (options.continues)
    continueRun(words, options);
  else
    startRun(words, options);
}

int exitStatusOf(const std::function<void()>& program) {
  try {
    program();
  } catch (const RunStopped& stop) {
    std::cerr << stop.what() << std::endl;
    return stoppedStatus;
  } catch (const velda::Exception& error) {
    return reportedFailure(error);
  } catch (const EnergyMismatch& error) {
    return reportedFailure(error);
  }
  return 0;
}

} // namespace morvath
