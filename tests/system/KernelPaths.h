// What the tests of the generator kernels share: every instruction set as a test parameter,
// and the trials a TrialDraws gives checked against GSL used directly.
#pragma once

#include "GslTypes.h"
#include "TrialDraws.h"
#include "VectorPath.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace morvath {

// The first `count` trials that `draws` gives for the seed, in two uneven pieces.
inline std::vector<PlacedTrial> drawnTrials(TrialDraws& draws, unsigned long seed,
                                            std::size_t count) {
  draws.seed(seed);
  std::vector<PlacedTrial> trials(count);
  const std::size_t first = count / 3;
  draws.draw(trials.data(), first);
  draws.draw(trials.data() + first, count - first);
  return trials;
}

// The tests below run once per instruction set, skipped where the processor lacks it.
class KernelPath : public testing::TestWithParam<VectorPath> {
protected:
  void SetUp() override {
    if (!pathAvailable(GetParam())) {
      GTEST_SKIP() << "this processor has no " << vectorPathName(GetParam());
    }
  }
};

inline const auto everyPath =
    testing::Values(VectorPath::portable, VectorPath::avx2, VectorPath::avx512);

inline std::string pathName(const testing::TestParamInfo<VectorPath>& info) {
  return vectorPathName(info.param);
}

// The trials of a sweep of numPart particles that the kernels give for each seed, against those
// GSL's own generator of the type gives.
inline void expectGslsTrials(const gsl_rng_type* type, int numPart, VectorPath path,
                             const std::vector<unsigned long>& seeds) {
  const std::unique_ptr<TrialDraws> draws = makeTrialDraws(type, numPart, path);
  for (const unsigned long seed : seeds) {
    SCOPED_TRACE(testing::Message()
                 << type->name << ", " << numPart << " particles, seed " << seed);
    std::vector<PlacedTrial> expected;
    for (const TrialChoice& choice : referenceChoices(type, seed, numPart)) {
      expected.push_back(placeTrial(choice, numPart));
    }
    ASSERT_EQ(drawnTrials(*draws, seed, 3 * static_cast<std::size_t>(numPart)), expected);
  }
}

} // namespace morvath
