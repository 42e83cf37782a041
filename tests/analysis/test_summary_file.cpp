// summary.json: every figure of the analysis under its name, and a file that is whole or absent.
#include "Exception.h"
#include "Process.h"
#include "SummaryFile.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;
using morvath::analysis::LevelSummary;
using morvath::analysis::RunParameters;
using morvath::analysis::RunSummary;
using morvath::analysis::summaryJson;
using morvath::analysis::writeSummaryFile;
using nlohmann::json;
using testing_support::readFile;
using testing_support::TempDir;

// The five values set here differ from one another, so two swapped names under /parameters fail
// the first test. NamesTheRunOfTheRecord also reads cycles back, as the planned number of blocks.
RunParameters someRun() {
  RunParameters run;
  run.particles = 10;
  run.cycles = 20;
  run.maxEnergy = 12;
  run.equilibration = 2;
  run.totEnergy = 200;
  return run;
}

// Each figure a value of its own, so that a field mapped to the wrong name shows.
RunSummary someSummary() {
  RunSummary summary;
  summary.impliedTemperature = 13.5;
  summary.fit.done = true;
  summary.fit.temperature = 13.25;
  summary.fit.error = 0.5;
  summary.fit.reference = 13.375;
  summary.fit.energies = 7;
  summary.fit.highestEnergy = 96;
  // Sixteen batches leave 15 degrees of freedom, which the tests expect both for the fitted
  // temperature and for particle 0's energy. The histogram test has its own batch count, 38, so
  // taking one for the other shows.
  summary.batching.batches = 16;
  summary.energy.mean = 19.75;
  // This is the larger of the two estimates in energyError, so error_from is expected to read
  // "tau_int floor". The expected fitted_error_scale of 2.0 is the ratio of the same pair, 0.125 /
  // 0.0625. Change these three numbers together, or the expectations no longer agree with each
  // other.
  summary.energy.error = 0.125;
  summary.energyError = {0.0625, 0.125}; // the batches' error raised to the floor
  summary.energy.samples = 17000;
  summary.energy.autocorrelation.tau = 3.5;
  summary.energy.autocorrelation.converged = false;
  summary.energy.autocorrelation.window = 24;
  // A law built from a temperature and a top level is reported as "large-N";
  // ExactLawAndItsAcceptance replaces it to get "exact". The exact acceptance and exact demon
  // energy stay unset here, and the tests expect null for both.
  summary.law = morvath::analysis::StateLaw(13.5, 60); // large-N form
  summary.largeNEnergy = 20.25;
  summary.largeNDemonEnergy = 13.0;
  summary.largeNAcceptance = 0.625;
  summary.plannedSweeps = 20000;
  summary.analysedSweeps = 19000;
  summary.cutOff = true;
  // Planned, analysed and sampled sweeps and the energy's samples are four different counts,
  // 20000, 19000, 16000 and 17000, since they are easy to confuse. The share below agrees with
  // them: 400 / 16000 = 0.025.
  summary.sampledSweeps = 16000;
  summary.outsideSweeps = 400;
  summary.outsideShare = 0.025;
  summary.fitToLaw.statistic = 41.5;
  summary.fitToLaw.cells = 12;
  summary.fitToLaw.batches = 38;
  summary.fitToLaw.pValue = 0.375;
  summary.fitToLaw.inefficiency = 2.75;
  summary.fitToLaw.forbidden = 4;
  summary.fitToLaw.covarianceScale = 1.5;
  return summary;
}

