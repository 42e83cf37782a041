#include "RunSimulation.h"

#include "AcceptedGenerators.h"
#include "Checkpoint.h"
#include "Exception.h"
#include "MorvathSys.h"
#include "ResultFile.h"
#include "RunFolder.h"
#include "RunFormat.h"
#include "RunRecord.h"
#include "RunSetup.h"
#include "SweepLoop.h"
#include "SweepSeeds.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace morvath {
namespace {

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
    throw simulationRefusal("could not remove the previous " + name + ": " + std::strerror(errno));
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
      throw simulationRefusal(std::string("could not draw a seed: ") + std::strerror(errno));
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
  // Philox's key stays s for every sweep.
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
    throw simulationRefusal(name + " does not hold the rows of the checkpoint (sweep " +
                            std::to_string(saved.sweeps) +
                            "): it was changed, so the run cannot go on");
  return rows;
}

// et.dat must hold every row the checkpoint counts on, the last of them the restored gas's.
void requireRowsOfTheCheckpoint(const ResultFile& trajectory, const Checkpoint& saved,
                                const MorvathSys& gas) {
  std::ifstream in(trajectory.name(), std::ios::binary | std::ios::ate);
  const auto length = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  const std::string where = " rows of the checkpoint (sweep " + std::to_string(saved.sweeps) + ")";
  if (length < saved.trajectoryBytes)
    throw simulationRefusal(trajectory.name() + " holds " + std::to_string(length) +
                            " bytes, fewer than the " + std::to_string(saved.trajectoryBytes) +
                            " of the" + where + ": rows were lost, so the run cannot go on");
  std::string expected = headerLines(trajectoryFormat);
  if (saved.sweeps > 0) {
    expected.clear();
    gas.appendEnergyRow(expected, static_cast<long>(saved.sweeps));
  }
  std::string found(std::min<std::uint64_t>(expected.size(), saved.trajectoryBytes), '\0');
  in.seekg(static_cast<std::streamoff>(saved.trajectoryBytes - found.size()));
  in.read(found.data(), static_cast<std::streamsize>(found.size()));
  if (found != expected)
    throw simulationRefusal(trajectory.name() + " does not end its" + where +
                            " with the checkpoint's state: it is of another run");
}

// The record of the run in the folder, which must be one that can be continued.
RunRecord continuableRecord(const RunFolder& folder) {
  const std::filesystem::path where = folder.path().empty() ? "." : folder.path();
  const std::optional<RunRecord> found = readRunRecord(where);
  const std::string name = folder.file(runRecordName);
  if (!found)
    throw simulationRefusal(name + " is missing: there is no run to continue in " + where.string());
  if (found->runId.empty())
    throw simulationRefusal(name +
                            " was written by a morvath without checkpoints: the run cannot go on");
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
    throw simulationRefusal(folder.file(trajectoryFormat.name) +
                            " is missing: the run cannot go on");
  LiveRun live{folder, ResultFile::locked(folder.file(trajectoryFormat.name)), record, LevelRows{},
               intervalOf(options)};
  live.record.run = run;
  live.earlierWallSeconds = record.wallSeconds;
  live.earlierCpuSeconds = record.cpuSeconds;
  const std::optional<Checkpoint> saved = readCheckpoint(folder, record.runId);
  if (!saved && record.sweepsWritten > 0)
    throw simulationRefusal(folder.file(checkpointName) + " is missing, but " +
                            folder.file(runRecordName) + " counts on it (sweep " +
                            std::to_string(record.sweepsWritten) + "): the run cannot go on");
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

void runSimulation(const std::vector<std::string>& words, const RunOptions& options) {
  if (options.continues)
    continueRun(words, options);
  else
    startRun(words, options);
}

} // namespace morvath
