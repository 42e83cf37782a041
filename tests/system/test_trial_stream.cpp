#include "GslTypes.h"
#include "TrialStream.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

using namespace morvath;

// 6000 particles: 18000 trials a sweep, more than one piece of the worker's ring.
constexpr int particles = 6000;

std::vector<PlacedTrial> referenceTrials(unsigned long seed) {
  std::vector<PlacedTrial> placed;
  for (const TrialChoice& choice : referenceChoices(gsl_rng_mt19937, seed, particles)) {
    placed.push_back(placeTrial(choice, particles));
  }
  return placed;
}

// The stream's trials of the current sweep, up to `most`.
std::vector<PlacedTrial> take(TrialStream& stream, std::size_t most) {
  std::vector<PlacedTrial> trials;
  while (trials.size() < most) {
    const TrialSpan span = stream.next();
    if (span.count == 0) {
      break;
    }
    trials.insert(trials.end(), span.begin(), span.end());
  }
  return trials;
}

const std::size_t wholeSweep = 3 * particles;

} // namespace

TEST(TrialStream, ASweepLeftUnfinishedLeavesTheNextItsOwnTrials) {
  TrialStream stream(generatorType(gsl_rng_mt19937), particles);
  for (unsigned long seed = 10; seed < 12; ++seed) { // from here on the worker draws ahead
    stream.begin(seed);
    ASSERT_EQ(take(stream, wholeSweep), referenceTrials(seed)) << "seed " << seed;
  }
  stream.begin(12);
  const std::vector<PlacedTrial> part = take(stream, 1);
  ASSERT_LT(part.size(), wholeSweep) << "the sweep must be left unfinished";
  for (unsigned long seed = 13; seed < 16; ++seed) {
    stream.begin(seed);
    EXPECT_EQ(take(stream, wholeSweep), referenceTrials(seed)) << "seed " << seed;
  }
}
