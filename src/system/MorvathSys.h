// The gas: particles, demon and histogram, its sweeps, and the interface kept for its callers.
#pragma once

#include "LevelCounts.h"
#include "TrialChoice.h"
#include "TrialStreamSlot.h"

#include <Eigen/Core>
#include <boost/multi_array.hpp>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace morvath {
struct TrialSpan; // TrialStream.h

// The gas's recomputed energy differs from the energy it tracks: every later result would rest
// on a broken energy balance, so the run stops. what() is the whole line the program reports.
class EnergyMismatch : public std::runtime_error {
public:
  EnergyMismatch();
};
} // namespace morvath

// An ideal quantum gas at fixed total energy: numPart distinguishable particles in a cubic box,
// each with quantum numbers (nx, ny, nz) >= 1 and energy nx² + ny² + nz², trading energy with a
// single demon (M. Creutz, Phys. Rev. Lett. 50, 1411 (1983)). The demon's energy is
// totEnergy - energySys; it is not stored and the sweep keeps it at 1 or more.
//
// The project's code lives in namespace morvath (the analysis in morvath::analysis); this class
// alone stays in the global namespace, where its callers have always found it.
//
// Its public members come in two parts. The core, named as the rest of the project, comes
// first. The kept API follows: the members the class's callers, tests and docs have always used
// (docs/architecture.md), with their names and signatures, scalar arguments by non-const
// reference and only read; clang-tidy's naming check lets these names through one by one
// (.clang-tidy). Two of them only forward to core members whose names say what they do.
class MorvathSys {
public:
  MorvathSys() = default;
  // Kept API. numPart particles in the ground state (1, 1, 1), a histogram of edge maxEnergy in
  // each dimension, and the total energy of system plus demon. Throws velda::Exception for fewer
  // than 1 particle or a negative edge, std::bad_alloc when the histogram cannot be held.
  // The parameters are named as the members they set, which the definition cannot do (-Wshadow).
  // NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
  MorvathSys(int& numPart, int& maxEnergy, int& totEnergy);

  // ---- The core ----

  // The bytes a gas of these parameters holds from its start: the particles' numbers and the
  // histogram's cells (see SetPositionHist), for a refusal before anything is allocated.
  static std::uint64_t memoryNeeded(int particles, int maxEnergy, int totEnergy);
  // nx, ny, nz of one particle, without copying the matrix.
  std::array<int, 3> particleNumbers(int particle) const {
    return {matrixParticles(particle, 0), matrixParticles(particle, 1),
            matrixParticles(particle, 2)};
  }
  // The bytes the histogram's stored cells take.
  std::size_t histogramBytes() const {
    return stateHistogram.num_elements() * sizeof(std::int64_t);
  }
  // True when totEnergy leaves the demon nothing above the ground state 3 · numPart: too little
  // for a run.
  bool totalEnergyTooLow() const;

  // The generator of the sweeps from now on (see TrialStreamSlot.h). Without one, a gas takes
  // the type GSL's environment names, read once, at its first sweep.
  void useGenerator(morvath::GeneratorType type) { trialStream.use(type); }
  // One sweep of 3 · numPart trials drawn from a generator of the gas's type seeded with `seed`
  // (with Philox: sweep number `seed` under the gas's key); samples particle 0 afterwards when
  // block > equilibration (`block`: the index of the block of sweeps, from 0). Sweeps with
  // consecutive seeds are drawn ahead on a second thread. Throws velda::Exception for a state
  // set by hand whose energy in play lets a quantum number pass 2^23.
  void sweep(int block, int equilibration, long seed);
  // The same sweep for choices drawn elsewhere: applies each in order, then samples. With
  // applyTrial this is the definition of a sweep; `sweep`'s drawn trials, cost table and
  // unchecked indices are its fast form, which the tests hold equal to it trial by trial.
  void applySweep(const std::vector<morvath::TrialChoice>& choices, int block, int equilibration);
  // One trial move: particle k's number d changes by s; the move stays when the number remains
  // at least 1 and the demon can pay dE and keep at least 1 unit, otherwise it is undone.
  void applyTrial(const morvath::TrialChoice& choice);

