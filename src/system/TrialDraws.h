// The trials of a sweep's seed, drawn from a GSL type, MT19937's kernels or Philox's.
#pragma once

#include "TrialChoice.h"
#include "TrialStreamSlot.h"
#include "VectorPath.h"

#include <gsl/gsl_rng.h>

#include <cstddef>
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

// Trials drawn from generators of one type, a seed at a time: each seed starts a stream of its
// own, whose uniforms u1, u2, u3 make one trial after the other (see chooseTrial), handed out
// placed (see placeTrial). For Philox a "seed" is a sweep number under the generator's key.
class TrialDraws {
public:
  virtual ~TrialDraws() = default;
  virtual void seed(unsigned long seed) = 0;
  // The next `count` trials of the current seed's stream; a seed gives 3 · numPart at most.
  virtual void draw(PlacedTrial* out, std::size_t count) = 0;
  // Whether the trials cost less drawn by their user, taken where the draws keep them, than
  // handed over from a worker thread.
  virtual bool cheapestInPlace() const { return false; }
  // For draws cheapest in place: seeds, and gives where the seed's 3 · numPart trials lie,
  // valid until the next seed.
  virtual const PlacedTrial* sweepInPlace(unsigned long /*seed*/) { return nullptr; }
};

// Draws for `type` and numPart particles. GSL's mt19937 is drawn by the kernels of `path` (see
// Mt19937.h), which give the same words, work out only the state words a sweep needs and, for
// small sweeps, draw a batch of consecutive seeds together; every other type by GSL, one
// generator re-seeded for each seed. Throws std::bad_alloc when GSL returns no generator.
std::unique_ptr<TrialDraws> makeTrialDraws(const gsl_rng_type* type, int numPart,
                                           VectorPath path = vectorPathInUse());
// Draws for a chosen generator (not the environment's): a GSL type as above, or Philox
// (Philox.h), drawn by the kernels of `path`: small sweeps a batch of consecutive sweeps at a
// time, in place (see TrialDraws::cheapestInPlace), larger ones sweep by sweep.
std::unique_ptr<TrialDraws> makeTrialDraws(GeneratorType type, int numPart,
                                           VectorPath path = vectorPathInUse());

} // namespace morvath
