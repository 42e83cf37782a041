// GSL's generator types as the trial supply takes them: inside the library, and for the tests
// and checks that name GSL's types themselves (the target morvath_trials_engine).
#pragma once

#include "TrialDraws.h"

#include <gsl/gsl_rng.h>

#include <memory>

namespace morvath {

// The generator type that GSL's environment names in GSL_RNG_TYPE, mt19937 when unset. GSL
// reports a variable that is set on standard error.
const gsl_rng_type* generatorTypeFromEnvironment();

// GSL's type as a gas is handed it (see TrialStreamSlot.h), and back.
inline GeneratorType generatorType(const gsl_rng_type* type) { return {type}; }
inline const gsl_rng_type* gslType(GeneratorType type) {
  return static_cast<const gsl_rng_type*>(type.gsl);
}

// Draws for `type` and numPart particles. GSL's mt19937 is drawn by the kernels of `path` (see
// Mt19937.h), which give the same words, work out only the state words a sweep needs and, for
// small sweeps, draw a batch of consecutive seeds together; every other type by GSL, one
// generator re-seeded for each seed. Throws std::bad_alloc when GSL returns no generator.
std::unique_ptr<TrialDraws> makeTrialDraws(const gsl_rng_type* type, int numPart,
                                           VectorPath path = vectorPathInUse());

} // namespace morvath
