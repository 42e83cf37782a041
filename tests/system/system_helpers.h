// What the gas's tests share: gases, moves, and GSL's and Philox's reference trials.
#pragma once

#include "MorvathSys.h"
#include "Philox.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

// The constructor takes its scalars by reference; this lets a test pass plain values.
inline MorvathSys makeSystem(int particles, int edge, int totalEnergy) {
  return MorvathSys(particles, edge, totalEnergy);
}

// Applies moves that the test needs to succeed, e.g. to bring a particle into a given state.
inline void applyAccepted(MorvathSys& sys, const std::vector<morvath::TrialChoice>& moves) {
  for (const morvath::TrialChoice& move : moves) {
    const std::int64_t before = sys.GetAcceptedMoves();
    sys.applyTrial(move);
    ASSERT_EQ(sys.GetAcceptedMoves(), before + 1)
        << "set-up move of particle " << move.particle << " refused";
  }
}

// `times` single steps of one quantum number of one particle.
inline std::vector<morvath::TrialChoice> moves(int particle, int number, int step, int times) {
  return std::vector<morvath::TrialChoice>(static_cast<std::size_t>(times),
                                           {particle, number, step});
}

inline std::int64_t histogramTotal(const boost::multi_array<std::int64_t, 3>& hist) {
  return std::accumulate(hist.data(), hist.data() + hist.num_elements(), std::int64_t{0});
}

inline std::string spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// Everything a sweep may change, compared as a whole.
inline bool sameState(const MorvathSys& a, const MorvathSys& b) {
  return a.GetMatrixParticles() == b.GetMatrixParticles() && a.GetEnergySys() == b.GetEnergySys() &&
         a.GetTotMoves() == b.GetTotMoves() && a.GetAcceptedMoves() == b.GetAcceptedMoves() &&
         a.GetTotPos() == b.GetTotPos() && a.GetPositionHist() == b.GetPositionHist();
}

// In the types' namespace, where GoogleTest's comparisons and printing look for them.
namespace morvath {

inline bool operator==(const TrialChoice& a, const TrialChoice& b) {
  return a.particle == b.particle && a.number == b.number && a.step == b.step;
}

inline std::ostream& operator<<(std::ostream& out, const TrialChoice& c) {
  return out << "{k=" << c.particle << " d=" << c.number << " s=" << c.step << "}";
}

inline bool operator==(const PlacedTrial& a, const PlacedTrial& b) {
  return a.place == b.place && a.up == b.up;
}

inline std::ostream& operator<<(std::ostream& out, const PlacedTrial& t) {
  return out << "{place=" << t.place << " s=" << t.step() << "}";
}

} // namespace morvath

struct GslRelease {
  void operator()(gsl_rng* generator) const { gsl_rng_free(generator); }
};
using GslGenerator = std::unique_ptr<gsl_rng, GslRelease>;

// A fresh GSL generator of the given type seeded directly, bypassing GSL's environment.
inline GslGenerator rawGenerator(const gsl_rng_type* type, unsigned long seed) {
  GslGenerator generator(gsl_rng_alloc(type));
  gsl_rng_set(generator.get(), seed);
  return generator;
}

// A sweep's choices worked out here from a generator of the given type and seed: per trial the
// uniforms u1, u2, u3, then k = trunc(u1 · N), d = trunc(u2 · 3), s = +1 if u3 < 0.5 else -1.
inline std::vector<morvath::TrialChoice> referenceChoices(const gsl_rng_type* type,
                                                          unsigned long seed, int numPart) {
  const GslGenerator generator = rawGenerator(type, seed);
  std::vector<morvath::TrialChoice> choices;
  for (int i = 0; i < 3 * numPart; ++i) {
    const double u1 = gsl_rng_uniform(generator.get());
    const double u2 = gsl_rng_uniform(generator.get());
    const double u3 = gsl_rng_uniform(generator.get());
    choices.push_back(
        {static_cast<int>(u1 * numPart), static_cast<int>(u2 * 3), u3 < 0.5 ? 1 : -1});
  }
  return choices;
}

// Sets (or, for a null value, removes) an environment variable and restores it on scope exit.
class ScopedEnv {
public:
  ScopedEnv(const char* variable, const char* value) : name(variable) {
    if (const char* old = std::getenv(variable)) {
      previous = old;
    }
    set(value);
  }
  ~ScopedEnv() { set(previous ? previous->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  void set(const char* value) const {
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::string name;
  std::optional<std::string> previous;
};

// Trial t of a sweep under Philox worked out plainly: the words of block t / 2 of the sweep
// from Random123's philox4x32, words 0 and 1 for an even t, 2 and 3 for an odd one, as uniforms
// u1, u2 = w / 2^32; then k = trunc(u1 · N), d = trunc(3 · u2), s = +1 if frac(3 · u2) < 1/2
// else -1, in doubles (3 · u2 is exact).
inline morvath::TrialChoice philoxReferenceChoice(std::uint64_t key, std::uint64_t sweep,
                                                  int numPart, std::uint64_t t) {
  const morvath::PhiloxWords words =
      morvath::philoxBlock(morvath::philoxCounter(t / 2, sweep), key);
  const double u1 = words[2 * (t % 2)] / 4294967296.0;
  const double u2 = words[2 * (t % 2) + 1] / 4294967296.0;
  const double threeU2 = 3.0 * u2;
  const double number = std::trunc(threeU2);
  return {static_cast<int>(u1 * numPart), static_cast<int>(number),
          threeU2 - number < 0.5 ? 1 : -1};
}

// A whole sweep's choices, 3 · numPart of them.
inline std::vector<morvath::TrialChoice> philoxReferenceChoices(std::uint64_t key,
                                                                std::uint64_t sweep, int numPart) {
  std::vector<morvath::TrialChoice> choices;
  for (std::uint64_t t = 0; t < 3 * static_cast<std::uint64_t>(numPart); ++t) {
    choices.push_back(philoxReferenceChoice(key, sweep, numPart, t));
  }
  return choices;
}
