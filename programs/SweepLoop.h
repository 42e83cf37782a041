// morvath's run from a sweep on: its sweeps block by block, its checkpoints, its end or its stop.
#pragma once

#include "MorvathSys.h"
#include "ResultFile.h"
#include "RunFolder.h"
#include "RunRecord.h"
#include "SweepSeeds.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace morvath {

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
  static double cpuSeconds();
  std::chrono::steady_clock::time_point wallStart;
  double cpuStart;
};

// The rows of the level distributions, block by block: published whole at each checkpoint and
// at the run's end.
struct LevelRows {
  std::string demon;
  std::string gas;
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

// Where a run stands between two sweeps: the sweeps done and the seeds of the sweeps to come.
struct RunProgress {
  std::int64_t sweeps = 0; // 64 bits: runs of more than 2147483 blocks keep counting
  SweepSeeds seeds;
};

// The record as the run stands: how far it got, its moves, its times so far; written to the
// folder with `state` ("running", "stopped", "completed").
void updateRecord(LiveRun& live, const MorvathSys& gas, std::int64_t sweeps, const char* state);

// The sweeps from `at` on, then the run's end (its files complete, the closing report) or its
// stop (checkpointed, then RunStopped). A failure to write (a full disk) names the checkpoint
// that is kept.
void runFrom(MorvathSys& gas, LiveRun& live, RunProgress at);

} // namespace morvath