// Calls summaryJson with neither a record nor level distributions, so this is the document at its
// emptiest: the groups that depend on those two must still be there, with null, zero or a reason
// in their fields. It is also the one test that demands a complete list, so a new field in
// summary.json needs a row here.
TEST(SummaryJson, NamesEveryFigureAndParameter) {
  const RunSummary summary = someSummary();
  // One reason is expected in eight places: the demon's mean and its error, both fitted
  // temperatures and their errors, and the two level tests. The missing references carry no
  // reason, because nothing was withheld.
  const std::string notAnalysed = "the demon and the gas were not analysed";
  const json written = summaryJson(someRun(), summary);
  // Keys are JSON pointers, group first and then field. List each pointer once: the count at the
  // end compares the number of rows with the number of fields, and a repeated row would make up
  // for a field that nobody checks.
  const std::vector<std::pair<const char*, json>> expected = {
      {"/parameters/particles", 10},
      {"/parameters/cycles", 20},
      {"/parameters/equilibration", 2},
      {"/parameters/MaxEnergy", 12},
      {"/parameters/TotEnergy", 200},
      {"/temperature/implied", 13.5},
      {"/temperature/fitted", 13.25},
      {"/temperature/fitted_error", 0.5},
      {"/temperature/fit_reference", 13.375},
      {"/temperature/fit_reference_missing", nullptr},
      {"/temperature/fit_missing", nullptr},
      {"/temperature/fit_energies", 7},
      {"/temperature/fit_highest_energy", 96},
      {"/temperature/fitted_error_missing", nullptr},
      {"/temperature/degrees_of_freedom", 15},
      {"/temperature/fitted_error_scale", 2.0},
      {"/particle0_energy/mean", 19.75},
      {"/particle0_energy/error", 0.125},
      {"/particle0_energy/error_missing", nullptr},
      {"/particle0_energy/degrees_of_freedom", 15},
      {"/particle0_energy/error_batches", 0.0625},
      {"/particle0_energy/error_floor", 0.125},
      {"/particle0_energy/error_from", "tau_int floor"},
      {"/particle0_energy/batches", 16},
      {"/particle0_energy/tau_window", 24},
      {"/particle0_energy/samples", 17000},
      {"/particle0_energy/tau_int", 3.5},
      {"/particle0_energy/tau_converged", false},
      {"/particle0_energy/theory", summary.law.meanEnergy()},
      {"/particle0_energy/theory_missing", nullptr},
      {"/particle0_energy/theory_law", "large-N"},
      {"/particle0_energy/large_n", 20.25},
      {"/demon_energy/exact", nullptr}, // no exact law, no exact values
      {"/demon_energy/large_n", 13.0},
      {"/acceptance/exact", nullptr},
      {"/acceptance/large_n", 0.625},
      {"/acceptance/measured", nullptr}, // no record, no move counts
      {"/sweeps/planned", 20000},
      {"/sweeps/analysed", 19000},
      {"/sweeps/cut_off", true},
      {"/sweeps/sampled", 16000},
      {"/sweeps/outside_histogram", 400},
      {"/sweeps/outside_share", 0.025},
      {"/histogram_test/law", "large-N"},
      {"/histogram_test/statistic", 41.5},
      {"/histogram_test/cells", 12},
      {"/histogram_test/batches", 38},
      {"/histogram_test/p_value", 0.375},
      {"/histogram_test/correlation_factor", 2.75},
      {"/histogram_test/forbidden_samples", 4},
      {"/histogram_test/covariance_scale", 1.5},
      {"/histogram_test/test_missing", nullptr},
      // Without the level distributions analysed, their figures are null with the reason.
      {"/demon_energy/mean", nullptr},
      {"/demon_energy/mean_missing", notAnalysed},
      {"/demon_energy/error", nullptr},
      {"/demon_energy/error_missing", notAnalysed},
      {"/demon_energy/reference", nullptr},
      {"/demon_energy/reference_missing", nullptr},
      {"/demon_energy/z", nullptr},
      {"/demon_energy/error_floor", nullptr},
      {"/demon_energy/error_from", nullptr},
      {"/demon_energy/degrees_of_freedom", nullptr},
      {"/demon_energy/batches", 0},
      {"/demon_energy/blocks", 0},
      {"/temperature/gas_fitted", nullptr},
      {"/temperature/gas_fit_missing", notAnalysed},
      {"/temperature/gas_fitted_error", nullptr},
      {"/temperature/gas_fitted_error_missing", notAnalysed},
      {"/temperature/gas_fit_reference", nullptr},
      {"/temperature/gas_fit_reference_missing", nullptr},
      {"/temperature/gas_fitted_z", nullptr},
      {"/temperature/gas_degrees_of_freedom", nullptr},
      {"/temperature/demon_fitted", nullptr},
      {"/temperature/demon_fit_missing", notAnalysed},
      {"/temperature/demon_fitted_error", nullptr},
      {"/temperature/demon_fitted_error_missing", notAnalysed},
      {"/temperature/demon_fit_reference", nullptr},
      {"/temperature/demon_fit_reference_missing", nullptr},
      {"/temperature/demon_fitted_z", nullptr},
      {"/temperature/demon_degrees_of_freedom", nullptr},
      {"/demon_test/law", "large-N"},
      {"/demon_test/statistic", nullptr},
      {"/demon_test/cells", 0},
      {"/demon_test/batches", 0},
      {"/demon_test/p_value", nullptr},
      {"/demon_test/correlation_factor", nullptr},
      {"/demon_test/forbidden_samples", 0},
      {"/demon_test/test_missing", notAnalysed},
      {"/gas_test/law", "large-N"},
      {"/gas_test/statistic", nullptr},
      {"/gas_test/cells", 0},
      {"/gas_test/batches", 0},
      {"/gas_test/p_value", nullptr},
      {"/gas_test/correlation_factor", nullptr},
      {"/gas_test/forbidden_samples", 0},
      {"/gas_test/test_missing", notAnalysed},
      // Without a record the run's identity is unknown.
      {"/run/seed", nullptr},
      {"/run/generator", nullptr},
      {"/run/version", nullptr},
      {"/run/record_schema_version", nullptr},
      {"/run/partial", false},
      {"/run/blocks_planned", nullptr},
      {"/run/wall_seconds", nullptr},
      {"/analyser_version", morvath::programVersion()},
  };
  // Looking up a pointer with at() throws when the name is absent, so an expected nullptr means
  // that the field is written and null, not that it was left out.
  for (const auto& [pointer, value] : expected)
    EXPECT_EQ(written.at(json::json_pointer(pointer)), value) << pointer;
  // Adds up the members of each top-level group. A plain value such as analyser_version has size 1
  // in this library and so counts as one field, like its single row above. A nested object inside
  // a group would count once, whatever it holds.
  std::size_t fields = 0;
  for (const auto& group : written)
    fields += group.size();
  EXPECT_EQ(fields, expected.size()) << "a figure without a check here:\n" << written.dump(2);
}

