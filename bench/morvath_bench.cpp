// A run's sweep and its row of et.dat, timed for 10, 100 and 1000 particles three ways:
//   Project:  MorvathSys::cycle and TrajectoryBuffer on a ResultFile, as the driver runs them,
//             with the default generator (GSL's mt19937 stream, sweep k seeded with k);
//   Philox:   the same with @generator philox (keyed by the seed, sweep k from counters (i, k));
//   Sampling: a sweep's samples alone (particle 0, the demon, the gas), at 10 and 1000;
//   Baseline: the same sweep done the plain way, everything per sweep: GSL's environment read,
//             a generator allocated, seeded and freed, 9N uniforms, each trial applied with
//             index checks, the row written through iostreams and std::endl.
// Both sides write their rows to a file in /tmp. The header names the generator kernels that ran
// (avx512, avx2 or sse2). After the table the program prints the ratios Project / Baseline and
// Philox / Project of the real times and of the CPU times of the process (both threads) for each
// particle count, and Sampling / Project, the share of a sweep its samples take, from the medians
// when the benchmarks are repeated (--benchmark_repetitions=N; with
// --benchmark_enable_random_interleaving=true the repetitions of all of them alternate).
#include "Checkpoint.h"
#include "MorvathSys.h"
#include "ResultFile.h"
#include "RunFolder.h"
#include "RunFormat.h"
#include "TrajectoryBuffer.h"
#include "TrialChoice.h"
#include "VectorPath.h"

#include <benchmark/benchmark.h>
#include <gsl/gsl_rng.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace morvath;

std::string rowFile(const char* side) {
  return "/tmp/morvath_bench_" + std::to_string(getpid()) + "_" + side + ".dat";
}

// The gas of a run with 30 energy units per particle and a histogram of edge 10.
MorvathSys benchGas(int particles) {
  int edge = 10;
  int totalEnergy = 30 * particles;
  return MorvathSys(particles, edge, totalEnergy);
}

struct GeneratorRelease {
  void operator()(gsl_rng* generator) const { gsl_rng_free(generator); }
};

void plainSweep(MorvathSys& gas, long seed, int counter) {
  gsl_rng_env_setup();
  const std::unique_ptr<gsl_rng, GeneratorRelease> generator(gsl_rng_alloc(gsl_rng_default));
  gsl_rng_set(generator.get(), static_cast<unsigned long>(seed));
  const int particles = gas.GetNumPart();
  std::vector<TrialChoice> choices;
  choices.reserve(3 * static_cast<std::size_t>(particles));
  for (int i = 0; i < 3 * particles; ++i) {
    const double u1 = gsl_rng_uniform(generator.get());
    const double u2 = gsl_rng_uniform(generator.get());
    const double u3 = gsl_rng_uniform(generator.get());
    choices.push_back(chooseTrial(u1, u2, u3, particles));
  }
  for (const TrialChoice& choice : choices) {
    gas.applyTrial(choice);
  }
  gas.applySweep({}, counter, 0); // the sample of particle 0
}

void plainRow(std::ostream& out, const MorvathSys& gas, long sweep) {
  const std::array<int, 3> n = gas.particleNumbers(0);
  const std::int64_t energy =
      std::int64_t{n[0]} * n[0] + std::int64_t{n[1]} * n[1] + std::int64_t{n[2]} * n[2];
  out << std::setw(15) << sweep << std::setw(15) << energy << std::setw(15) << n[0] << std::setw(15)
      << n[1] << std::setw(15) << n[2] << std::endl;
}

void Baseline(benchmark::State& state) {
  MorvathSys gas = benchGas(static_cast<int>(state.range(0)));
  std::ofstream out(rowFile("baseline"), std::ios::trunc);
  long sweep = 0;
  for (auto _ : state) {
    ++sweep;
    plainSweep(gas, sweep, 1 + static_cast<int>(sweep / sweepsPerBlock));
    plainRow(out, gas, sweep);
  }
}

// A run's sweeps and rows as the driver makes them, from a gas given its generator: the rows of
// et.dat, and the demon's and the gas's levels taken as rows once a block. Every sweep samples
// (particle 0's state, the demon, every 8th the gas).
void runSweeps(benchmark::State& state, MorvathSys& gas, const char* side) {
  ResultFile out = ResultFile::created(rowFile(side));
  TrajectoryBuffer rows(out, 3 * state.range(0));
  std::string demonRows;
  std::string gasRows;
  int equilibration = 0;
  long sweep = 0;
  for (auto _ : state) {
    ++sweep;
    int counter = 1 + static_cast<int>(sweep / sweepsPerBlock);
    gas.sweep(counter, equilibration, sweep);
    rows.add(gas, sweep);
    rows.writeWhenDue();
    if (sweep % sweepsPerBlock == 0) {
      rows.write();
      gas.appendSampledLevelRows(counter, demonRows, gasRows);
    }
  }
  rows.write();
  benchmark::DoNotOptimize(demonRows.size() + gasRows.size());
}

void Project(benchmark::State& state) {
  MorvathSys gas = benchGas(static_cast<int>(state.range(0)));
  runSweeps(state, gas, "project");
}

