// The canonical laws that hold for many particles, and the temperature a total energy implies.
#pragma once

#include <iosfwd>
#include <vector>

namespace morvath::analysis {

// The canonical laws that the demon's gas follows for many particles, at temperature T in
// units of the energy quantum: each quantum number n >= 1 independently with weight e^{-n²/T},
// the demon's energy d >= 1 with weight e^{-d/T}.

// z(T) = sum over n >= 1 of e^{-n²/T}.
double partitionSum(double temperature);
// e^{1/T} z(T) = sum over n >= 1 of e^{-(n² - 1)/T}: the same sum measured from the ground
// state, which stays finite (at least 1) where z itself underflows.
double partitionSumAboveGround(double temperature);
// The mean of n² for one quantum number.
double meanSquareNumber(double temperature);
// The mean energy of a particle: 3 sum n² e^{-n²/T} / sum e^{-n²/T}.
double meanParticleEnergy(double temperature);
// The variance of a particle's energy: 3 times that of n² for one quantum number.
double particleEnergyVariance(double temperature);
// The demon's mean energy, 1 / (1 - e^{-1/T}).
double meanDemonEnergy(double temperature);
// The share of accepted trial moves, 1 - e^{-1/T} / z(T).
double acceptanceRatio(double temperature);

// The temperature at which `numbers` quantum numbers and the demon hold `energy` on average:
// numbers · <n²>(T) + <d>(T) = energy. Throws velda::Exception when energy is below
// numbers + 1, the least they can hold; at that least energy it returns 1e-3, the coldest
// temperature considered (the exact answer, 0, would divide by zero in the laws above).
double temperatureFor(int numbers, double energy);
// The temperature implied by the total energy of N particles and the demon.
double impliedTemperature(int particles, int totEnergy);

// The laws above that the study figures draw as curves, at one temperature.
struct LargeNPoint {
  double temperature = 0.0;
  double particleEnergy = 0.0; // meanParticleEnergy
  double acceptance = 0.0;     // acceptanceRatio
};
// `samples` temperatures evenly spaced from `low` to `high`, both included. Throws
// velda::Exception unless 0 < low < high (both finite) and 2 <= samples <= maxCurveSamples.
std::vector<LargeNPoint> largeNCurve(double low, double high, int samples);
constexpr int maxCurveSamples = 100000;
// The curve as CSV, the header line "temperature,particle_energy,acceptance" first, each number
// to 12 significant digits: far beyond what a plot resolves, and a short file.
void writeLargeNCurve(std::ostream& out, const std::vector<LargeNPoint>& curve);

} // namespace morvath::analysis