// Each figure of the demon and the gas a value of its own, as someSummary's.
LevelSummary someLevels() {
  // The numbers are chosen so that the z-scores come out exact: (11.5 - 11.0) / 0.25 = 2 for the
  // demon's energy and (10.75 - 10.5) / 0.125 = 2 for its temperature. Nine batches give the 8
  // degrees of freedom expected beside them.
  LevelSummary levels;
  levels.batches = 9;
  levels.blocks = 17;
  // This is the only law flag set here, and both demon_test/law and gas_test/law are expected to
  // read "exact" from it. The histogram test takes its law from the RunSummary instead.
  levels.demon.exact = true;
  levels.demonEnergy.value = 11.5;
  levels.demonEnergy.error = 0.25;
  levels.demonEnergy.reference = 11.0;
  levels.demonTemperature.value = 10.75;
  levels.demonTemperature.error = 0.125;
  levels.demonTemperature.reference = 10.5;
  // The gas has a value and a reference but no error, only the reason for that. The fitted
  // temperature must therefore still be written, while its error, z-score and degrees of freedom
  // are null.
  levels.gasTemperature.value = 10.625;
  levels.gasTemperature.reference = 10.5625;
  levels.gasTemperature.errorMissing = "leaving a batch out leaves counts that fit no temperature";
  levels.demonTest.statistic = 7.5;
  levels.demonTest.cells = 3;
  levels.demonTest.batches = 9;
  levels.demonTest.pValue = 0.0625;
  // A test that was not made still reports the cells and batches it would have had, here 4 and 3,
  // so that a reader can follow the reason. Its statistic and p-value stay unset.
  levels.gasTest.missing = "3 batches are too few for 4 cells";
  levels.gasTest.cells = 4;
  levels.gasTest.batches = 3;
  return levels;
}

