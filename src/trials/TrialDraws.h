// The trials of a sweep's seed, drawn from a GSL type, MT19937's kernels or Philox's; GSL's own
// types are in engine/GslTypes.h.
#pragma once

#include "TrialChoice.h"
#include "TrialStreamSlot.h"
#include "VectorPath.h"

#include <cstddef>
#include <memory>

namespace morvath {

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

// Draws for a chosen generator (not the environment's): a GSL type as makeTrialDraws of
// GslTypes.h draws it, or Philox (Philox.h), drawn by the kernels of `path`: small sweeps a batch
// of consecutive sweeps at a time, in place (see TrialDraws::cheapestInPlace), larger ones sweep by
// sweep.
std::unique_ptr<TrialDraws> makeTrialDraws(GeneratorType type, int numPart,
                                           VectorPath path = vectorPathInUse());

} // namespace morvath
