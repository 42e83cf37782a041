/*
 * Prints the analysis results as labelled lines of text, giving for a figure its value with an
 * error bar, the value alone, or the reason why there is none. printSummary sets the stream to
 * fixed notation with three decimals, and the helpers that write numbers straight into it rely on
 * that, so one that changes the precision has to put it back. printLevelSummary instead turns its
 * fractions into strings first and so does not depend on the stream's number format.
 */
#include "RunReport.h"

#include "RunFormat.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

namespace morvath::analysis {
namespace {

// A share of sampled sweeps outside the histogram above this is worth a warning: the fit and
// the test see only the rest.
constexpr double noticeableOutsideShare = 0.05;

// Formats in a stream of its own, so the precision chosen here does not leak into the report's
// stream.
std::string fixedText(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// The cutoff of 5e-5 is half of the last printed digit: a ratio of -0.00004 is -0.004%, which
// would otherwise round to -0.00%. A ratio of 0.1234 gives 12.34%.
std::string percent(double ratio) {
  std::ostringstream text;
  // A share that rounds to zero prints as 0.00%, never -0.00%.
  const double shown = std::abs(ratio) < 5e-5 ? 0.0 : 100.0 * ratio;
  text << std::fixed << std::setprecision(2) << shown << "%";
  return text.str();
}

// A p-value with three decimals, or two significant digits when it is smaller than 0.001.
std::string probability(double p) {
  // A p of exactly 0 fails the first test and prints as 0.000, while 0.0004 prints as 4.0e-04.
  std::ostringstream text;
  if (p > 0.0 && p < 1e-3)
    text << std::scientific << std::setprecision(1) << p;
  else
    text << std::fixed << std::setprecision(3) << p;
  return text.str();
}

// How many standard errors separate a measurement from a reference value.
std::string deviation(double value, double error, double reference) {
  // The sign of the difference is dropped: 7.5 against 7.3 with an error of 0.1 gives "2.0 sigma".
  // The error must not be zero, since it is the divisor.
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << std::abs(value - reference) / error << " sigma";
  return text.str();
}

// The count is unsigned and must be at least 1, or the subtraction wraps around; printEnergy calls
// this only after testing for more than 0.
std::string degreesOfFreedom(std::size_t batches) {
  return "Student's t with " + std::to_string(batches - 1) + " degrees of freedom";
}

// Where the error bar is the floor its autocorrelation time sets, not the batches' error.
std::string floorNote(const FlooredError& error) {
  // An empty string lets the caller append the note without a test of its own.
  if (!error.fromFloor())
    return "";
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << "; raised from the batches' " << error.batches
       << " to sqrt(2 tau_int var / n)";
  return text.str();
}

void printTemperatures(std::ostream& out, const RunSummary& summary) {
  out << "Temperature implied by TotEnergy and N : " << summary.impliedTemperature
      << "  (the canonical T at which N particles and the demon hold TotEnergy on average)\n";
  out << "Temperature fitted to the counts per state : ";
  const TemperatureFit& fit = summary.fit;
  // Without a fit there is no temperature, error or reference to show, only the reason.
  if (!fit.done) {
    out << "none: " << fit.missing << "\n";
    return;
  }
  const std::string range = "maximum likelihood over energies 3 to " +
                            std::to_string(fit.highestEnergy) + " inside the edge";
  const char* const lawName = summary.law.isExact() ? "exact" : "large-N";
  // With no error bar the distance cannot be given in sigma, so the reference temperature is
  // printed beside the fitted one for the reader to compare.
  if (!fit.error) {
    out << fit.temperature << "  (no error bar; the same fit to the " << lawName << " law gives "
        << fit.reference << "; " << range << ")\n";
    return;
  }
  out << fit.temperature << " +- " << *fit.error << "  (";
  // The error bar stays in the line even where the comparison with the law is ruled out; only the
  // sigma figure gives way to the reason.
  if (summary.referenceMissing.empty())
    out << deviation(fit.temperature, *fit.error, fit.reference) << " from " << fit.reference
        << ", the same fit to the " << lawName << " law; " << range;
  else
    out << "not compared: " << summary.referenceMissing << "; " << range;
  // The factor is only reported here; the error printed above is taken as it stands in the fit.
  if (summary.energyError.fromFloor())
    out << "; error raised " << summary.energyError.scale() << " times, as the mean energy's";
  out << ")\n";
}

void printEnergy(std::ostream& out, const RunParameters& run, const RunSummary& summary) {
  const MeanEstimate& energy = summary.energy;
  const double lawEnergy = summary.law.meanEnergy();
  out << "Particle 0's mean energy after equilibration : " << energy.mean;
  if (summary.batching.batches > 0)
    out << " +- " << energy.error;
  out << "  (" << energy.samples << " sweeps, tau_int " << energy.autocorrelation.tau
      << " sweeps; ";
  // The demon's batches are asked about first: where they gave the error bar, the degrees of
  // freedom must be counted from them and not from particle 0's batches.
  if (summary.demonErrorBatches > 0)
    out << "the demon's error, as TotEnergy minus its energy; "
        << degreesOfFreedom(summary.demonErrorBatches) << ")\n";
  else if (summary.batching.batches > 0)
    out << summary.batching.batches << " batches, " << degreesOfFreedom(summary.batching.batches)
        << floorNote(summary.energyError) << ")\n";
  else
    out << "no error bar: " << summary.batching.missing << ")\n";
  // A missing reference outranks an existing error bar, so the sigma figure appears only when
  // there is both a valid reference and at least one batch.
  std::string compared = "no error bar to compare with";
  if (!summary.referenceMissing.empty())
    compared = "not compared: " + summary.referenceMissing;
  else if (summary.batching.batches > 0)
    compared = deviation(energy.mean, energy.error, lawEnergy);
  out << "    theory: " << lawEnergy << " " << (summary.law.isExact() ? "exact" : "large-N")
      << " at N = " << run.particles << " (" << compared << "), " << summary.largeNEnergy
      << " large N at the implied T\n";
}

void printHistogramTest(std::ostream& out, const RunSummary& summary, const char* lawName) {
  const GoodnessOfFit& test = summary.fitToLaw;
  out << "Histogram against the " << lawName << " distribution : ";
  // Samples in a place the law forbids settle the matter without a statistic. This has to come
  // before the check for an absent p-value, which would report "no test" instead of p = 0.
  if (test.forbidden > 0) {
    out << test.missing << ", p = 0\n";
    return;
  }
  if (!test.pValue || !test.statistic) {
    out << "no test: " << test.missing << "\n";
    return;
  }
  // One decimal is for the statistic alone; the precision goes back to three before g and the
  // covariance factor are written. probability formats in its own stream, so the change does not
  // touch the p-value. An absent inefficiency prints as 1.000.
  out << "Hotelling T2 = " << std::setprecision(1) << *test.statistic << " for " << test.cells
      << " cells in " << test.batches << " batches, p = " << probability(*test.pValue)
      << std::setprecision(3) << "  (g = " << test.inefficiency.value_or(1.0)
      << ", the samples' correlation";
  if (test.covarianceScale > 1.0)
    out << "; covariance raised " << test.covarianceScale << " times, as the mean energy's error²";
  out << ")\n";
}

// Three decimals, or as many as show two digits of an error below 0.01: the gas's
// temperature at large N is known to far better than 0.001.
int decimalsFor(const LevelFigure& figure) {
  // Written as a negated comparison so that a NaN error also ends here, together with zero and
  // negative ones, before the logarithm is taken.
  if (!figure.error || !(*figure.error > 0.0) || *figure.error >= 0.01)
    return 3;
  // For an error of 0.0042 the logarithm is about -2.38, its floor -3, and 1 + 3 gives four
  // decimals, which show both digits. The cap of 12 bounds the width for tiny errors.
  return std::min(1 - static_cast<int>(std::floor(std::log10(*figure.error))), 12);
}

std::string withError(const LevelFigure& figure) {
  if (!figure.value)
    return "none";
  // Value and error share their decimals, so the last digits line up: 7.34512 with an error of
  // 0.0042 prints as "7.3451 +- 0.0042".
  const int decimals = decimalsFor(figure);
  return fixedText(*figure.value, decimals) + (figure.error
                                                   ? " +- " + fixedText(*figure.error, decimals)
                                                   : std::string(" (no error bar)"));
}

// "(1.2 sigma from 7.345, the same fit to the exact law; ...)" or why there is no comparison.
std::string comparison(const LevelFigure& figure, const std::string& against) {
  if (!figure.value)
    return "none: " + figure.missing;
  std::string text = withError(figure) + "  (";
  // A reason against comparing ends the text before z is asked for, but the value and its error
  // are already in it.
  if (!figure.referenceMissing.empty())
    return text + "not compared: " + figure.referenceMissing + ")";
  // Without a z the reference is still printed after the reason, so the reader can compare by eye.
  if (const std::optional<double> z = figure.z())
    text += fixedText(std::abs(*z), 1) + " sigma from ";
  else
    text += "no error bar: " + figure.errorMissing + "; ";
  // The reference takes the decimals of the figure, so a small difference between the two is not
  // hidden by rounding one more coarsely.
  return text + fixedText(figure.reference.value_or(0.0), decimalsFor(figure)) + ", " + against +
         ")";
}

void printTest(std::ostream& out, const char* name, const GoodnessOfFit& test,
               const char* lawName) {
  out << name << " against the " << lawName << " law : ";
  // Both the statistic and the p-value are dereferenced below, so either one missing leads to the
  // reason instead.
  if (!test.pValue || !test.statistic) {
    out << "no test: " << test.missing << "\n";
    return;
  }
  out << "Hotelling T2 = " << fixedText(*test.statistic, 1) << " for " << test.cells << " cells in "
      << test.batches << " batches, p = " << fixedText(*test.pValue, 3) << "\n";
}

} // namespace

void printSummary(std::ostream& out, const RunParameters& run, const RunSummary& summary) {
  const char* const lawName = summary.law.isExact() ? "exact" : "large-N";
  // These settings stay on the stream and must come before the helpers, which print their numbers
  // without setting a format.
  out << std::fixed << std::setprecision(3);
  out << "Run: " << run.particles << " particles, TotEnergy " << run.totEnergy << ", " << run.cycles
      << " blocks of " << sweepsPerBlock << " sweeps, sampled after block " << run.equilibration
      << ", histogram edge " << run.maxEnergy << "\n";
  if (summary.cutOff)
    out << "Note: the run was cut off: " << trajectoryFormat.name
        << " ends inside the row after sweep " << summary.analysedSweeps << " of "
        << summary.plannedSweeps << "; its whole rows are analysed\n";
  printTemperatures(out, summary);
  printEnergy(out, run, summary);
  out << "Demon's mean energy, theory : ";
  // The exact value is optional and goes in front; the large-N value follows in either case.
  if (summary.exactDemonEnergy)
    out << *summary.exactDemonEnergy << " exact at N = " << run.particles << ", ";
  out << summary.largeNDemonEnergy << " large N at the implied T\n";
  out << "Acceptance ratio, theory : ";
  if (summary.exactAcceptance)
    out << percent(*summary.exactAcceptance) << " exact at N = " << run.particles << ", ";
  out << percent(summary.largeNAcceptance)
      << " large N (the simulation's report gives the measured one)\n";
  if (!summary.law.isExact())
    out << "Note: TotEnergy above " << largestExactTotal
        << " is not computed exactly; the large-N law e^{-e/T} takes the exact one's place\n";
  out << "Sampled sweeps outside the histogram's edge : " << percent(summary.outsideShare) << " ("
      << summary.outsideSweeps << " of " << summary.sampledSweeps << ")";
  if (summary.outsideShare > noticeableOutsideShare)
    out << "  Warning: the fit and the histogram see only the rest; raise @MaxEnergy";
  out << "\n";
  printHistogramTest(out, summary, lawName);
}

void printLevelSummary(std::ostream& out, const RunSummary& summary, const LevelSummary& levels) {
  const char* const lawName = levels.demon.exact ? "exact" : "large-N";
  // One reason covers the demon and the gas together, so none of their figures is looked at after
  // it.
  if (!levels.missing.empty()) {
    out << "The demon and the whole gas : not analysed: " << levels.missing << "\n";
    return;
  }
  // Particle 0's fit is put into the same form as the other two so that withError chooses its
  // decimals by the same rule. Without a fit the value stays empty and prints as "none".
  LevelFigure particle;
  if (summary.fit.done) {
    particle.value = summary.fit.temperature;
    particle.error = summary.fit.error;
  }
  out << "Temperatures fitted, side by side : particle 0 " << withError(particle) << ", whole gas "
      << withError(levels.gasTemperature) << ", demon " << withError(levels.demonTemperature)
      << "  (implied " << fixedText(summary.impliedTemperature, 3) << ")\n";
  const std::string sameFit = std::string("the same fit to the ") + lawName + " law";
  out << "    whole gas, counts per level : " << comparison(levels.gasTemperature, sameFit) << "\n";
  out << "    demon, e^{-d/T} on d >= 1 : " << comparison(levels.demonTemperature, sameFit) << "\n";
  out << "Demon's mean energy : "
      << comparison(levels.demonEnergy, std::string("the ") + lawName + " law's mean");
  // This continues the line of the demon's mean energy, which is ended only after it; the test
  // also keeps batches - 1 from going below zero.
  if (levels.batches > 0)
    out << "; " << levels.batches << " batches from " << levels.blocks
        << " blocks, Student's t with " << levels.batches - 1 << " degrees of freedom";
  out << "\n";
  printTest(out, "Demon's distribution", levels.demonTest, lawName);
  printTest(out, "Gas's occupation of its levels", levels.gasTest, lawName);
}

} // namespace morvath::analysis