// What a sweep's samples cost on their own: particle 0's state, the demon's energy, every 8th
// time the whole gas's levels, and once in 1000 the levels taken as rows, on a gas that the
// Project sweeps have brought to equilibrium (its state then stays put). Sampling / Project is
// the share of a sweep that observing the gas takes, a ratio of two single-threaded-in-effect
// times less at the mercy of a shared machine than two whole sweeps.
void Sampling(benchmark::State& state) {
  MorvathSys gas = benchGas(static_cast<int>(state.range(0)));
  int counter = 1;
  int equilibration = 0;
  for (long sweep = 1; sweep <= 200; ++sweep) {
    gas.sweep(counter, equilibration, sweep);
  }
  const std::vector<TrialChoice> noTrials;
  std::string demonRows;
  std::string gasRows;
  long sweep = 0;
  for (auto _ : state) {
    gas.applySweep(noTrials, counter, equilibration);
    if (++sweep % sweepsPerBlock == 0) {
      gas.appendSampledLevelRows(counter, demonRows, gasRows);
      demonRows.clear();
      gasRows.clear();
    }
  }
}

void Philox(benchmark::State& state) {
  MorvathSys gas = benchGas(static_cast<int>(state.range(0)));
  gas.useGenerator(philoxGenerator(2026));
  runSweeps(state, gas, "philox");
}

// A large gas's sweeps, as Project runs them, for the checkpoint's share below.
void LargeGas(benchmark::State& state) {
  MorvathSys gas = benchGas(static_cast<int>(state.range(0)));
  runSweeps(state, gas, "large");
}

// A checkpoint as the driver writes one: the gas's state taken, encoded, drafted, synced, the
// previous kept, renamed, the folder synced. Against 1000 of LargeGas's sweeps it is the share
// of a run that checkpointing every block costs (docs/performance.md).
void CheckpointWrite(benchmark::State& state) {
  MorvathSys gas = benchGas(static_cast<int>(state.range(0)));
  int counter = 1;
  int equilibration = 0;
  for (long sweep = 1; sweep <= 3; ++sweep) {
    gas.sweep(counter, equilibration, sweep);
  }
  const std::string folderName = rowFile("checkpoint");
  const RunFolder folder = RunFolder::made(folderName);
  Checkpoint saved;
  saved.runId = "0123456789abcdef";
  for (auto _ : state) {
    saved.gas = gas.currentState();
    writeCheckpoint(folder, saved);
  }
  state.counters["bytes"] = static_cast<double>(encodeCheckpoint(saved).size());
  for (const char* name : {checkpointName, previousCheckpointName}) {
    std::remove(folder.file(name).c_str());
  }
  std::remove(folderName.c_str());
}

// CPU time of the whole process, so that Project's worker thread counts.
BENCHMARK(Baseline)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMicrosecond);
BENCHMARK(Project)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMicrosecond);
BENCHMARK(Sampling)->Arg(10)->Arg(1000)->UseRealTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMicrosecond);
BENCHMARK(Philox)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMicrosecond);
BENCHMARK(LargeGas)->Arg(1000000)->Iterations(20)->UseRealTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(CheckpointWrite)
    ->Arg(100)
    ->Arg(1000000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The console table, and the real and CPU time per sweep of each benchmark and particle count:
// the medians of the repetitions when there are several, else the single run's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {} // plain text, also in a terminal

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const Key key{run.run_name.function_name, run.run_name.args};
      if (median || (run.run_type == Run::RT_Iteration && medians.count(key) == 0)) {
        times[key] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
      if (median) {
        medians.insert(key);
      }
    }
  }

  // "ratio N=...: real r, CPU c (...)" lines of `side` over `reference` per particle count.
  void printRatios(const std::string& side, const std::string& reference) const {
    for (const auto& [key, measured] : times) {
      if (key.first != side) {
        continue;
      }
      const auto other = times.find({reference, key.second});
      if (other != times.end()) {
        const Times& base = other->second;
        std::printf("ratio %s / %s N=%s: real %.3f, CPU %.3f (%s %.3f / %.3f us, %s %.3f / "
                    "%.3f us real / CPU per sweep)\n",
                    side.c_str(), reference.c_str(), key.second.c_str(), measured.real / base.real,
                    measured.cpu / base.cpu, side.c_str(), measured.real, measured.cpu,
                    reference.c_str(), base.real, base.cpu);
      }
    }
  }

private:
  using Key = std::pair<std::string, std::string>;
  struct Times {
    double real;
    double cpu;
  };
  std::map<Key, Times> times;
  std::set<Key> medians;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The generator kernels that Project runs on (MORVATH_NO_AVX2 forces the portable ones,
  // MORVATH_NO_AVX512 AVX2 at most).
  benchmark::AddCustomContext("generator kernels", vectorPathName(vectorPathInUse()));
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios("Project", "Baseline");
  reporter.printRatios("Philox", "Project");
  reporter.printRatios("Sampling", "Project");
  std::remove(rowFile("baseline").c_str());
  std::remove(rowFile("project").c_str());
  std::remove(rowFile("philox").c_str());
  benchmark::Shutdown();
  return 0;
}
