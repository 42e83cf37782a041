// A generator type run under per-sweep seeding and judged against the exact law.
#pragma once

#include "TrialStreamSlot.h"

#include <gsl/gsl_rng.h>

#include <cstddef>

namespace morvath::analysis {

// A generator type checked against the exact law under a run's seeding: the gas's sweeps take
// consecutive seeds from firstSeed on, each drawing its trials as a run draws them. After the
// equilibration sweeps, the sweeps form `batches` batches of `batchSweeps` consecutive sweeps.
struct GeneratorCheckSetting {
  int particles = 1;
  int totEnergy = 30;
  int batches = 500;
  int batchSweeps = 1000;
  int equilibrationSweeps = 1000;
};

struct BatchTest {
  double statistic = 0.0; // t for a mean (a z-score), F for the histogram
  double pValue = 1.0;
};

// Successive sweeps are correlated, so every test works on batch means (batches of many
// autocorrelation times are nearly independent and normal; see e.g. Flegal and Jones, Ann.
// Statist. 38, 1034 (2010)): a t-test of the batch means against the exact value, and for the
// histogram Hotelling's T² test of the batches' cell frequencies against the exact cell
// probabilities, with the covariance estimated from the batches.
struct GeneratorCheck {
  BatchTest energy;     // particle 0's mean energy
  BatchTest acceptance; // share of accepted trial moves
  BatchTest histogram;  // particle 0's states, in cells of probability 1/40 or more
  std::size_t cells = 0;

  // The three tests together: their smallest p times 3 (Bonferroni), at most 1.
  double pValue() const;
};

// Throws velda::Exception for a gas that cannot run or fewer batches than the histogram's cells.
GeneratorCheck checkGenerator(const gsl_rng_type* type, const GeneratorCheckSetting& setting,
                              unsigned long firstSeed);
// The same for a chosen generator; with Philox the sweeps take the numbers firstSeed,
// firstSeed + 1, ... under its key, as a run's sweeps 1, 2, ... do.
GeneratorCheck checkGenerator(GeneratorType generator, const GeneratorCheckSetting& setting,
                              unsigned long firstSeed);

} // namespace morvath::analysis
