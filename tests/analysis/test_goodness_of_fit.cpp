// The test of a histogram against a law, on samples drawn from known laws: it passes samples of
// the law itself, independent or correlated, and rejects those of a law one unit of energy away
// or with the states of one energy used unequally.
#include "GoodnessOfFit.h"
#include "RunAnalysis.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace morvath::analysis;

// Ten particles at a total of 60 (T near 2.4): the demon's lower bound matters at this size.
constexpr int particles = 10;
constexpr int totEnergy = 60;
constexpr int edge = 10;
constexpr double alpha = 1e-3; // a sample of the law itself fails 1 time in 1000

// `draws` independent states of particle 0 under the law, inside the edge, each repeated
// `repeat` times in a row as a sticky chain would.
std::vector<SweepRecord> drawStates(const StateLaw& law, std::size_t draws, unsigned long seed,
                                    int repeat = 1) {
  std::vector<SweepRecord> states;
  std::vector<double> weights;
  for (int x = 1; x < edge; ++x)
    for (int y = 1; y < edge; ++y)
      for (int z = 1; z < edge; ++z) {
        states.push_back({x * x + y * y + z * z, x, y, z});
        weights.push_back(law.probability(states.back().energy));
      }
  std::unique_ptr<gsl_ran_discrete_t, decltype(&gsl_ran_discrete_free)> table(
      gsl_ran_discrete_preproc(weights.size(), weights.data()), &gsl_ran_discrete_free);
  std::unique_ptr<gsl_rng, decltype(&gsl_rng_free)> generator(gsl_rng_alloc(gsl_rng_mt19937),
                                                              &gsl_rng_free);
  gsl_rng_set(generator.get(), seed);
  std::vector<SweepRecord> sequence;
  for (std::size_t i = 0; i < draws; ++i)
    sequence.insert(sequence.end(), static_cast<std::size_t>(repeat),
                    states[gsl_ran_discrete(generator.get(), table.get())]);
  return sequence;
}

// The histogram's rows as the simulation lists them: nx, then ny, then nz ascending.
std::vector<StateCount> histogramOf(const std::vector<SweepRecord>& sequence) {
  std::map<std::array<int, 3>, std::int64_t> counts;
  for (const SweepRecord& s : sequence)
    ++counts[{s.nx, s.ny, s.nz}];
  std::vector<StateCount> rows;
  for (const auto& [n, count] : counts)
    rows.push_back({n[0] * n[0] + n[1] * n[1] + n[2] * n[2], count});
  return rows;
}

// The samples kept in batches as a run's sampled sweeps are, then tested.
GoodnessOfFit testAgainstLaw(const std::vector<SweepRecord>& sequence) {
  const StateLaw law = particleStateLaw(particles, totEnergy);
  SampleBatches batches = plannedBatches(law, edge, static_cast<std::int64_t>(sequence.size()));
  for (const SweepRecord& s : sequence)
    batches.add(s);
  return testHistogram(batches, histogramOf(sequence), law, edge);
}

TEST(GoodnessOfFit, PassesIndependentSamplesOfTheLaw) {
  for (const unsigned long seed : {1UL, 2UL, 3UL}) {
    const GoodnessOfFit result =
        testAgainstLaw(drawStates(particleStateLaw(particles, totEnergy), 20000, seed));
    EXPECT_GE(result.pValue.value_or(-1.0), alpha) << "seed " << seed;
    EXPECT_GE(result.cells, 5u); // cells expected 1500 times each (see plannedBatches)
    EXPECT_EQ(result.batches, 40u);
    // g scatters by about sqrt(2 / (k (B - 1))) of itself: 0.05 at k = 5, B = 40.
    EXPECT_NEAR(result.inefficiency.value_or(0.0), 1.0, 0.2)
        << "independent samples, seed " << seed;
  }
}

TEST(GoodnessOfFit, MeasuresAndRemovesTheCorrelationOfSamples) {
  // Each draw repeated r times in a row: a cell's autocorrelation is 1 - t/r up to lag r, so
  // tau = r/2 and each cell's variance grows r-fold, which the batches measure as g = r.
  const int repeat = 5;
  const GoodnessOfFit result =
      testAgainstLaw(drawStates(particleStateLaw(particles, totEnergy), 4000, 7, repeat));
  EXPECT_NEAR(result.inefficiency.value_or(0.0), repeat, 0.2 * repeat);
  EXPECT_GE(result.pValue.value_or(-1.0), alpha);
}

