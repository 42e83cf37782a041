#include "TrialDraws.h"

#include "GslTypes.h"
#include "Mt19937.h"
#include "Philox.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <vector>

namespace morvath {

namespace {

// Sweeps of up to this many uniforms per seed are drawn a batch of seeds at a time.
constexpr std::int64_t laneWordsLimit = 2048;

// Short streams: consecutive seeds are drawn together, one per lane of the kernels (see
// Mt19937Kernels::laneTrials), as a run's sweeps take consecutive seeds, and their trials are
// kept until the seeds come.
class Mt19937LaneDraws final : public TrialDraws {
public:
  Mt19937LaneDraws(int particles, VectorPath path)
      : kernels(mt19937Kernels(path)), numPart(particles),
        trialsPerSeed(3 * static_cast<std::size_t>(particles)),
        laneTrials(trialsPerSeed * static_cast<std::size_t>(kernels.lanes)),
        nextLane(kernels.lanes) {}

  void seed(unsigned long seed) override {
    if (nextLane == kernels.lanes || seed != batchFirst + static_cast<unsigned long>(nextLane)) {
      drawBatch(seed);
    }
    lane = static_cast<std::size_t>(nextLane++);
    used = 0;
  }

  void draw(PlacedTrial* out, std::size_t count) override {
    assert(used + count <= trialsPerSeed); // a seed gives 3 · numPart trials at most
    const std::size_t lanes = static_cast<std::size_t>(kernels.lanes);
    const PlacedTrial* from = laneTrials.data() + used * lanes + lane;
    for (std::size_t i = 0; i < count; ++i, from += lanes) {
      out[i] = *from;
    }
    used += count;
  }

private:
  void drawBatch(unsigned long first) {
    std::vector<std::uint32_t> firstWords(static_cast<std::size_t>(kernels.lanes));
    for (std::size_t j = 0; j < firstWords.size(); ++j) {
      firstWords[j] = mt19937FirstWord(first + j);
    }
    kernels.laneTrials(firstWords.data(), numPart, laneTrials.data(), trialsPerSeed);
    batchFirst = first;
    nextLane = 0;
  }

  const Mt19937Kernels& kernels;
  const int numPart;
  const std::size_t trialsPerSeed;
  std::vector<PlacedTrial> laneTrials; // trial i of every lane, for the seeds of the batch
  unsigned long batchFirst = 0;
  int nextLane; // the lane of the next seed of the batch; `lanes` before the first batch
  std::size_t lane = 0;
  std::size_t used = 0; // trials of the current lane taken
};

// Long streams: one seed at a time, from initial states worked out for a batch of consecutive
// seeds together (see Mt19937Kernels::seedStates); a full seeding costs as much as a tenth of a
// sweep of a thousand particles.
class Mt19937Draws final : public TrialDraws {
public:
  Mt19937Draws(int particles, VectorPath path)
      : kernels(mt19937Kernels(path)), numPart(particles),
        seeded(static_cast<std::size_t>(kernels.lanes)), generator(path) {}

  void seed(unsigned long seed) override {
    const unsigned long lane = seed - batchFirst;
    if (!batchReady || lane >= seeded.size()) {
      seedBatch(seed);
      generator.seed(seeded.front());
    } else {
      generator.seed(seeded[lane]);
    }
  }

  void draw(PlacedTrial* out, std::size_t count) override { generator.trials(numPart, out, count); }

private:
  void seedBatch(unsigned long first) {
    std::vector<std::uint32_t> firstWords(seeded.size());
    for (std::size_t j = 0; j < firstWords.size(); ++j) {
      firstWords[j] = mt19937FirstWord(first + j);
    }
    kernels.seedStates(firstWords.data(), seeded.data());
    batchFirst = first;
    batchReady = true;
  }

  const Mt19937Kernels& kernels;
  const int numPart;
  std::vector<Mt19937State> seeded; // the initial states of the batch's seeds
  unsigned long batchFirst = 0;
  bool batchReady = false;
  Mt19937 generator; // the current seed's stream
};

// Larger sweeps: a sweep's trials straight from its counters, nothing to seed; a sweep of more
// than 64 trials fills the kernels' vectors by itself.
class PhiloxDraws final : public TrialDraws {
public:
  PhiloxDraws(std::uint64_t generatorKey, int particles, VectorPath path)
      : kernels(philoxKernels(path)), key(generatorKey), numPart(particles) {}

  void seed(unsigned long sweepNumber) override {
    sweep = sweepNumber;
    used = 0;
  }

