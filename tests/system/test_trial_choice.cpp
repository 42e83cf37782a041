#include "GslTypes.h"
#include "TrialChoice.h"
#include "TrialDraws.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace morvath;

TEST(ChooseTrial, MapsThreeUniformsToParticleNumberAndStep) {
  const double belowHalf = std::nextafter(0.5, 0.0);
  const double belowOne = std::nextafter(1.0, 0.0);
  struct Case {
    double u1, u2, u3;
    int numPart, particle, number, step;
  };
  for (const Case& c : {
           // The four trials of the worked example with two particles.
           Case{0.30, 0.50, 0.20, 2, 0, 1, +1},
           Case{0.70, 0.10, 0.90, 2, 1, 0, -1},
           Case{0.90, 0.90, 0.40, 2, 1, 2, +1},
           Case{0.20, 0.60, 0.50, 2, 0, 1, -1}, // exactly 0.5 steps down
           Case{0.0, 0.0, 0.0, 5, 0, 0, +1},
           Case{0.9999, 0.9999, 0.4999, 7, 6, 2, +1},
           // 0.5 · 2 is exactly 1; the double below 0.5 doubled is 1 - 2^-53 and truncates to 0.
           Case{0.5, 1.0 / 3.0, belowHalf, 2, 1, 1, +1},
           Case{belowHalf, 0.0, 0.75, 2, 0, 0, -1},
           // The largest uniform keeps k below numPart even for the largest count: the product
           // (2^31 - 1)(1 - 2^-53) rounds to 2^31 - 1 - 2^-22; 3(1 - 2^-53) rounds to 3 - 2^-51.
           Case{belowOne, belowOne, belowOne, INT_MAX, INT_MAX - 1, 2, -1},
           Case{belowOne, 0.0, 0.0, 1, 0, 0, +1},
       }) {
    const TrialChoice choice = chooseTrial(c.u1, c.u2, c.u3, c.numPart);
    SCOPED_TRACE(testing::Message() << c.u1 << " " << c.u2 << " " << c.u3 << " N=" << c.numPart);
    EXPECT_EQ(choice.particle, c.particle);
    EXPECT_EQ(choice.number, c.number);
    EXPECT_EQ(choice.step, c.step);
  }
}

TEST(GeneratorTypeFromEnvironment, NamedByGslRngTypeWhateverTheSeedVariable) {
  struct Case {
    const char* rngType; // GSL_RNG_TYPE, or none
    const char* rngSeed; // GSL_RNG_SEED, or none
    const gsl_rng_type* expected;
  };
  for (const Case& c :
       {Case{nullptr, nullptr, gsl_rng_mt19937}, Case{nullptr, "12345", gsl_rng_mt19937},
        Case{"taus2", nullptr, gsl_rng_taus2}, Case{"ranlxd2", "777", gsl_rng_ranlxd2},
        Case{"mt19937_1999", nullptr, gsl_rng_mt19937_1999}}) {
    SCOPED_TRACE(testing::Message() << "GSL_RNG_TYPE=" << (c.rngType ? c.rngType : "(unset)")
                                    << " GSL_RNG_SEED=" << (c.rngSeed ? c.rngSeed : "(unset)"));
    const ScopedEnv type("GSL_RNG_TYPE", c.rngType);
    const ScopedEnv seedVariable("GSL_RNG_SEED", c.rngSeed);
    EXPECT_EQ(generatorTypeFromEnvironment(), c.expected);
  }
}