TEST(GoodnessOfFit, ARaisedCovarianceLowersTheStatisticAlike) {
  const StateLaw law = particleStateLaw(particles, totEnergy);
  const std::vector<SweepRecord> sequence = drawStates(law, 20000, 8);
  SampleBatches batches = plannedBatches(law, edge, static_cast<std::int64_t>(sequence.size()));
  for (const SweepRecord& s : sequence)
    batches.add(s);
  const GoodnessOfFit plain = testHistogram(batches, histogramOf(sequence), law, edge);
  const GoodnessOfFit raised = testHistogram(batches, histogramOf(sequence), law, edge, 1.5);
  ASSERT_TRUE(plain.statistic && raised.statistic);
  EXPECT_EQ(raised.cells, plain.cells);
  EXPECT_EQ(raised.covarianceScale, 1.5);
  EXPECT_NEAR(*raised.statistic, *plain.statistic / 1.5, 1e-9 * *plain.statistic);
  EXPECT_GT(raised.pValue.value_or(0.0), plain.pValue.value_or(1.0));
}

TEST(GoodnessOfFit, CovarianceRaisedOnlyWhereTheBatchesFollowedTau) {
  struct Case {
    const char* what;
    FlooredError error;
    std::size_t used, planned;
    double scale;
  };
  const std::vector<Case> cases = {
      {"pooled, the floor raised the error 1.2 times", {0.5, 0.6}, 10, 40, 1.44},
      {"pooled, the batches' error stands", {0.6, 0.5}, 10, 40, 1.0},
      {"all 40 batches: the floor marks only scatter", {0.5, 0.6}, 40, 40, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(testCovarianceScale(c.error, c.used, c.planned), c.scale, 1e-12);
  }
}

TEST(GoodnessOfFit, RejectsSamplesOfALawOneUnitAway) {
  // A total of 61: what a demon allowed to spend its last unit would sample at 60.
  const GoodnessOfFit result =
      testAgainstLaw(drawStates(particleStateLaw(particles, totEnergy + 1), 50000, 4));
  EXPECT_LT(result.pValue.value_or(1.0), alpha * alpha);
}

TEST(GoodnessOfFit, RejectsStatesOfOneEnergyUsedUnequally) {
  // The three states of energy 6 merged into (1,1,2): every energy keeps its count, so only a
  // test of each state can see it.
  std::vector<SweepRecord> sequence = drawStates(particleStateLaw(particles, totEnergy), 20000, 1);
  EXPECT_GE(testAgainstLaw(sequence).pValue.value_or(-1.0), alpha);
  for (SweepRecord& s : sequence)
    if (s.energy == 6)
      s = {6, 1, 1, 2};
  EXPECT_LT(testAgainstLaw(sequence).pValue.value_or(1.0), alpha * alpha);
}

TEST(GoodnessOfFit, CountsSamplesTheLawRulesOut) {
  struct Case {
    const char* what;
    std::vector<StateCount> rows;
    int edge;
    std::int64_t forbidden;
  };
  const std::vector<Case> cases = {
      {"energy 4 has no state", {{3, 100}, {4, 2}}, edge, 2},
      {"two rows for the one state of energy 3", {{3, 100}, {3, 5}}, edge, 105},
      {"(2,2,2) lies outside edge 2", {{3, 100}, {12, 3}}, 2, 3},
      {"energy 33 exceeds 60 - 27 - 1, what the others and the demon leave",
       {{3, 100}, {33, 1}},
       edge,
       1},
  };
  const StateLaw law = particleStateLaw(particles, totEnergy);
  for (const Case& c : cases) {
    const SampleBatches none = plannedBatches(law, c.edge, 1000);
    const GoodnessOfFit result = testHistogram(none, c.rows, law, c.edge);
    EXPECT_EQ(result.forbidden, c.forbidden) << c.what;
    EXPECT_EQ(result.pValue, 0.0) << c.what;
    EXPECT_FALSE(result.statistic) << c.what;
    EXPECT_NE(result.missing.find("rules out"), std::string::npos) << c.what;
  }
}

TEST(GoodnessOfFit, CountsSampledStatesTheLawRulesOut) {
  // Energy 33 is above the 32 that the other nine particles and the demon leave particle 0.
  const StateLaw law = particleStateLaw(particles, totEnergy);
  SampleBatches batches = plannedBatches(law, edge, 1000);
  for (int i = 0; i < 1000; ++i)
    batches.add(i == 500 ? SweepRecord{33, 1, 4, 4} : SweepRecord{3, 1, 1, 1});
  EXPECT_EQ(batches.forbidden(), 1);
  EXPECT_EQ(testHistogram(batches, {}, law, edge).pValue, 0.0);
}

TEST(GoodnessOfFit, CellsCoverEveryStateOnce) {
  // The cells' probabilities sum to 1 whatever the edge and pooling: states outside it form
  // the rest.
  const StateLaw law = particleStateLaw(particles, totEnergy);
  for (const auto pooling : {CellPartition::Pooling::byEnergy, CellPartition::Pooling::byState})
    for (const int cut : {0, 1, 2, 4, edge, 100}) {
      SCOPED_TRACE("edge " + std::to_string(cut) +
                   (pooling == CellPartition::Pooling::byState ? " by state" : " by energy"));
      const CellPartition cells(law, cut, 20000, 800, pooling);
      double sum = 0.0;
      for (const double p : cells.probability())
        sum += p;
      EXPECT_NEAR(sum, 1.0, 1e-12);
      EXPECT_NE(cells.cellOf({3, 1, 1, 1}), CellPartition::forbidden);
    }
}

// Pooled by state, as the generator check pools: each state in order of energy, then nx, ny,
// nz, joins the last cell until it holds 1/40, and a last cell below that joins the one before.
// Written out plainly here, it must give the same cells, bit for bit, for the check's two
// gases and others.
TEST(GoodnessOfFit, PooledByStateCellsAreThePlainOnes) {
  struct Case {
    const char* name;
    int particles, totEnergy;
  };
  const std::vector<Case> cases = {
      {"one particle", 1, 30}, {"ten particles", 10, 200}, {"two particles", 2, 50}};
  constexpr double least = 1.0 / 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StateLaw law = particleStateLaw(c.particles, c.totEnergy);
    const int largest = static_cast<int>(std::sqrt(law.highestEnergy() - 2));
    std::vector<std::array<int, 4>> states; // energy, x, y, z
    for (int x = 1; x <= largest; ++x)
      for (int y = 1; y <= largest; ++y)
        for (int z = 1; z <= largest; ++z)
          if (x * x + y * y + z * z <= law.highestEnergy())
            states.push_back({x * x + y * y + z * z, x, y, z});
    std::sort(states.begin(), states.end());
    std::vector<double> plain;
    std::vector<int> plainCell;
    for (const std::array<int, 4>& state : states) {
      if (plain.empty() || plain.back() >= least)
        plain.push_back(0.0);
      plain.back() += law.probability(state[0]);
      plainCell.push_back(static_cast<int>(plain.size()) - 1);
    }
    if (plain.size() > 1 && plain.back() < least) {
      plain[plain.size() - 2] += plain.back();
      plain.pop_back();
      for (int& cell : plainCell)
        cell = std::min(cell, static_cast<int>(plain.size()) - 1);
    }
    const CellPartition cells(law, largest + 1, 1.0, least, CellPartition::Pooling::byState);
    EXPECT_EQ(cells.probability(), plain);
    for (std::size_t i = 0; i < states.size(); ++i)
      ASSERT_EQ(cells.cellOf({states[i][0], states[i][1], states[i][2], states[i][3]}),
                plainCell[i])
          << "state " << states[i][1] << " " << states[i][2] << " " << states[i][3];
  }
}

