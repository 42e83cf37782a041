#pragma once

#include "Estimators.h"
#include "ExactLaw.h"
#include "GoodnessOfFit.h"
#include "RunFiles.h"
#include "RunFormat.h"
#include "RunParameters.h"
#include "SampleBatches.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvath::analysis {

// The parameters the run was made with (its seed plays no part here).
using morvath::RunParameters;
using morvath::sweepsPerBlock;

// The sampled sweeps in number: blocks equilibration + 1 ... cycles - 1, 0 when none.
std::int64_t plannedSamples(const RunParameters& run);
// The index of the first sweep record sampled into the histogram (sweep number minus 1).
std::int64_t firstSampledIndex(const RunParameters& run);

// The batches and cells that `samples` sampled sweeps of a run under the law are kept in.
SampleBatches plannedBatches(const StateLaw& law, int edge, std::int64_t samples);
// The test of the sampled sweeps, and of the histogram's rows, against the law, in the given
// batches, with at most a third as many cells (fewer, if the covariance is singular), and the
// batches' covariance multiplied by covarianceScale (see hotellingTest).
GoodnessOfFit testHistogram(const SampleBatches& batches, const std::vector<StateCount>& histogram,
                            const StateLaw& law, int edge, double covarianceScale = 1.0);
// The same test of any counts in cells over batches, against the cells' probabilities (which
// sum to 1), the cells pooled to suit the batches.
GoodnessOfFit testCells(const CellBatches& batches, const std::vector<double>& probabilities,
                        std::int64_t forbidden, double covarianceScale = 1.0);

// One point of the trajectory plot: a sweep, particle 0's energy, and the running mean of the
// sampled energies up to it (NaN before the first sampled sweep).
struct TrajectoryPoint {
  std::int64_t sweep = 0;
  int energy = 0;
  double runningMean = 0.0;
};

// What the analysis keeps of a run, in memory independent of its number of sweeps.
struct RunData {
  std::vector<StateCount> histogram; // the states inside the edge, as the simulation lists them
  SampleBatches batches;             // of the sampled sweeps
  std::vector<TrajectoryPoint> trajectory; // at most about plottedSweeps points
  std::int64_t sweeps = 0;                 // whole rows of et.dat
  bool cutOff = false; // et.dat ends inside a row: the run ended while writing it
};

// Takes the sweeps one by one, as read from et.dat or made by a test, and keeps what the
// analysis needs of them.
class RunRecorder {
public:
  RunRecorder(const RunParameters& parameters, const StateLaw& law);
  void add(const SweepRecord& sweep);
  // The histogram the sampled sweeps inside the edge make, in the simulation's order of rows.
  std::vector<StateCount> sampledHistogram() const;
  // Hands over what was recorded, with the given histogram.
  RunData finish(std::vector<StateCount> histogram, bool cutOff);

private:
  RunParameters run;
  std::int64_t first = 0; // the first sampled index
  std::int64_t stride = 1;
  std::int64_t sweeps = 0;
  double sampledSum = 0.0;
  std::unordered_map<std::uint64_t, std::int64_t> states; // packed nx, ny, nz -> count
  RunData data;
};

// Reads both files from the folder, et.dat in a stream, and checks that they and the
// parameters belong together: cycles · 1000 sweeps, and a histogram equal to the one the
// sampled sweeps of the trajectory make. A run cut off while writing et.dat is analysed on its
// whole rows, with the histogram they make (its histogram file, if any, was not finished).
// A stopped run (`stopped`: its record is not complete, and run.cycles counts the whole blocks
// its last checkpoint holds) is analysed on the rows of those blocks, with the histogram they
// make: it has written no histogram file, and rows after its checkpoint are not read.
// Throws velda::Exception naming the file and the fault.
RunData readRun(const std::filesystem::path& folder, const RunParameters& run, const StateLaw& law,
                bool stopped = false);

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

