// The exact finite-N laws of particle 0, the demon and the acceptance, from counts of states.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

namespace morvath::analysis {

// The exact laws of the demon's gas at any N. Every joint state of gas and demon at the total
// energy E with a demon energy d >= 1 has the same weight, so everything follows from counts:
// H_k(x), the number of ways k quantum numbers >= 1 have squares summing to x, and
// R_k(Y) = sum over d >= 1 of H_k(Y - d), the ways k numbers and the demon share Y.

// ln R_k(Y) for Y = 0 ... maxEnergy; -infinity where R_k(Y) is 0. The counts overflow a double
// by far, so they come from powers of a tilted one-number law e^{-x/T} H_1(x) / z, taken by
// repeated squaring with FFT convolutions, T chosen so that the power's mean lies at the top
// energies. Round-off of about 1e-16 of that power's peak limits the lowest energies, where
// R_k is many orders of magnitude below its top (and may come out as -infinity).
std::vector<double> logReservoirWeights(int numbers, int maxEnergy);
// ln H_k(x) for x = 0 ... maxEnergy, by the same powers and with the same limits; -infinity
// where H_k(x) is 0 (or lost in the round-off).
std::vector<double> logNumberCounts(int numbers, int maxEnergy);

// The law of particle 0's state: the probability of ONE state of each energy, since every
// state, not every energy, carries the same weight.
class StateLaw {
public:
  StateLaw() = default; // no state at all
  // Exact: ln of the probability of one state, indexed by energy (-infinity where none).
  explicit StateLaw(std::vector<double> logProbabilities);
  // Large N: e^{-e/T} / z(T)³ for energies from 3 up to `highest`.
  StateLaw(double temperature, int highest);

  bool isExact() const { return logTable.has_value(); }
  int highestEnergy() const { return highest; }
  double logProbability(int energy) const; // -infinity outside 0 ... highestEnergy()
  double probability(int energy) const { return std::exp(logProbability(energy)); }
  double meanEnergy() const;
  double energyVariance() const;
  // The temperature of the large-N form; 0 for an exact law.
  double largeNTemperature() const { return temperature; }

private:
  std::optional<std::vector<double>> logTable;
  double temperature = 0.0; // of the large-N form
  double logNorm = 0.0;     // of the large-N form: 3 ln z(T)
  int highest = 0;
};

// Totals above this are not computed exactly: the FFT work grows as TotEnergy · ln TotEnergy
// · ln N; at this size the three exact laws of a run (particle 0, the demon, the acceptance)
// take about 2 s of one core at N = 2 and 7 s at N = 100, in under 30 MB (docs/performance.md).
constexpr int largestExactTotal = 1 << 18;

// Above largestExactTotal the large-N forms stand in for the exact laws only where they are
// close enough. Bounds on their relative error at N particles, measured against the exact laws
// for N = 1 ... 1000 at implied temperatures from 3 to 50000 (docs/validation.md), with room:
// the demon's mean energy and its fitted temperature (0.25 / N; N = 1 and 2 reach 0.22 / N and
// 0.15 / N), and particle 0's mean energy and the temperatures fitted to particle 0's states and
// to the whole gas's levels (1 / N²; N = 2 reaches 0.75 / N²).
double largeNDemonError(int particles);
double largeNParticleError(int particles);

// Particle 0 is in a given state of energy e with probability proportional to R_{3N-3}(E - e).
// Above largestExact the large-N form at the implied temperature takes its place. Throws
// velda::Exception unless particles >= 1 and totEnergy > 3 · particles.
StateLaw particleStateLaw(int particles, int totEnergy, int largestExact = largestExactTotal);
// The share of accepted trial moves at any N: a trial raises one number n (of 3N) to n + 1
// exactly when the demon holds at least 2n + 2, so the ratio is 1 - R(E - 1) / sum over n >= 1
// of R(E - n²), with R = R_{3N-1} counting the other 3N - 1 numbers and the demon. Throws as
// particleStateLaw does.
double exactAcceptanceRatio(int particles, int totEnergy);

} // namespace morvath::analysis