// Where no p-value can be computed the test says why and gives no number in its place.
TEST(GoodnessOfFit, GivesReasonsInsteadOfNumbers) {
  const StateLaw law = particleStateLaw(particles, totEnergy);
  struct Case {
    const char* what;
    int edge;
    std::int64_t samples;
    SweepRecord state; // every sample
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"edge 1 leaves one cell, the rest", 1, 4000, {3, 1, 1, 1}, "only one cell"},
      {"one state only: the other cells never vary", edge, 4000, {3, 1, 1, 1}, "covariance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleBatches batches = plannedBatches(law, c.edge, c.samples);
    for (std::int64_t i = 0; i < c.samples; ++i)
      batches.add(c.state);
    const GoodnessOfFit result = testHistogram(batches, {}, law, c.edge);
    EXPECT_FALSE(result.pValue);
    EXPECT_FALSE(result.statistic);
    EXPECT_FALSE(result.inefficiency);
    EXPECT_NE(result.missing.find(c.reason), std::string::npos) << result.missing;
  }
  const GoodnessOfFit tooFew =
      hotellingTest({{{5, 3, 2}, {4, 4, 2}}, {10, 10}}, {0.5, 0.3, 0.2}, 0);
  EXPECT_FALSE(tooFew.pValue);
  EXPECT_EQ(tooFew.missing, "2 batches are too few for 3 cells");
}