TEST(SummaryJson, NamesTheFiguresOfTheDemonAndTheGas) {
  // The empty third argument stands for the record, which has to be passed to reach the levels
  // behind it. The list below holds only fields that the levels change or could change, so there
  // is no count of fields at the end.
  const json written = summaryJson(someRun(), someSummary(), std::nullopt, someLevels());
  const std::vector<std::pair<const char*, json>> expected = {
      {"/demon_energy/mean", 11.5},
      {"/demon_energy/mean_missing", nullptr},
      {"/demon_energy/error", 0.25},
      {"/demon_energy/error_missing", nullptr},
      {"/demon_energy/reference", 11.0},
      {"/demon_energy/z", 2.0},
      {"/demon_energy/degrees_of_freedom", 8},
      {"/demon_energy/batches", 9},
      {"/demon_energy/blocks", 17},
      {"/temperature/demon_fitted", 10.75},
      {"/temperature/demon_fit_missing", nullptr},
      {"/temperature/demon_fitted_error", 0.125},
      {"/temperature/demon_fitted_error_missing", nullptr},
      {"/temperature/demon_fit_reference", 10.5},
      {"/temperature/demon_fitted_z", 2.0},
      {"/temperature/demon_degrees_of_freedom", 8},
      {"/temperature/gas_fitted", 10.625},
      {"/temperature/gas_fit_missing", nullptr},
      {"/temperature/gas_fitted_error", nullptr},
      {"/temperature/gas_fitted_error_missing",
       "leaving a batch out leaves counts that fit no temperature"},
      {"/temperature/gas_fit_reference", 10.5625},
      {"/temperature/gas_fitted_z", nullptr},
      {"/temperature/gas_degrees_of_freedom", nullptr},
      {"/demon_test/law", "exact"},
      {"/demon_test/statistic", 7.5},
      {"/demon_test/p_value", 0.0625},
      {"/demon_test/test_missing", nullptr},
      {"/gas_test/law", "exact"},
      {"/gas_test/p_value", nullptr},
      {"/gas_test/cells", 4},
      {"/gas_test/test_missing", "3 batches are too few for 4 cells"},
  };
  for (const auto& [pointer, value] : expected)
    EXPECT_EQ(written.at(json::json_pointer(pointer)), value) << pointer;
}

// Above the exact range a reference that may be off by more than a tenth of the error bar is
// null with its reason, and so is every z-score against it; at N = 1 particle 0's error is the
// demon's, with the demon's degrees of freedom.
TEST(SummaryJson, WithheldReferencesAndTheDemonsErrorAtOneParticle) {
  const std::string why = "TotEnergy above 262144 is not computed exactly";
  RunSummary summary = someSummary();
  // The summary still holds the reference 13.375 and a law with a mean energy. A reason alone must
  // be enough to turn both theory and fit_reference into null.
  summary.referenceMissing = why;
  // Nine batches of the demon give 8 degrees of freedom in place of the 15 from the summary's own
  // 16 batches, and error_from changes to "demon" although the floor is still the larger estimate
  // in energyError.
  summary.demonErrorBatches = 9;
  LevelSummary levels = someLevels();
  // Value, reference and error of the demon's energy are all still set and would give z = 2, as in
  // the test before. The reason has to suppress the z-score together with the reference.
  levels.demonEnergy.referenceMissing = why;
  levels.demonTemperature.referenceMissing = why;
  levels.demonErrorFloor = 0.25;
  levels.demonErrorFromFloor = true;
  const json written = summaryJson(someRun(), summary, std::nullopt, levels);
  const std::vector<std::pair<const char*, json>> expected = {
      {"/particle0_energy/theory", nullptr},
      {"/particle0_energy/theory_missing", why},
      {"/particle0_energy/error_from", "demon"},
      {"/particle0_energy/degrees_of_freedom", 8},
      {"/temperature/fit_reference", nullptr},
      {"/temperature/fit_reference_missing", why},
      {"/demon_energy/reference", nullptr},
      {"/demon_energy/reference_missing", why},
      {"/demon_energy/z", nullptr},
      {"/demon_energy/error_floor", 0.25},
      {"/demon_energy/error_from", "tau_int floor"},
      {"/temperature/demon_fit_reference", nullptr},
      {"/temperature/demon_fit_reference_missing", why},
      {"/temperature/demon_fitted_z", nullptr},
      {"/temperature/gas_fit_reference", 10.5625}, // the gas's own reference stays
      {"/temperature/gas_fit_reference_missing", nullptr},
  };
  for (const auto& [pointer, value] : expected)
    EXPECT_EQ(written.at(json::json_pointer(pointer)), value) << pointer;
}

TEST(SummaryJson, NamesTheRunOfTheRecord) {
  morvath::RunRecord record;
  record.run = someRun();
  // The seed is set on the record's copy of the parameters only. The run passed as first argument
  // does not have it, so 4357 in the output shows that the run's identity is read from the record.
  record.run.seed = 4357;
  record.generator = "taus2";
  record.version = "1.1.0 v1.1.0-3-gabcdef0";
  record.completed = false; // stopped: the summary is of its whole blocks
  record.wallSeconds = 12.625;
  const json written = summaryJson(someRun(), someSummary(), record);
  // Comparing the whole group also catches an additional field, which a check of single names
  // would let through. The schema version 2 is not set on the record above, so this number has to
  // follow when the format's version changes.
  EXPECT_EQ(written["run"], json({{"seed", 4357},
                                  {"generator", "taus2"},
                                  {"version", "1.1.0 v1.1.0-3-gabcdef0"},
                                  {"record_schema_version", 2},
                                  {"partial", true},
                                  {"blocks_planned", someRun().cycles},
                                  {"wall_seconds", 12.625}}));
}

