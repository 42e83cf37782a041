#include "SweepLoop.h"

#include "Checkpoint.h"
#include "Exception.h"
#include "ExitStatus.h"
#include "ProgressLine.h"
#include "RunFormat.h"
#include "RunWords.h"
#include "StopRequest.h"
#include "TrajectoryBuffer.h"
#include "Version.h"

#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace morvath {
namespace {

bool checkpointDue(const LiveRun& live) {
  return std::chrono::steady_clock::now() - live.lastCheckpoint >= live.checkpointInterval;
}

void checkpoint(LiveRun& live, const MorvathSys& gas, RunProgress& at);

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

} // namespace

double RunTimer::cpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

} // namespace morvath