  // The gas's occupation is counted at every gasSampleStride-th sampling occasion (the 8th,
  // 16th, ... of the run), the demon at every one. Counting all N particles costs about a tenth
  // of a sweep at the benchmark's acceptance; a particle's energy changes little from one sweep
  // to the next (tau_int of 6 to 14 sweeps in the calibrated gases), so every 8th sweep keeps
  // most of what the occupation's shape tells, at an eighth of the cost. The gas's mean energy,
  // which forgets within a sweep, the demon's histogram holds at every sweep
  // (docs/performance.md).
  static constexpr std::int64_t gasSampleStride = 8;
  // The counts sampled since the last call, which empties them, as (energy, count) for the
  // energies of nonzero count, ascending: how often the demon held each energy, and the gas's
  // occupation of each single-particle energy level summed over its samples.
  using LevelCountList = std::vector<std::pair<std::int64_t, std::int64_t>>;
  struct SampledLevels {
    LevelCountList demon;
    LevelCountList gas;
  };
  SampledLevels takeSampledLevels();
  // What the gas's later sweeps and results depend on, between two sweeps: the particles'
  // numbers, the counters, the occupied histogram cells and the level counts sampled since the
  // last takeSampledLevels. A checkpoint holds it; restoreState puts it back into a gas built
  // with the same parameters, which then goes on as the gas it was taken from would have.
  struct HistogramCell {
    std::array<int, 3> state; // nx, ny, nz
    std::int64_t count;
  };
  struct State {
    std::vector<int> numbers; // nx of every particle, then every ny, then every nz
    int energySys = 0;
    std::int64_t attemptedMoves = 0;
    std::int64_t acceptedMoves = 0;
    std::int64_t samplingOccasions = 0;
    std::vector<HistogramCell> histogram; // the occupied cells in storage order
    SampledLevels levels;
  };
  State currentState() const;
  // Throws velda::Exception when the state cannot be this gas's: another number of particles, a
  // number below 1, an energy that does not add up or leaves the demon nothing, a cell outside
  // the edge or a count below 1.
  void restoreState(const State& state);
  // Takes them as takeSampledLevels does and appends them as rows of block `block`: block,
  // energy, count, each right-aligned in 10 characters (a longer number keeps its digits).
  void appendSampledLevelRows(int block, std::string& demonRows, std::string& gasRows);
  // WriteEnergy's row appended to `rows`.
  void appendEnergyRow(std::string& rows, long sweep) const;

  // ---- Kept API ----

  int GetNumPart() const { return numPart; }
  // The matrix is not resized: the caller keeps the count equal to its rows.
  void SetNumPart(int& particles) {
    numPart = particles;
    stepCosts.clear(); // and the energy in play with it
  }
  int GetTotEnergy() const { return totEnergy; }
  void SetTotEnergy(int& energy) {
    totEnergy = energy;
    stepCosts.clear();
  }
  int GetEnergySys() const { return energySys; }
  // energySys = 3 · steps: the energy of `steps` ground-state particles, the unit FillPart fills
  // in. The double is truncated toward zero first. A result outside int throws velda::Exception.
  void SetEnergySys(int& steps);
  void SetEnergySys(double& steps);
  std::int64_t GetTotMoves() const { return totMoves; }
  std::int64_t GetTotPos() const { return samplingOccasions; }
  std::int64_t GetAcceptedMoves() const { return acceptedMoves; }
  Eigen::MatrixXi GetMatrixParticles() const { return matrixParticles; }
  // The histogram as a cube of its edge, every cell beyond what is stored 0. Throws
  // std::bad_alloc when that cube cannot be held.
  boost::multi_array<std::int64_t, 3> GetPositionHist() const;
  // Extents edge × edge × edge; counts in both the old and the new shape are kept, new cells
  // are 0. Only the cells particle 0 can reach are stored: quantum numbers up to the square
  // root of the most energy it can hold (the energy in play less 3 for every other particle and
  // 1 for the demon), less its two other numbers' least 1 each. A state set by hand beyond them
  // widens the stored cells when it is sampled. Throws velda::Exception for a negative edge and
  // std::bad_alloc when the stored cells exceed the address space (or the allocation fails).
  void SetPositionHist(int& edge);
  // The counts themselves, for instance those of an earlier part of a run; the cube's edge is
  // taken from them. Throws velda::Exception when they are not a cube.
  void SetPositionHist(const boost::multi_array<std::int64_t, 3>& counts);