// The measured acceptance is accepted moves over attempted moves. No move accepted is a real
// result and gives 0.0, whereas no move attempted leaves nothing to divide by and gives null.
TEST(SummaryJson, MeasuredAcceptanceFromTheRecordsMoves) {
  struct Case {
    const char* name;
    std::int64_t attempted;
    std::int64_t accepted;
    json measured;
  };
  // In the first case 1878 / 3000 is 0.626, close to the large-N value 0.625 but not equal to it,
  // so a measured figure filled from the theory would fail. The quotient is written as a division
  // because the comparison is exact.
  const Case cases[] = {
      {"a run", 3000, 1878, 1878.0 / 3000.0},
      {"none accepted", 300, 0, 0.0},
      {"all accepted", 30, 30, 1.0},
      {"no move tried", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    morvath::RunRecord record;
    record.run = someRun();
    record.attemptedMoves = c.attempted;
    record.acceptedMoves = c.accepted;
    const json written = summaryJson(someRun(), someSummary(), record);
    EXPECT_EQ(written["acceptance"]["measured"], c.measured) << c.name;
    EXPECT_EQ(written["acceptance"]["large_n"], 0.625) << c.name; // the theory beside it
  }
}

TEST(SummaryJson, ExactLawAndItsAcceptance) {
  RunSummary summary = someSummary();
  // Replacing the law changes the name in two groups, histogram_test and particle0_energy, and the
  // theory value with it. The expected mean is asked from the same law object, so the test checks
  // the mapping and not the physics.
  summary.law = morvath::analysis::particleStateLaw(2, 20);
  summary.exactAcceptance = 0.5;
  summary.exactDemonEnergy = 11.25;
  const json written = summaryJson(someRun(), summary);
  EXPECT_EQ(written["acceptance"]["exact"], 0.5);
  EXPECT_EQ(written["demon_energy"]["exact"], 11.25);
  EXPECT_EQ(written["histogram_test"]["law"], "exact");
  EXPECT_EQ(written["particle0_energy"]["theory_law"], "exact");
  EXPECT_DOUBLE_EQ(written["particle0_energy"]["theory"].get<double>(), summary.law.meanEnergy());
}

TEST(SummaryJson, FiguresThatAreNotFiniteAreNull) {
  RunSummary summary = someSummary();
  // The error is present here but infinite, which is a different case from an error that was never
  // computed. Both must end as null in the file.
  summary.fit.error = std::numeric_limits<double>::infinity();
  summary.fitToLaw.pValue = std::nan("");
  // The check goes through text and back, because NaN and infinity can live in a json value in
  // memory and are lost only when it is written out.
  const std::string text = summaryJson(someRun(), summary).dump();
  const json reread = json::parse(text); // JSON has no NaN or infinity: the text must still parse
  EXPECT_TRUE(reread["temperature"]["fitted_error"].is_null());
  EXPECT_TRUE(reread["histogram_test"]["p_value"].is_null());
}

TEST(SummaryJson, NoFitGivesItsReasonAndNoNumbers) {
  RunSummary summary = someSummary();
  // Temperature, error, reference and highest energy keep the numbers from someSummary. The flag
  // alone decides that none of them may be written, so figures left in the structure cannot appear
  // beside a reason that says there was no fit.
  summary.fit.done = false;
  summary.fit.missing = "the law of one particle is flat";
  const json written = summaryJson(someRun(), summary);
  for (const char* figure : {"fitted", "fitted_error", "fit_reference", "fit_highest_energy"})
    EXPECT_TRUE(written["temperature"][figure].is_null()) << figure;
  EXPECT_EQ(written["temperature"]["fit_missing"], "the law of one particle is flat");
  // The fit's reason is reused for the error: without a fitted temperature there is no error bar
  // either, and fit.error itself is still 0.5 here.
  EXPECT_EQ(written["temperature"]["fitted_error_missing"], "the law of one particle is flat");
}

// Too few batches long enough: no error bar, no degrees of freedom, no test, and each says why.
TEST(SummaryJson, TooFewBatchesGiveReasonsInsteadOfErrors) {
  RunSummary summary = someSummary();
  const std::string why = "1000 sampled sweeps hold 4.2 batches of 20 tau_int";
  // Only the batch count drops to zero; energy.error and energyError keep their old numbers. The
  // expected nulls for error, error_batches, error_floor and error_from therefore depend on the
  // batch count and not on empty fields.
  summary.batching = {0, why};
  // The fit itself stays done, so the temperature 13.25 is still expected while its error is null.
  // That error carries the reason of the batching, because the fit gives none of its own.
  summary.fit.error.reset();
  // Clears the statistic, p-value and factors set by someSummary before the cells and the reason
  // are filled in. Without this they would remain beside a reason that says no test was made.
  summary.fitToLaw = {};
  summary.fitToLaw.cells = 5;
  summary.fitToLaw.missing = why;
  const json written = summaryJson(someRun(), summary);
  const std::vector<std::pair<const char*, json>> expected = {
      {"/particle0_energy/mean", 19.75},
      {"/particle0_energy/error", nullptr},
      {"/particle0_energy/error_missing", why},
      {"/particle0_energy/degrees_of_freedom", nullptr},
      {"/particle0_energy/error_batches", nullptr},
      {"/particle0_energy/error_floor", nullptr},
      {"/particle0_energy/error_from", nullptr},
      {"/particle0_energy/batches", 0},
      {"/temperature/fitted", 13.25},
      {"/temperature/fitted_error", nullptr},
      {"/temperature/fitted_error_missing", why},
      {"/temperature/degrees_of_freedom", nullptr},
      {"/temperature/fitted_error_scale", nullptr},
      {"/histogram_test/statistic", nullptr},
      {"/histogram_test/p_value", nullptr},
      {"/histogram_test/correlation_factor", nullptr},
      {"/histogram_test/covariance_scale", nullptr},
      {"/histogram_test/test_missing", why},
  };
  for (const auto& [pointer, value] : expected)
    EXPECT_EQ(written.at(json::json_pointer(pointer)), value) << pointer;
}

TEST(SummaryFile, WrittenWholeAndReplacesAnOldOne) {
  const TempDir dir;
  // The folder starts with a file of the same name, so writing has to replace it. Leftover or
  // appended text would make the parse below fail or differ.
  testing_support::writeFile(dir.path() / "summary.json", "{\"from\": \"an older run\"}");
  const fs::path file = writeSummaryFile(dir.path(), someRun(), someSummary());
  EXPECT_EQ(file, dir.path() / "summary.json");
  EXPECT_EQ(json::parse(readFile(file)), summaryJson(someRun(), someSummary()));
  // One entry means that only summary.json is left. Counting the entries finds a leftover under
  // whatever name it has.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u) << "the temporary file is left behind";
}

TEST(SummaryFile, UnwritableFolderLeavesNoFile) {
  const TempDir dir;
  const fs::path missing = dir.path() / "no such folder";
  try {
    writeSummaryFile(missing, someRun(), someSummary());
    // Reached only if no exception was thrown. FAIL records the failure and returns from the test,
    // so it does not end up in the handler below.
    FAIL() << "no error for a folder that does not exist";
  } catch (const velda::Exception& error) {
    // The message must name the final path, the one the user knows, and not merely the folder or a
    // temporary file.
    EXPECT_NE(std::string(error.what()).find((missing / "summary.json").string()),
              std::string::npos)
        << error.what();
  }
  // A missing folder is an error and is not created on the way, so a mistyped path does not leave
  // a new folder behind.
  EXPECT_FALSE(fs::exists(missing));
}

// A summary.json that is a folder cannot be replaced: the error names it, and the half-way
// file does not stay.
TEST(SummaryFile, RenameFailureLeavesNoTemporary) {
  const TempDir dir;
  // A file cannot be renamed onto a folder, so the write gets as far as its last step and fails
  // there. This is the case in which a temporary file already exists and has to be removed.
  fs::create_directories(dir.path() / "summary.json" / "inside");
  EXPECT_THROW(writeSummaryFile(dir.path(), someRun(), someSummary()), velda::Exception);
  EXPECT_FALSE(fs::exists(dir.path() / ".summary.json.partial"));
}

} // namespace
