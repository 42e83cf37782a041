#include "TrialChoice.h"

#include <cstdint>
#include <new>

TrialChoice chooseTrial(double u1, double u2, double u3, int numPart) {
  // Truncation toward zero of a product below numPart (u1 < 1) keeps k inside the particles.
  return {static_cast<int>(u1 * static_cast<double>(numPart)), static_cast<int>(u2 * 3.0),
          u3 < 0.5 ? +1 : -1};
}

SweepGenerator makeSweepGenerator(long seed) {
  gsl_rng_env_setup();
  SweepGenerator generator(gsl_rng_alloc(gsl_rng_default));
  if (!generator) {
    throw std::bad_alloc();
  }
  gsl_rng_set(generator.get(), static_cast<unsigned long>(seed));
  return generator;
}

std::vector<TrialChoice> drawSweep(const gsl_rng& generator, int numPart) {
  const std::int64_t trials = 3 * std::int64_t{numPart};
  std::vector<TrialChoice> choices;
  choices.reserve(trials > 0 ? static_cast<std::size_t>(trials) : 0);
  for (std::int64_t i = 0; i < trials; ++i) {
    // Separate statements: the order of evaluation of function arguments is unspecified, and
    // the draws must come as u1, u2, u3.
    const double u1 = gsl_rng_uniform(&generator);
    const double u2 = gsl_rng_uniform(&generator);
    const double u3 = gsl_rng_uniform(&generator);
    choices.push_back(chooseTrial(u1, u2, u3, numPart));
  }
  return choices;
}