  // Rebuilds the matrix from energySys in steps of 3: each step raises all three numbers of the
  // next particle in turn by 1. Throws velda::Exception when energySys is not a positive
  // multiple of 3 or numPart is below 1, where the steps could never end.
  void FillPart();
  // Recomputes the system energy: on a mismatch with energySys throws morvath::EnergyMismatch,
  // else reports the energy on std::cout.
  void CheckEnergiesInt() const;
  // Reports the recomputed system energy on std::cout.
  void CalcEnergy() const;
  // Adds 1 to the histogram cell of particle 0's state; the caller checks that it lies inside
  // the edge.
  void SamplePos();

  // One row of the trajectory: sweep, energy, nx, ny, nz of particle 0, each right-aligned in
  // 15 characters (a longer number keeps all its digits), then a newline; the stream is flushed.
  void WriteEnergy(std::ostream& out, long& sweep) const;
  // One row per occupied histogram cell, in storage order: the cell's energy and count.
  void WriteEneDist(std::ostream& out) const;
  // A snapshot: the particle count, "Frame " and the frame number, then one line per particle.
  void WriteFrame(std::ostream& out, int& frame) const;

  // Names that mislead (docs/architecture.md, glossary); each only forwards to the core.
  // One sweep, not a cycle: @cycles counts blocks of sweeps, and `counter` is the block's index.
  void cycle(int& counter, int& equilibration, long seed) { sweep(counter, equilibration, seed); }
  // True when the energy is bad (too low), not when the check passes.
  bool CheckEnergies() const { return totalEnergyTooLow(); }

private:
  std::int64_t particleEnergy(int particle) const;
  std::int64_t sumEnergies() const;
  void changeEnergySys(int energy);
  void priceSteps();
  void applyDrawnTrials(morvath::TrialSpan drawn);
  template <bool beyondCaches> void applyTrialsFrom(morvath::TrialSpan drawn);
  void sampleIfEquilibrated(int block, int equilibration);
  // Adds 1 to the cell of particle 0's state, whose largest number is `largest`.
  void countState(int largest);
  std::int64_t reachableExtent() const;
  void widenHistogram();
  void resizeHistogram(std::int64_t extent);
  void sampleLevels();
  void countGasLevels();
  void writeNumbers(std::ostream& out, int particle, int width) const;

  int numPart = 0;
  int totEnergy = 0;
  int energySys = 0;
  // 64-bit signed counters: a run makes far more than 2^31 trials.
  std::int64_t totMoves = 0;
  std::int64_t samplingOccasions = 0; // sweeps past equilibration, each sampled or not
  std::int64_t acceptedMoves = 0;
  Eigen::MatrixXi matrixParticles; // numPart × 3: nx, ny, nz of particle i in row i
  // [nx][ny][nz] of particle 0, index base 0, up to what it can reach inside the edge (see
  // SetPositionHist). 64-bit cells: a state can be seen more than 2^31 times.
  boost::multi_array<std::int64_t, 3> stateHistogram;
  int histogramEdge = 0;
  // What the drawn sweeps' steps cost the demon: entry 2n + up the step of a number n down (up
  // 0) or up (1), for n = 1 ... top, with the step to 0 and the step beyond top priced beyond
  // any demon; top is the largest number the energy in play (the particles' and the demon's,
  // which sweeps keep) can reach. Emptied by whatever changes that energy; priced again at the
  // next sweep.
  std::vector<std::int64_t> stepCosts;
  // The highest energy a particle can reach, the energy in play; set with stepCosts.
  std::int64_t levelTop = 0;
  // Sampled since the last takeSampledLevels: the demon's energies, and the particles' energies
  // summed over the samples.
  morvath::LevelCounts demonCounts;
  morvath::LevelCounts gasLevelSums;
  std::vector<int> gasEnergies; // the particles' energies at the last count of the gas
  morvath::TrialStreamSlot trialStream;
};

// The largest of three values; of equal values the earlier argument wins. The sweep samples
// particle 0 only when its largest quantum number lies inside the histogram's edge.
template <class T> T& max3(T& a, T& b, T& c) {
  T& larger = (b > a) ? b : a;
  return (c > larger) ? c : larger;
}