// T by maximum likelihood: the counts of all states inside the histogram's edge, of energies
// 3 up to the highest the batches keep (fixed before the run), as samples of a law
// proportional to g(e) e^{-e/T} over those energies, with g(e) the number of states of energy
// e inside the edge. No energy is left out for its count, so which samples enter never
// depends on the data. The same fit to the law's expected counts gives the reference it is
// compared with: the exact finite-N law is not exponential, so the implied temperature is not
// what the fit should find. The error comes from the jackknife over the batches (Efron &
// Stein, Ann. Stat. 9, 586 (1981)), which carries the correlation of the samples with it.
struct TemperatureFit {
  bool done = false;
  std::string missing; // why there is no fit, when not done
  double temperature = 0.0;
  std::optional<double> error; // none when the batches are too few
  double reference = 0.0;      // the same fit to the law's expected counts
  std::size_t energies = 0;    // with states inside the edge
  int highestEnergy = 0;
  double logScale = 0.0; // ln of the fitted count of one state is logScale - energy / T
};
TemperatureFit fitTemperature(const SampleBatches& batches, const StateLaw& law, int edge,
                              bool withError);
// The same fit to counts per batch and energy ([batch][energy], every batch as long), of
// energies 3 up to the table's last, against states inside the edge.
TemperatureFit fitTemperatureToCounts(const std::vector<std::vector<std::int64_t>>& perBatch,
                                      const StateLaw& law, int edge, bool withError);

// The same fit made to the law's expected counts over the energies the run's fit uses (3 up to
// the highest its planned batches keep, inside its edge): the temperature a correct run's fit
// estimates, the summary's temperature.fit_reference, known before the run. None where the run
// fits no temperature (N = 1, an edge below 3, fewer than 2 energies).
std::optional<double> expectedFitTemperature(const RunParameters& run, const StateLaw& law);

// Above largestExactTotal, why a figure with an error bar is not compared with its large-N
// reference: the bound on the large-N form's error there (relativeError times the reference)
// is more than negligibleShare of the error bar. "" where the law is exact, where there is no
// error bar, or where the bound is below that share.
constexpr double negligibleShare = 0.1;
std::string largeNTooCoarse(const StateLaw& law, double relativeError, double reference,
                            std::optional<double> error);

struct RunSummary {
  double impliedTemperature = 0.0;
  TemperatureFit fit;
  MeanEstimate energy;      // of particle 0 after equilibration; its error only with batches
  FlooredError energyError; // how energy.error was found, with batches
  // At N = 1 particle 0's energy is TotEnergy minus the demon's, and its error is the demon's,
  // from this many batches (see takeDemonError); 0: its own.
  std::size_t demonErrorBatches = 0;
  // Why particle 0's mean energy and its fitted temperature are not compared with the law, and
  // its histogram not tested (largeNTooCoarse); "" when they are.
  std::string referenceMissing;
  BatchChoice batching;
  StateLaw law; // exact, unless TotEnergy is too large
  double largeNEnergy = 0.0;
  std::optional<double> exactDemonEnergy; // TotEnergy - N · the exact law's mean energy
  double largeNDemonEnergy = 0.0;
  std::optional<double> exactAcceptance;
  double largeNAcceptance = 0.0;
  std::int64_t sampledSweeps = 0;
  std::int64_t outsideSweeps = 0;  // sampled sweeps whose state lay outside the histogram's edge
  double outsideShare = 0.0;       // outsideSweeps / sampledSweeps
  std::int64_t plannedSweeps = 0;  // cycles · 1000
  std::int64_t analysedSweeps = 0; // whole rows of et.dat: fewer than planned when cut off
  bool cutOff = false;
  GoodnessOfFit fitToLaw;
};
// The law of particle 0 for the run, which readRun and analyseRun share. Throws
// velda::Exception when the parameters cannot be run.
StateLaw lawOf(const RunParameters& run);
// Throws velda::Exception when nothing was sampled.
RunSummary analyseRun(const RunParameters& run, const StateLaw& law, const RunData& data);

void printSummary(std::ostream& out, const RunParameters& run, const RunSummary& summary);

// The analyser's name in the errors of the files it writes.
inline constexpr const char* analysisProgram = "morvath-analyse";

// Data for the plots, next to the run's files: "trajectory_plot.dat" (sweep, energy, running
// mean after equilibration, at most about 20000 rows) and "lncount_plot.dat" (energy, ln of the
// expected count of one state under the law, ln of the fitted one). Each has a line of column
// titles for the plot's key. Each is written whole or not at all (see ResultFile::draft).
// Returns the files written.
std::vector<std::filesystem::path> writePlotData(const std::filesystem::path& folder,
                                                 const RunParameters& run, const RunData& data,
                                                 const RunSummary& summary);

} // namespace morvath::analysis