// Hotelling's T² of batches of equal size as the textbook writes it, with Eigen: the mean of
// the batches' frequencies f_b, their sample covariance S, T² = B (f - p)ᵀ S⁻¹ (f - p) over all
// cells but the last, and F = (B - k) / (k (B - 1)) T² of F(k, B - k). The generator check
// used this form; hotellingTest weighs the batches by their samples instead.
struct PlainHotelling {
  double statistic, f, pValue;
};
PlainHotelling plainHotelling(const CellBatches& batches, const std::vector<double>& expected) {
  const Eigen::Index rows = static_cast<Eigen::Index>(batches.counts.size());
  const Eigen::Index k = static_cast<Eigen::Index>(expected.size()) - 1;
  Eigen::MatrixXd frequencies(rows, k);
  for (Eigen::Index b = 0; b < rows; ++b)
    for (Eigen::Index c = 0; c < k; ++c)
      frequencies(b, c) =
          static_cast<double>(
              batches.counts[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)]) /
          static_cast<double>(batches.samples[static_cast<std::size_t>(b)]);
  const double count = static_cast<double>(rows), dimensions = static_cast<double>(k);
  const Eigen::VectorXd mean = frequencies.colwise().mean().transpose();
  const Eigen::VectorXd difference = mean - Eigen::Map<const Eigen::VectorXd>(expected.data(), k);
  const Eigen::MatrixXd centred = frequencies.rowwise() - mean.transpose();
  const Eigen::MatrixXd covariance = centred.transpose() * centred / (count - 1.0);
  const double t2 = count * difference.dot(covariance.llt().solve(difference));
  const double f = (count - dimensions) / ((count - 1.0) * dimensions) * t2;
  return {t2, f, gsl_cdf_fdist_Q(f, dimensions, count - dimensions)};
}

// The generator check hands its equal batches to hotellingTest: there the weighted form must
// give the textbook figures, to round-off, both for samples of the law and far from it.
TEST(GoodnessOfFit, EqualBatchesGiveTheTextbookStatistic) {
  struct Case {
    const char* name;
    std::vector<double> law;     // the cells' probabilities
    std::vector<double> sampled; // those the samples are drawn from
    std::size_t batches;
    unsigned samplesPerBatch;
  };
  const std::vector<Case> cases = {
      {"three cells of the law", {0.5, 0.3, 0.2}, {0.5, 0.3, 0.2}, 50, 400},
      {"ten cells of the law", std::vector<double>(10, 0.1), std::vector<double>(10, 0.1), 200,
       1000},
      {"forty cells, far off", std::vector<double>(40, 1.0 / 40),
       [] {
         std::vector<double> off(40, 1.0 / 40);
         off[0] = 1.5 / 40;
         off[39] = 0.5 / 40;
         return off;
       }(),
       500, 1000},
  };
  const std::unique_ptr<gsl_rng, decltype(&gsl_rng_free)> rng(gsl_rng_alloc(gsl_rng_mt19937),
                                                              &gsl_rng_free);
  gsl_rng_set(rng.get(), 26);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellBatches batches;
    for (std::size_t b = 0; b < c.batches; ++b) {
      std::vector<unsigned> drawn(c.law.size());
      gsl_ran_multinomial(rng.get(), c.law.size(), c.samplesPerBatch, c.sampled.data(),
                          drawn.data());
      batches.counts.emplace_back(drawn.begin(), drawn.end());
      batches.samples.push_back(c.samplesPerBatch);
    }
    const GoodnessOfFit test = hotellingTest(batches, c.law, 0);
    const PlainHotelling plain = plainHotelling(batches, c.law);
    ASSERT_TRUE(test.statistic && test.fisherF && test.pValue) << test.missing;
    EXPECT_NEAR(*test.statistic, plain.statistic, 1e-10 * plain.statistic);
    EXPECT_NEAR(*test.fisherF, plain.f, 1e-10 * plain.f);
    EXPECT_NEAR(*test.pValue, plain.pValue, 1e-10 * std::max(plain.pValue, 1e-300));
    EXPECT_EQ(test.cells, c.law.size());
    EXPECT_EQ(test.batches, c.batches);
  }
}

