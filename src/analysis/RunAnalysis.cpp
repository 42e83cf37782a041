/*
 * Compares particle 0's sampled energies with the state law and gathers the result in one summary.
 * analyseRun picks a batching, pools the samples to it, raises the error bars, fits a temperature
 * and tests the histogram. The order matters, since the later steps read the batching and the
 * energy error stored by the earlier ones. The test runs through testHistogram into testCells,
 * which takes any counts in cells.
 */
#include "RunAnalysis.h"

#include "Exception.h"
#include "LargeN.h"

#include <algorithm>
#include <iomanip>
#include <numeric>
#include <sstream>
#include <string>

namespace morvath::analysis {

GoodnessOfFit testHistogram(const SampleBatches& batches, const std::vector<StateCount>& histogram,
                            const StateLaw& law, int edge, double covarianceScale) {
  // Samples and histogram rows that the law rules out are added into one number, which testCells
  // hands on apart from the cell counts.
  const std::int64_t forbidden = batches.forbidden() + impossibleRows(histogram, law, edge);
  return testCells(batches.cellCounts(), batches.cells().probability(), forbidden, covarianceScale);
}

GoodnessOfFit testCells(const CellBatches& batches, const std::vector<double>& probabilities,
                        std::int64_t forbidden, double covarianceScale) {
  // At most a third as many cells as batches, each expected leastCellCountPerBatch times in a
  // batch.
  const double count = static_cast<double>(batches.samples.size());
  const double samples = static_cast<double>(
      std::accumulate(batches.samples.begin(), batches.samples.end(), std::int64_t{0}));
  // The tighter of two limits: 60 batches at three per cell allow 20 cells, while 400 samples a
  // batch would allow 40 if each cell needed 10, so 20 would win.
  const double fewest =
      std::min(count / batchesPerCell, samples / (leastCellCountPerBatch * count));
  std::size_t cells = std::max<std::size_t>(static_cast<std::size_t>(fewest), 2);
  while (true) {
    // Fresh copies for each attempt, because poolCells merges the cells in place and the next
    // attempt must start from the unpooled ones.
    CellBatches counts = batches;
    std::vector<double> pooled = probabilities;
    poolCells(counts, pooled, cells);
    GoodnessOfFit test = hotellingTest(counts, pooled, forbidden, covarianceScale);
    // A singular covariance (a cell seen in no batch) may pass with fewer, larger cells.
    if (test.statistic || test.forbidden > 0 || test.cells <= 2)
      return test;
    // Halves the smaller of the cells asked for and the cells really tested: 40 asked but 12
    // tested leads to 6 next. The floor of 2 keeps something to compare.
    cells = std::max<std::size_t>(std::min(cells, test.cells) / 2, 2);
  }
}

std::string largeNTooCoarse(const StateLaw& law, double relativeError, double reference,
                            std::optional<double> error) {
  const double bound = relativeError * std::abs(reference);
  // The missing error bar is ruled out before it is dereferenced. With a share of 0.1, a relative
  // error of 0.001 on a reference of 2000 bounds the error at 2: an error bar of 25 lets the
  // comparison stand, one of 15 does not.
  if (law.isExact() || !error || bound < negligibleShare * *error)
    return "";
  std::ostringstream text;
  text << std::setprecision(3) << "TotEnergy above " << largestExactTotal
       << " is not computed exactly, and the large-N law may be off by up to " << bound
       << " here, more than " << negligibleShare << " of the error bar " << *error;
  return text.str();
}

StateLaw lawOf(const RunParameters& run) { return particleStateLaw(run.particles, run.totEnergy); }

RunSummary analyseRun(const RunParameters& run, const StateLaw& law, const RunData& data) {
  const SampleBatches& batches = data.batches;
  // Checked first, because the sample count is a divisor further down.
  if (batches.samples() == 0)
    throw velda::Exception(
        "Analysis", "no sweep was sampled: @equilibration " + std::to_string(run.equilibration) +
                        " leaves no block of @cycles " + std::to_string(run.cycles) +
                        " after it (blocks 0 ... @equilibration are not "
                        "sampled)");
  RunSummary summary;
  summary.law = law;
  summary.impliedTemperature = impliedTemperature(run.particles, run.totEnergy);
  summary.batching =
      chooseBatches(run, batches.samples(), batches.autocorrelation(), batches.batchCount());
  // Batches long enough, or (for the means alone) those of the run.
  const SampleBatches used =
      batches.pooled(summary.batching.batches > 0 ? summary.batching.batches : 1);
  summary.energy = used.energy();
  // Taken from the run's own batches, not the pooled ones, as for chooseBatches. It must be set
  // before flooredError reads its tau.
  summary.energy.autocorrelation = batches.autocorrelation();
  summary.energyError = flooredError(
      withLawVariance(summary.energy.error, law.energyVariance(), batches.energyVariance()),
      summary.energy.autocorrelation.tau, law.energyVariance(), batches.samples());
  // Until here energy.error is the batches' own estimate, and from here on the raised one. The
  // fit's error and the test's covariance are scaled from the same energyError, so they stay
  // consistent with it.
  summary.energy.error = summary.energyError.error();
  summary.sampledSweeps = batches.samples();
  summary.outsideSweeps = batches.outside();
  summary.outsideShare =
      static_cast<double>(summary.outsideSweeps) / static_cast<double>(summary.sampledSweeps);
  // Widened before multiplying: 3000000 cycles of 1000 sweeps would not fit a 32-bit int.
  summary.plannedSweeps = std::int64_t{run.cycles} * sweepsPerBlock;
  summary.analysedSweeps = data.sweeps;
  summary.cutOff = data.cutOff;
  summary.fit.missing = whyNoFit(run);
  // fitTemperature replaces the whole fit, including the empty reason stored just above.
  if (summary.fit.missing.empty())
    summary.fit = fitTemperature(used, law, run.maxEnergy, summary.batching.batches > 0);
  if (summary.fit.error) // a smooth function of one mean: its error is raised alike
    *summary.fit.error *= summary.energyError.scale();
  summary.largeNEnergy = meanParticleEnergy(summary.impliedTemperature);
  summary.largeNDemonEnergy = meanDemonEnergy(summary.impliedTemperature);
  if (law.isExact()) {
    // What the N particles leave over: a total of 1000 and 10 particles with a mean of 98 give the
    // demon 20. Without an exact law both optionals stay empty.
    summary.exactDemonEnergy = run.totEnergy - run.particles * law.meanEnergy();
    summary.exactAcceptance = exactAcceptanceRatio(run.particles, run.totEnergy);
  }
  summary.largeNAcceptance = acceptanceRatio(summary.impliedTemperature);
  summary.fitToLaw = testHistogram(
      used, data.histogram, law, run.maxEnergy,
      testCovarianceScale(summary.energyError, used.batchCount(), batches.batchCount()));
  if (summary.batching.batches > 0) {
    const double relative = largeNParticleError(run.particles);
    summary.referenceMissing =
        largeNTooCoarse(law, relative, law.meanEnergy(), summary.energy.error);
    // The fit is looked at only if the mean energy passed, so the first reason found is the one
    // kept.
    if (summary.referenceMissing.empty() && summary.fit.done)
      summary.referenceMissing =
          largeNTooCoarse(law, relative, summary.fit.reference, summary.fit.error);
  }
  const std::string untested =
      summary.batching.batches == 0 ? summary.batching.missing : summary.referenceMissing;
  // A test that cannot be judged is replaced by the reason, with the unpooled cell count. One that
  // met forbidden states is kept, since a single impossible state contradicts the law whatever the
  // batches or the error bars.
  if (!untested.empty() && summary.fitToLaw.forbidden == 0) {
    summary.fitToLaw = GoodnessOfFit{};
    summary.fitToLaw.cells = batches.cells().size();
    summary.fitToLaw.missing = untested;
  }
  return summary;
}

} // namespace morvath::analysis
