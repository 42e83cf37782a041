// The demon's and the whole gas's level files, each against its law.
#pragma once

#include "ExactLaw.h"
#include "GoodnessOfFit.h"
#include "RunAnalysis.h"
#include "RunParameters.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace morvath::analysis {

// The demon and the whole gas, from the run's level distributions (demon_distribution.dat and
// gas_distribution.dat, one row per sampled block and energy), each against its law.

// A law over energies: the demon's energy, or the energy level of one particle of the gas with
// all its states together.
struct LevelLaw {
  std::vector<double> probability; // by energy, 0 up to the table's top
  bool exact = false;
  double mean() const;
  double variance() const;
  double tail() const; // what lies above the table: 1 - its sum, at least 0
};

// P(E_d = d) proportional to H_{3N}(TotEnergy - d), d = 1 ... TotEnergy - 3N: every state of
// the gas at the energy the demon leaves it is equally likely. For a large-N particle law, the
// large-N form e^{-d/T} at its temperature, up to where its tail no longer matters.
LevelLaw demonLaw(const RunParameters& run, const StateLaw& particleLaw);
// The share of the gas's particles at each level: g(e) times the probability of one state of
// particle 0, which every particle shares. The large-N form ends where its tail no longer
// matters.
LevelLaw occupationLaw(const StateLaw& particleLaw);

// The maximum-likelihood T of e^{-d/T} on d >= 1 for samples of mean m: the geometric law's
// mean 1 / (1 - e^{-1/T}) equals m, so 1 / T = ln(m / (m - 1)). None unless m > 1.
std::optional<double> fitDemonTemperature(double mean);

// A level distribution as read: the counts of each sampled block at its occupied energies. Kept
// sparse: a block occupies at most a few hundred of energies that may reach TotEnergy, and a
// table of every block by every energy would grow with blocks times TotEnergy (gigabytes for a
// long run of a hot gas).
struct LevelCounts {
  struct Occupied {
    std::size_t energy = 0;
    std::int64_t count = 0;
  };
  std::vector<std::vector<Occupied>> perBlock; // [sampled block], by rising energy
  std::size_t energies = 0;       // the tables below run over energies 0 ... energies - 1
  std::int64_t perBlockTotal = 0; // the samples of a block, times N for the gas
  std::int64_t total() const;
  std::vector<std::int64_t> summed() const; // over the blocks, by energy
  // The counts of `groups` batches of consecutive blocks, by energy: batch g takes blocks
  // floor(g · blocks / groups) up to the next batch's first.
  std::vector<std::vector<std::int64_t>> grouped(std::size_t groups) const;
};

// How a block's counts add up: `perSample` per sampled sweep (1 for the demon, N for the gas),
// over every sweep of the block or, where the simulator samples only every k-th sweep (k
// dividing the block's 1000, the gas), over the same number in every block.
struct BlockSampling {
  std::int64_t perSample = 1;
  bool everySweep = true;
};

// Reads one of the two files and checks it against the run: a row for each sampled block and
// none other, each block's counts adding up as `sampling` says, energies from `lowest` up to
// `highest`. Throws velda::Exception naming the file and the fault.
LevelCounts readLevelCounts(const std::filesystem::path& file, const ResultFileFormat& format,
                            const RunParameters& run, int lowest, std::int64_t highest,
                            BlockSampling sampling);

// A figure with its error from batches of blocks, or why there is none.
struct LevelFigure {
  std::optional<double> value, error, reference;
  std::string missing;          // why there is no value
  std::string errorMissing;     // why there is no error bar
  std::string referenceMissing; // why the value is not compared with the reference
  std::optional<double> z() const;
};

struct LevelSummary {
  std::string missing; // why the level distributions are not analysed at all
  std::size_t batches = 0;
  std::size_t blocks = 0; // sampled
  LevelLaw demon, gas;
  std::optional<LevelCounts> demonCounts, gasCounts;
  LevelFigure demonEnergy;      // reference: the law's mean
  LevelFigure demonTemperature; // reference: the same fit to the law's mean
  LevelFigure gasTemperature;   // reference: the same fit to the law's expected counts
  // sqrt(the demon law's variance / its samples'): both errors are measured with the law's
  // variance, as particle 0's are (withLawVariance); the gas's energy is TotEnergy minus the
  // demon's, so its temperature's error scales alike.
  double errorScale = 1.0;
  // Where the batches were pooled, the demon's error is no smaller than the one the
  // autocorrelation of its block means gives, with the law's variance (demonErrorFloor); the
  // scale above then includes how much that raised it.
  std::optional<double> demonErrorFloor;
  bool demonErrorFromFloor = false;
  GoodnessOfFit demonTest, gasTest;
};

// Reads the two files beside the run, if it has them, and analyses them in batches of
// consecutive blocks: as many as particle 0's batches (so each is at least as many of its
// autocorrelation times long), at most one per block, none under leastBatches. A run cut off,
// or made before the files existed, gives a summary whose figures say why they are missing.
LevelSummary analyseLevels(const std::filesystem::path& folder, const RunParameters& run,
                           const RunSummary& summary, bool cutOff);

// The error of a mean of `blocks` consecutive block means from their own autocorrelation,
// sqrt(2 tau_b var(block means) / blocks), tau_b by Sokal's window on the block means (at least
// 1/2, that of independent blocks); none when the window does not close within half of them.
std::optional<double> blockMeansError(const std::vector<double>& blockMeans);

// At N = 1 particle 0's energy is TotEnergy minus the demon's on every sweep, so its mean's
// error is the demon's, with the demon's degrees of freedom: one error for one random number.
// Does nothing at other N or where the demon has no error bar.
void takeDemonError(const RunParameters& run, RunSummary& summary, const LevelSummary& levels);

// A summary whose every figure is missing because the level distributions were not analysed.
LevelSummary unanalysedLevels();

} // namespace morvath::analysis
