// The analysis of particle 0 in a run: its figures against the law, in one summary.
#pragma once

#include "BatchChoice.h"
#include "Estimators.h"
#include "ExactLaw.h"
#include "GoodnessOfFit.h"
#include "RunReading.h"
#include "TemperatureFit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvath::analysis {

// The test of the sampled sweeps, and of the histogram's rows, against the law, in the given
// batches, with at most a third as many cells (fewer, if the covariance is singular), and the
// batches' covariance multiplied by covarianceScale (see hotellingTest).
GoodnessOfFit testHistogram(const SampleBatches& batches, const std::vector<StateCount>& histogram,
                            const StateLaw& law, int edge, double covarianceScale = 1.0);
// The same test of any counts in cells over batches, against the cells' probabilities (which
// sum to 1), the cells pooled to suit the batches.
GoodnessOfFit testCells(const CellBatches& batches, const std::vector<double>& probabilities,
                        std::int64_t forbidden, double covarianceScale = 1.0);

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

// The analyser's name in the errors of the files it writes.
inline constexpr const char* analysisProgram = "morvath-analyse";

} // namespace morvath::analysis
