// The large-N laws against forms derived independently: the continuum sums, and the trial rule
// applied to the canonical laws of a quantum number and of the demon.
#include "Exception.h"
#include "LargeN.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

using namespace morvath::analysis;

const double pi = std::acos(-1.0);

TEST(LargeN, MeanEnergyMatchesTheContinuumForm) {
  // sum over n >= 1 of e^{-n²/T} = (sqrt(pi T) - 1)/2 up to terms of e^{-pi² T} (Poisson
  // summation), and sum n² e^{-n²/T} = T² d/dT of it: the mean is (3T/2) sqrt(pi T) /
  // (sqrt(pi T) - 1) up to e^{-pi² T} times powers of T, under 1e-6 relative from T = 2 on.
  for (const double t : {2.0, 5.0, 12.0, 40.0, 500.0}) {
    const double root = std::sqrt(pi * t);
    const double continuum = 1.5 * t * root / (root - 1.0);
    EXPECT_NEAR(meanParticleEnergy(t), continuum, 1e-6 * continuum) << "T = " << t;
    EXPECT_NEAR(partitionSum(t), (root - 1.0) / 2.0, 1e-7 * root) << "T = " << t;
  }
}

TEST(LargeN, AcceptanceFollowsFromTheTrialRule) {
  // A trial picks a number n (weight e^{-n²/T}) and a direction. Down is accepted iff n >= 2;
  // up iff the demon (weight e^{-d/T}, d >= 1) holds d >= 2n + 2, of probability
  // e^{-(2n + 1)/T}.
  for (const double t : {0.5, 2.0, 10.0, 40.0}) {
    double z = 0.0, accepted = 0.0;
    for (int n = 1; n * n < 200 * t; ++n) {
      const double weight = std::exp(-n * n / t);
      z += weight;
      accepted += weight * (0.5 * (n >= 2) + 0.5 * std::exp(-(2 * n + 1) / t));
    }
    EXPECT_NEAR(acceptanceRatio(t), accepted / z, 1e-12) << "T = " << t;
  }
}

TEST(LargeN, DemonsMeanIsAtLeastOne) {
  // d >= 1 with weight e^{-d/T}: 1 when frozen, T + 1/2 + 1/(12T) + ... when hot.
  EXPECT_DOUBLE_EQ(meanDemonEnergy(0.01), 1.0);
  for (const double t : {50.0, 1000.0})
    EXPECT_NEAR(meanDemonEnergy(t), t + 0.5 + 1.0 / (12.0 * t), 1.0 / (t * t * t)) << "T = " << t;
}

TEST(LargeN, TemperatureSolvesTheEnergyBalance) {
  struct Case {
    int numbers;
    double temperature;
  };
  for (const Case c : {Case{0, 3.0}, {3, 0.4}, {30, 2.5}, {300, 11.0}, {3000, 40.0}}) {
    const double energy =
        c.numbers * meanSquareNumber(c.temperature) + meanDemonEnergy(c.temperature);
    EXPECT_NEAR(temperatureFor(c.numbers, energy), c.temperature, 1e-9 * c.temperature)
        << c.numbers << " numbers";
  }
  EXPECT_NEAR(impliedTemperature(100, 2000), temperatureFor(300, 2000), 1e-12);
  EXPECT_NEAR(temperatureFor(30, 31), 1e-3, 1e-12); // nothing above the ground state
  EXPECT_THROW(temperatureFor(30, 30.5), velda::Exception);
}

TEST(LargeNCurve, SamplesTheLawsEvenlyFromLowToHigh) {
  const std::vector<LargeNPoint> curve = largeNCurve(0.5, 40.5, 81);
  ASSERT_EQ(curve.size(), 81u);
  EXPECT_EQ(curve.front().temperature, 0.5);
  EXPECT_EQ(curve.back().temperature, 40.5);
  for (std::size_t i = 0; i < curve.size(); ++i) {
    SCOPED_TRACE(i);
    const LargeNPoint& point = curve[i];
    EXPECT_NEAR(point.temperature, 0.5 + 0.5 * static_cast<double>(i), 1e-12);
    EXPECT_EQ(point.particleEnergy, meanParticleEnergy(point.temperature));
    EXPECT_EQ(point.acceptance, acceptanceRatio(point.temperature));
  }
}

TEST(LargeNCurve, RefusesAnEmptyOrUnphysicalRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double low, high;
    int samples;
  };
  for (const Case c : {Case{"zero temperature", 0.0, 2.0, 3},
                       {"negative temperature", -1.0, 2.0, 3},
                       {"high below low", 2.0, 1.0, 3},
                       {"one temperature", 2.0, 2.0, 3},
                       {"low not a number", nan, 2.0, 3},
                       {"high not a number", 1.0, nan, 3},
                       {"infinite high", 1.0, inf, 3},
                       {"one sample", 1.0, 2.0, 1},
                       {"too many samples", 1.0, 2.0, maxCurveSamples + 1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(largeNCurve(c.low, c.high, c.samples), velda::Exception);
  }
  EXPECT_EQ(largeNCurve(1.0, 2.0, maxCurveSamples).size(),
            static_cast<std::size_t>(maxCurveSamples));
}

TEST(LargeNCurve, WrittenAsCsvWithAHeader) {
  std::ostringstream text;
  writeLargeNCurve(text, {{2.5, meanParticleEnergy(2.5), acceptanceRatio(2.5)}, {1e-3, 3.0, 0.0}});
  std::istringstream lines(text.str());
  std::string header, first, second, rest;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(header, "temperature,particle_energy,acceptance");
  EXPECT_EQ(second, "0.001,3,0");
  EXPECT_FALSE(std::getline(lines, rest)) << rest;
  // Twelve significant digits: read back within 1e-11 relative.
  std::istringstream fields(first);
  double temperature = 0, energy = 0, acceptance = 0;
  char comma1 = 0, comma2 = 0;
  fields >> temperature >> comma1 >> energy >> comma2 >> acceptance;
  EXPECT_EQ(comma1, ',');
  EXPECT_EQ(comma2, ',');
  EXPECT_EQ(temperature, 2.5);
  EXPECT_NEAR(energy, meanParticleEnergy(2.5), 1e-11 * energy);
  EXPECT_NEAR(acceptance, acceptanceRatio(2.5), 1e-11 * acceptance);
}

} // namespace