  void draw(PlacedTrial* out, std::size_t count) override {
    kernels.trials(key, sweep, numPart, used, out, count);
    used += count;
  }

private:
  const PhiloxKernels& kernels;
  const std::uint64_t key;
  const int numPart;
  std::uint64_t sweep = 0;
  std::uint64_t used = 0; // trials of the sweep handed out
};

// Sweeps of up to this many trials (21 particles) are drawn by PhiloxBatchDraws.
constexpr std::int64_t philoxBatchedTrials = 64;
// What a batch of sweeps holds: about 16 KB of trials, which stay in the first-level cache.
constexpr std::int64_t philoxBatchTrials = 2048;

// Small sweeps: a batch of consecutive sweeps drawn together (see PhiloxKernels::batchTrials)
// and handed out where they lie. A sweep of a few dozen trials fills one vector of blocks
// alone, whose rounds are a chain of dependent multiplications; a batch keeps three vectors'
// chains going side by side, and drawing it costs less than handing the trials over from
// another thread.
class PhiloxBatchDraws final : public TrialDraws {
public:
  PhiloxBatchDraws(std::uint64_t generatorKey, int particles, VectorPath path)
      : kernels(philoxKernels(path)), key(generatorKey), numPart(particles),
        sweepStride(2 * static_cast<std::size_t>(philoxBlocksPerSweep(particles))),
        batchSweeps(std::max<std::size_t>(1, philoxBatchTrials / sweepStride)),
        trials(batchSweeps * sweepStride) {}

  void seed(unsigned long sweepNumber) override {
    if (sweepNumber - batchFirst >= drawnSweeps) {
      // A sweep that does not follow the last one starts no batch: its followers may not come.
      drawBatch(sweepNumber, sweepNumber == batchFirst + drawnSweeps ? batchSweeps : 1);
    }
    current = trials.data() + (sweepNumber - batchFirst) * sweepStride;
  }

  void draw(PlacedTrial* out, std::size_t count) override {
    std::copy_n(current, count, out);
    current += count;
  }

  bool cheapestInPlace() const override { return true; }

  const PlacedTrial* sweepInPlace(unsigned long sweepNumber) override {
    seed(sweepNumber);
    return current;
  }

private:
  void drawBatch(std::uint64_t first, std::size_t sweeps) {
    kernels.batchTrials(key, first, sweeps, numPart, trials.data());
    batchFirst = first;
    drawnSweeps = sweeps;
  }

  const PhiloxKernels& kernels;
  const std::uint64_t key;
  const int numPart;
  const std::size_t sweepStride; // trials from one sweep's first to the next's
  const std::size_t batchSweeps;
  std::vector<PlacedTrial> trials; // of the sweeps drawn
  std::uint64_t batchFirst = 0;
  std::size_t drawnSweeps = 0;
  const PlacedTrial* current = nullptr; // the current sweep's next trial
};

struct GeneratorRelease {
  void operator()(gsl_rng* generator) const { gsl_rng_free(generator); }
};

class GslDraws final : public TrialDraws {
public:
  GslDraws(const gsl_rng_type* type, int particles)
      : numPart(particles), generator(gsl_rng_alloc(type)) {
    if (!generator) {
      throw std::bad_alloc();
    }
  }

  // GSL's seeding sets a generator's whole state, so one generator serves every seed.
  void seed(unsigned long seed) override { gsl_rng_set(generator.get(), seed); }

  void draw(PlacedTrial* out, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      // Separate statements: the order of evaluation of function arguments is unspecified,
      // and the draws must come as u1, u2, u3.
      const double u1 = gsl_rng_uniform(generator.get());
      const double u2 = gsl_rng_uniform(generator.get());
      const double u3 = gsl_rng_uniform(generator.get());
      out[i] = placeTrial(chooseTrial(u1, u2, u3, numPart), numPart);
    }
  }

private:
  const int numPart;
  const std::unique_ptr<gsl_rng, GeneratorRelease> generator;
};

} // namespace

const gsl_rng_type* generatorTypeFromEnvironment() { return gsl_rng_env_setup(); }

std::unique_ptr<TrialDraws> makeTrialDraws(const gsl_rng_type* type, int numPart, VectorPath path) {
  if (type == gsl_rng_mt19937) {
    if (9 * std::int64_t{numPart} <= laneWordsLimit) {
      return std::make_unique<Mt19937LaneDraws>(numPart, path);
    }
    return std::make_unique<Mt19937Draws>(numPart, path);
  }
  return std::make_unique<GslDraws>(type, numPart);
}

std::unique_ptr<TrialDraws> makeTrialDraws(GeneratorType type, int numPart, VectorPath path) {
  if (type.philox) {
    if (3 * std::int64_t{numPart} <= philoxBatchedTrials) {
      return std::make_unique<PhiloxBatchDraws>(type.key, numPart, path);
    }
    return std::make_unique<PhiloxDraws>(type.key, numPart, path);
  }
  return makeTrialDraws(gslType(type), numPart, path);
}

} // namespace morvath
