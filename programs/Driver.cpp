#include "Driver.h"

#include "AcceptedGenerators.h"
#include "Exception.h"
#include "GeneratorChoice.h"
#include "MorvathSys.h"
#include "ProgressLine.h"
#include "ResultFile.h"
#include "RunFormat.h"
#include "RunRecord.h"
#include "TrajectoryBuffer.h"
#include "Version.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

namespace morvath {
namespace {

velda::Exception refusal(const std::string& message) {
  return velda::Exception(simulatorName, message);
}

bool choosesPhilox(const RunParameters& run) { return run.generator == philoxName; }

// @generator names philox or a GSL type that per-sweep seeding leaves correct.
void requireAcceptedGenerator(const std::string& name) {
  if (name == philoxName || isAcceptedGeneratorType(name))
    return;
  const std::string reason = isGslGeneratorType(name)
                                 ? " gives wrong results when each sweep takes the next seed"
                                 : " names no known random number generator";
  throw refusal("@generator \"" + name + "\"" + reason + "; accepted: " + acceptedGeneratorList());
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
ResultFile claimRunFolder() {
  ResultFile trajectory = ResultFile::locked(trajectoryFormat.name);
  ResultFile::draft(distributionFormat.name); // a trial: created, then removed
  return trajectory;
}

void removePrevious(const char* name) {
  if (std::remove(name) != 0 && errno != ENOENT)
    throw refusal(std::string("could not remove the previous ") + name + ": " +
                  std::strerror(errno));
}

// The previous run's record, analysis and histogram go before its trajectory is emptied, so that
// nothing of an older run ever stands beside a new trajectory.
void startTrajectory(ResultFile& trajectory) {
  for (const char* name : productsOfEarlierRuns)
    removePrevious(name);
  removePrevious(distributionFormat.name);
  trajectory.empty();
  trajectory.append(headerLines(trajectoryFormat));
}

// Below 2^53, which every JSON reader holds exactly (many read numbers as doubles); a run, at
// most 2^31 blocks of 1000 sweeps, then never passes the largest seed.
constexpr std::uint64_t drawnSeedBits = (std::uint64_t{1} << 53) - 1;

// Without @RandomSeed a seed comes from the operating system's entropy, so that runs started
// together differ.
long drawSeed() {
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
  return static_cast<long>(bits & drawnSeedBits);
}

// Sweeps take consecutive seeds. Past the largest long the seed wraps to a negative
// value, which stands for "draw a new one".
long nextSeed(long seed) {
  if (seed < 0)
    return drawSeed();
  return static_cast<long>(static_cast<unsigned long>(seed) + 1UL);
}

// Sweep k of a run takes seed s + k - 1 until the seed passes the largest long; two sweeps
// later the seeds are drawn afresh (see nextSeed). Says so before the first sweep, since the
// user gave the seed to make the run repeatable.
void warnWhenSeedsPassTheLargest(const RunParameters& run) {
  const std::int64_t sweeps = std::int64_t{run.cycles} * sweepsPerBlock;
  if (LONG_MAX - run.seed > sweeps - 3)
    return;
  std::cerr << "Morvath: warning: the seeds pass " << LONG_MAX
            << " and are drawn from the system from sweep " << (LONG_MAX - run.seed) + 3
            << " on: this run cannot be repeated" << std::endl;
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
// repeat the run (standard output keeps its report unchanged).
long firstSeed(const RunParameters& run) {
  if (run.seed >= 0)
    return run.seed;
  const long seed = drawSeed();
  std::cerr << "Morvath: seed " << seed << " drawn; add @" << parameterName::seed << " " << seed
            << " to repeat this run" << std::endl;
  return seed;
}

// The rows of the level distributions, block by block, kept until the run's end publishes them
// whole.
struct LevelRows {
  std::string demon;
  std::string gas;
};

// The rows of a block reach the file together when the block ends, or earlier when a block
// takes longer than a second. Returns the sweeps run. With GSL's types sweep k takes the seed
// s + k - 1; Philox, keyed by s, takes the sweep's number k.
long runSweeps(MorvathSys& gas, RunParameters run, ResultFile& trajectory, LevelRows& levelRows) {
  const std::int64_t trialsPerSweep = 3 * std::int64_t{run.particles};
  TrajectoryBuffer rows(trajectory, trialsPerSweep);
  ProgressLine progress(std::int64_t{run.cycles} * sweepsPerBlock, trialsPerSweep);
  const bool counterBased = choosesPhilox(run);
  long sweeps = 0; // 64 bits: runs of more than 2147483 blocks keep counting
  for (int block = 0; block < run.cycles; ++block) {
    for (int sweepInBlock = 0; sweepInBlock < sweepsPerBlock; ++sweepInBlock) {
      gas.sweep(block, run.equilibration, counterBased ? sweeps + 1 : run.seed);
      ++sweeps;
      if (!counterBased)
        run.seed = nextSeed(run.seed);
      rows.add(gas, sweeps);
      rows.writeWhenDue();
      progress.sweepDone(sweeps);
    }
    rows.write();
    gas.AppendSampledLevelRows(block, levelRows.demon, levelRows.gas);
  }
  return sweeps;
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

// Sets the record's seed and generator; returns the sweeps written.
long writeTrajectory(MorvathSys& gas, RunRecord& record, ResultFile& trajectory,
                     LevelRows& levelRows) {
  startTrajectory(trajectory);
  record.seedDrawn = record.run.seed < 0;
  record.run.seed = firstSeed(record.run);
  if (!choosesPhilox(record.run))
    warnWhenSeedsPassTheLargest(record.run); // Philox's key stays s for every sweep
  warnWhenNothingIsSampled(record.run);
  warnWhenTheEdgeRecordsNothing(record.run);
  gas.SetGeneratorType(chosenGenerator(record.run));
  record.generator = generatorName(record.run);
  return runSweeps(gas, record.run, trajectory, levelRows);
}

void publishWhole(const ResultFileFormat& format, const std::string& rows) {
  ResultFile file = ResultFile::draft(format.name);
  file.append(headerLines(format) + rows);
  file.publish();
}

void writeDistributions(const MorvathSys& gas, const LevelRows& levelRows) {
  std::ostringstream rows;
  gas.WriteEneDist(rows);
  publishWhole(distributionFormat, rows.str());
  publishWhole(demonDistributionFormat, levelRows.demon);
  publishWhole(gasDistributionFormat, levelRows.gas);
}

// Single precision, division first: the report has always shown the float quotient
// (23 accepted of 80 prints 28.8, where a double would print 28.7).
float acceptedPercentage(const MorvathSys& gas) {
  return static_cast<float>(gas.GetAcceptedMoves()) / static_cast<float>(gas.GetTotMoves()) * 100;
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

void finishRecord(RunRecord& record, const MorvathSys& gas, const RunTimer& timer) {
  record.version = programVersion();
  record.endTime = utcTimestamp();
  record.wallSeconds = timer.wallSeconds();
  record.cpuSeconds = timer.cpuSecondsSpent();
  record.attemptedMoves = gas.GetTotMoves();
  record.acceptedMoves = gas.GetAcceptedMoves();
  record.completed = record.sweepsWritten == std::int64_t{record.run.cycles} * sweepsPerBlock;
}

// Last of the run's files, once both result files are whole: a folder with a record holds a
// whole run.
void writeRecord(const RunRecord& record) {
  ResultFile file = ResultFile::draft(runRecordName);
  file.append(recordJson(record).dump(2) + "\n");
  file.publish();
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

// A gas that could never be held is refused at once, rather than after the system has swapped
// for minutes or ended the process.
void refuseBeyondTheMachine(const RunParameters& run) {
  const std::uint64_t needed =
      MorvathSys::MemoryNeeded(run.particles, run.maxEnergy, run.totEnergy);
  const std::uint64_t machine = physicalMemory();
  if (needed > machine)
    throw refusal("the run needs " + gigabytes(needed) + " of memory for " +
                  std::to_string(run.particles) + " particles and a histogram of edge " +
                  std::to_string(run.maxEnergy) + ", more than the " + gigabytes(machine) +
                  " this machine has (@particles, @MaxEnergy)");
}

// The guard's report of an error: its text and a line end on standard error; a failed run's status.
int reportedFailure(const std::exception& error) {
  std::cerr << error.what() << std::endl;
  return 1;
}

} // namespace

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

void runSimulation(int argc, char** argv, const args::Argument_List& names,
                   const std::string& usage) {
  args::Arguments arguments(argc, argv, names, usage);
  RunParameters run = readRunParameters(arguments);
  MorvathSys gas = buildGroundState(run);
  printOpeningReport(gas);
  // A file that grows past the size limit (ulimit -f) is a failed write like a full disk, not
  // the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  ResultFile trajectory = claimRunFolder();
  RunTimer timer;
  RunRecord record;
  record.run = run;
  record.startTime = utcTimestamp();
  LevelRows levelRows;
  record.sweepsWritten = writeTrajectory(gas, record, trajectory, levelRows);
  // Once, not per block: a histogram found after a power loss stands beside all of its rows.
  trajectory.sync();
  writeDistributions(gas, levelRows);
  finishRecord(record, gas, timer);
  writeRecord(record);
  trajectory.close(); // the folder's lock goes last
  printClosingReport(gas);
}

int exitStatusOf(const std::function<void()>& program) {
  try {
    program();
  } catch (const velda::Exception& error) {
    return reportedFailure(error);
  } catch (const EnergyMismatch& error) {
    return reportedFailure(error);
  }
  return 0;
}

} // namespace morvath
