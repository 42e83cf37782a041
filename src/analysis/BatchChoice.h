// How many batches a run's error bars and test use, the rules a run must pass for them, the
// remedy a run that fails them is given, and the floor under an error bar.
#pragma once

#include "Estimators.h"
#include "RunParameters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace morvath::analysis {

using morvath::RunParameters;

// How many of the run's batches its error bars and test use. Batches must be at least
// batchLengthInTau integrated autocorrelation times long (measured on the series itself, not
// on the batches): the scatter of batch means of length L underestimates the variance of the
// mean by a share of about tau / L, 5% at 20 tau, so that the error bars are 2.5% small. The
// run's batches are pooled into fewer, longer ones when they are shorter; below leastBatches
// there is no error bar and no test, and `missing` says why and how much longer to run.
constexpr double batchLengthInTau = 20.0;
// With 5 degrees of freedom an error bar itself scatters by about 30% and Student's t puts 5%
// beyond 2.57 standard errors; fewer would give error bars that mean little.
constexpr std::size_t leastBatches = 6;
// The run starts in its ground state, with all the energy at the demon, and is sampled from
// block @equilibration + 1 on. The sweeps left out before must be at least equilibrationInTau
// autocorrelation times (see docs/validation.md); otherwise the sampled sweeps remember the
// start, and there is no error bar and no test. Returns why, or "" when the equilibration is
// long enough.
constexpr double equilibrationInTau = 5.0;
std::string equilibrationTooShort(const RunParameters& run, double tau);
struct BatchChoice {
  std::size_t batches = 0; // 0: too few long enough for an error bar
  std::string missing;     // every rule the run fails, and the remedy
};
// The words a remedy names: a fresh run with them, and where only the length changes, the
// extension of the run itself to that length.
std::string remedyCommand(const RunParameters& run, std::int64_t equilibration,
                          std::int64_t cycles);
// The relative scatter of Sokal's tau_int from n samples, sqrt(2 (2W + 1) / n) with the window
// W at sokalWindowFactor tau (Madras & Sokal, J. Stat. Phys. 50, 109 (1988)).
double tauScatter(double tau, double samples);
// A remedy's run passes both rules when the tau_int it measures is at most the one this run
// measured raised by remedyMargin times the two estimates' combined relative scatter (this
// run's, and the new run's at its own length): about 98% of new runs for normal scatter.
constexpr double remedyMargin = 2.0;
struct RunLength {
  std::int64_t equilibration = 0;
  std::int64_t cycles = 0;
};
// The @equilibration (never less than the run's) and @cycles of a run that passes both rules
// with that room, with at least as many sampled sweeps as `samples`; tau is first raised by the
// estimate's bias in a run of `samples` sweeps.
RunLength remedyLength(const RunParameters& run, std::int64_t samples, double tau);
BatchChoice chooseBatches(const RunParameters& run, std::int64_t samples,
                          const Autocorrelation& correlation, std::size_t plannedBatches);

// The error of a mean from the batches in use, but never below the error its autocorrelation
// time gives, sqrt(2 tau var / n). The batch count follows each run's own estimate of tau, which
// scatters from run to run (by about a third at 145 tau a run); a run whose energy happened to
// wander little gets a low tau and a low batch error together, and through the low tau more,
// shorter batches and more degrees of freedom, so that the error bars of such a gas come out
// about 10% small (docs/validation.md). The floor breaks that coupling: the two errors
// scatter apart, and a run's error is low only where both are.
struct FlooredError {
  double batches = 0.0; // the batch means error
  double floor = 0.0;   // sqrt(2 tau var / n)
  double error() const { return std::max(batches, floor); }
  bool fromFloor() const { return floor > batches; }
  // How many times the batch error is raised; the same for a figure that is a smooth
  // function of the same mean, as the fitted temperature is.
  double scale() const { return batches > 0.0 ? error() / batches : 1.0; }
};
FlooredError flooredError(double batchError, double tau, double variance, std::int64_t samples);
// The histogram test's covariance comes from the same batches. Where their number followed the
// run's tau (pooled to fewer than the run's batches), a low tau shortened them for the cells as
// for the energy, and the covariance is raised as the energy's error²; in runs that keep all
// their batches the floor marks only the scatter of the two error estimates, and raising the
// covariance there made the test's p-values too large (docs/validation.md).
double testCovarianceScale(const FlooredError& error, std::size_t batchesUsed,
                           std::size_t runBatches);

} // namespace morvath::analysis