TEST(GoodnessOfFit, PoolsCellsIntoAboutEquallyLikelyGroups) {
  // Cells of 0.4, 0.1, 0.1, 0.1, 0.1, 0.2 into 3: middles at 0.2, 0.45, 0.55, 0.65, 0.75, 0.9
  // fall into thirds 0, 1, 1, 1, 2, 2.
  std::vector<double> probabilities = {0.4, 0.1, 0.1, 0.1, 0.1, 0.2};
  CellBatches batches{{{4, 1, 1, 1, 1, 2}, {3, 2, 0, 1, 2, 2}}, {10, 10}};
  poolCells(batches, probabilities, 3);
  ASSERT_EQ(probabilities.size(), 3u);
  EXPECT_NEAR(probabilities[0], 0.4, 1e-12);
  EXPECT_NEAR(probabilities[1], 0.3, 1e-12);
  EXPECT_NEAR(probabilities[2], 0.3, 1e-12);
  EXPECT_EQ(batches.counts[0], (std::vector<std::int64_t>{4, 3, 3}));
  EXPECT_EQ(batches.counts[1], (std::vector<std::int64_t>{3, 3, 4}));
  // No more groups than cells: a request for more leaves them.
  poolCells(batches, probabilities, 5);
  EXPECT_EQ(probabilities.size(), 3u);
}

// Short runs of independent samples of the law: the fitted temperature's mean deviation from
// the same fit to the law stays within 4 standard errors of 0 (the fit of ln(count) over the
// energies with enough samples was 4 to 12% high in runs this short), and its jackknife errors
// from 10 batches give z-scores of Student's t with 9 degrees of freedom (sd 1.13).
TEST(TemperatureFit, UnbiasedInShortRuns) {
  const StateLaw law = particleStateLaw(particles, totEnergy);
  const int runs = 400;
  std::vector<double> deviations, z;
  for (int run = 0; run < runs; ++run) {
    const std::vector<SweepRecord> sequence =
        drawStates(law, 1000, 7000 + static_cast<unsigned long>(run));
    SampleBatches batches = plannedBatches(law, edge, 1000);
    for (const SweepRecord& s : sequence)
      batches.add(s);
    const TemperatureFit fit = fitTemperature(batches.pooled(10), law, edge, true);
    ASSERT_TRUE(fit.done) << fit.missing;
    ASSERT_TRUE(fit.error);
    deviations.push_back(fit.temperature - fit.reference);
    z.push_back(deviations.back() / *fit.error);
  }
  const auto meanOf = [](const std::vector<double>& v) {
    double sum = 0.0;
    for (const double x : v)
      sum += x;
    return sum / static_cast<double>(v.size());
  };
  const auto deviationOf = [&](const std::vector<double>& v) {
    const double mean = meanOf(v);
    double sum = 0.0;
    for (const double x : v)
      sum += (x - mean) * (x - mean);
    return std::sqrt(sum / static_cast<double>(v.size() - 1));
  };
  EXPECT_NEAR(meanOf(deviations), 0.0, 4.0 * deviationOf(deviations) / std::sqrt(runs));
  EXPECT_NEAR(deviationOf(z), std::sqrt(9.0 / 7.0), 4.0 / std::sqrt(2.0 * runs));
}

TEST(TemperatureFit, ReasonsWhereThereIsNoFit) {
  const StateLaw law = particleStateLaw(particles, totEnergy);
  struct Case {
    const char* what;
    int edge;
    const char* reason;
  };
  for (const Case& c : {Case{"edge 2 holds energy 3 alone", 2, "one energy"},
                        Case{"all samples in the ground state", edge, "do not fall"}}) {
    SCOPED_TRACE(c.what);
    SampleBatches batches = plannedBatches(law, c.edge, 1000);
    for (int i = 0; i < 1000; ++i)
      batches.add({3, 1, 1, 1});
    const TemperatureFit fit = fitTemperature(batches, law, c.edge, true);
    EXPECT_FALSE(fit.done);
    EXPECT_NE(fit.missing.find(c.reason), std::string::npos) << fit.missing;
  }
}

} // namespace
