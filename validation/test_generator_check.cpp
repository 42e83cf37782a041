// The fast form of generator_scan.cpp, beside this file: every accepted generator type, seeded anew
// for each sweep as a run seeds it, still gives the exact law at N = 1 and N = 10; and the same
// short check does refuse types known to be spoiled by that seeding, so that it can fail. The full
// scan runs ten times as many sweeps; this one takes a few seconds.
#include "AcceptedGenerators.h"
#include "Exception.h"
#include "GeneratorCheck.h"
#include "GslTypes.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace morvath;
using namespace morvath::analysis;

// 50 000 sweeps at N = 1 and 30 000 at N = 10, in batches of hundreds of sweeps (many
// autocorrelation times), more batches than the histogram's cells (at most 40).
const GeneratorCheckSetting oneParticle{1, 30, 100, 500, 1000};
const GeneratorCheckSetting tenParticles{10, 200, 100, 300, 1000};

// Over all accepted generators and both gases, a correct generator fails with chance 1e-3.
double perCheckLevel() { return 1e-3 / (2.0 * static_cast<double>(acceptedGenerators().size())); }

const gsl_rng_type* gslType(const std::string& name) {
  for (const gsl_rng_type** type = gsl_rng_types_setup(); *type != nullptr; ++type)
    if (name == (*type)->name)
      return *type;
  throw velda::Exception("test", "no GSL type " + name);
}

class AcceptedType : public testing::TestWithParam<std::string> {};

TEST_P(AcceptedType, FollowsTheExactLawUnderPerSweepSeeding) {
  const gsl_rng_type* const type = gslType(GetParam());
  for (const GeneratorCheckSetting& setting : {oneParticle, tenParticles}) {
    const GeneratorCheck check = checkGenerator(type, setting, 7000000);
    EXPECT_GE(check.pValue(), perCheckLevel())
        << "N = " << setting.particles << ": energy t " << check.energy.statistic
        << ", acceptance t " << check.acceptance.statistic << ", histogram p "
        << check.histogram.pValue;
  }
}

std::string testName(const testing::TestParamInfo<std::string>& param) {
  std::string name = param.param; // test names allow no '-'
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(GeneratorCheck, AcceptedType, testing::ValuesIn(acceptedGeneratorTypes()),
                         testName);

// Philox keyed by one seed, its sweeps numbered 1, 2, ... as a run's are.
TEST(GeneratorCheck, PhiloxFollowsTheExactLaw) {
  for (const GeneratorCheckSetting& setting : {oneParticle, tenParticles}) {
    const GeneratorCheck check = checkGenerator(philoxGenerator(7000000), setting, 1);
    EXPECT_GE(check.pValue(), perCheckLevel())
        << "N = " << setting.particles << ": energy t " << check.energy.statistic
        << ", acceptance t " << check.acceptance.statistic << ", histogram p "
        << check.histogram.pValue;
  }
}

// Types whose N = 1 runs lie 60 to 170 standard errors off in the full scan: about 20 even at
// this length.
class SpoiledType : public testing::TestWithParam<std::string> {};

TEST_P(SpoiledType, FailsTheShortCheck) {
  ASSERT_FALSE(isAcceptedGeneratorType(GetParam()));
  const GeneratorCheck check = checkGenerator(gslType(GetParam()), oneParticle, 7000000);
  EXPECT_LT(check.pValue(), perCheckLevel());
}

INSTANTIATE_TEST_SUITE_P(GeneratorCheck, SpoiledType,
                         testing::Values("rand", "minstd", "ranlux", "knuthran2"), testName);

TEST(GeneratorCheck, RefusesFewerBatchesThanCells) {
  GeneratorCheckSetting tooFew = oneParticle;
  tooFew.batches = 5;
  EXPECT_THROW(checkGenerator(gsl_rng_mt19937, tooFew, 1), velda::Exception);
}

} // namespace
