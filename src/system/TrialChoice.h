#pragma once

#include <gsl/gsl_rng.h>

#include <memory>
#include <vector>

// The random choices of one trial move of the demon sweep. They depend only on the generator,
// never on the state of the gas, so a sweep's choices can be drawn apart from applying them.
struct TrialChoice {
  int particle; // k, 0 ... numPart - 1
  int number;   // d: 0 (nx), 1 (ny) or 2 (nz)
  int step;     // s: +1 or -1
};

// Turns three uniforms in [0, 1) into a trial: k = trunc(u1 · numPart), d = trunc(u2 · 3),
// s = +1 when u3 < 0.5, else -1 (so u3 = 0.5 steps down).
TrialChoice chooseTrial(double u1, double u2, double u3, int numPart);

// Releases a GSL generator; lets a generator live in a std::unique_ptr.
struct GeneratorRelease {
  void operator()(gsl_rng* generator) const { gsl_rng_free(generator); }
};
using SweepGenerator = std::unique_ptr<gsl_rng, GeneratorRelease>;

// A fresh generator for one sweep: GSL's environment set-up runs first, so GSL_RNG_TYPE picks
// the type; the explicit seed then overrides GSL_RNG_SEED. Throws std::bad_alloc when GSL
// returns no generator (possible only when GSL's aborting error handler is switched off).
SweepGenerator makeSweepGenerator(long seed);

// The 3 · numPart trials of one sweep, drawn as u1, u2, u3 per trial: 9 · numPart uniforms.
std::vector<TrialChoice> drawSweep(const gsl_rng& generator, int numPart);
