// morvath-analyse --finite-n-curve: the theory the study figures draw against the energy per
// particle, against the summaries of real runs at the same parameters (the figures and the
// summaries must follow one law). Its refusals are among the curve requests' in
// test_run_record_analysis.cpp.
#include "Process.h"
#include "RunPath.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::TempDir;

// The CSV's rows as fields, its header line first.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  // A row's position matters to the caller: row 0 is the header, and the rows after it follow the
  // order of the output. An empty line would still give a row, with no fields.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string field; std::getline(words, field, ',');)
      fields.push_back(field);
    // getline yields nothing after a final comma, so "a,b," splits into just a and b. The empty
    // third field is added here, otherwise a row whose last figure is missing would come out one
    // field short.
    if (!line.empty() && line.back() == ',')
      fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// A figure that is null in the summary must be an empty field in the CSV; otherwise the two must
// agree as numbers.
void expectSameFigure(const std::string& field, const nlohmann::json& figure,
                      const std::string& name) {
  SCOPED_TRACE(name);
  if (figure.is_null()) {
    EXPECT_EQ(field, "");
    return;
  }
  // Stops this helper before std::stod, which throws on an empty string; the caller goes on to its
  // next figure.
  ASSERT_NE(field, "");
  const double value = std::stod(field);
  // The tolerance is relative, 8e-10 for a figure of 8, so the CSV must print about ten
  // significant digits. At a figure of 0 it shrinks to 0, and "<=" still lets an exact 0 pass.
  EXPECT_LE(std::abs(value - figure.get<double>()), 1e-10 * std::abs(figure.get<double>()))
      << field << " against " << figure;
}

TEST(FiniteNCurve, GivesTheTheoryOfTheRunsSummaryAtItsTotalEnergy) {
  // The totals stay above 3N, as the exact law requires, even when lowered by one for the curve's
  // first row: 29 against 12, 59 against 9, 19 against 3.
  const struct {
    const char* name;
    int particles, cycles, maxEnergy, equilibration, totEnergy;
  } cases[] = {
      {"a small gas", 4, 3, 5, 0, 30},
      {"a hotter one, longer", 3, 8, 12, 1, 60},
      {"one particle: no temperature to fit", 1, 3, 8, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const fs::path folder = dir.path() / "run";
    ASSERT_EQ(runSimulation(folder, runWords(c.particles, c.cycles, c.maxEnergy, c.equilibration,
                                             c.totEnergy, 5))
                  .exitStatus,
              0);
    const ProcessResult analysed = runAnalysis(folder, {"."});
    ASSERT_EQ(analysed.exitStatus, 0) << analysed.err;
    const nlohmann::json summary = nlohmann::json::parse(readFile(folder / "summary.json"));
    // Equilibration comes before maxEnergy here, the reverse of runWords above; both are integers,
    // so a swap would compile. The last two arguments give the curve two totals, the run's own
    // being the second.
    const ProcessResult curve = runAnalysis(
        dir.path(), {"--finite-n-curve", std::to_string(c.particles), std::to_string(c.cycles),
                     std::to_string(c.equilibration), std::to_string(c.maxEnergy),
                     std::to_string(c.totEnergy - 1), std::to_string(c.totEnergy)});
    ASSERT_EQ(curve.exitStatus, 0) << curve.err;
    EXPECT_EQ(curve.err, "");
    const auto rows = csvRows(curve.out);
    // The header and one row per total; the assertion also guards the indexing of rows below.
    ASSERT_EQ(rows.size(), 3u) << curve.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"particles", "TotEnergy", "energy_per_particle",
                                                 "temperature_exact", "temperature_large_n",
                                                 "temperature_classical", "particle_energy",
                                                 "acceptance_exact", "law"}));
    // For the first case rows[1] is at total 29 and rows[2] at 30, the run's own.
    const std::vector<std::string>& at = rows[2];
    ASSERT_EQ(at.size(), 9u) << curve.out;
    EXPECT_EQ(at[1], std::to_string(c.totEnergy));
    expectSameFigure(at[3], summary["temperature"]["fit_reference"], "fit_reference");
    expectSameFigure(at[4], summary["temperature"]["implied"], "implied");
    expectSameFigure(at[6], summary["particle0_energy"]["theory"], "particle0 theory");
    expectSameFigure(at[7], summary["acceptance"]["exact"], "acceptance");
    // The law is a word, not a number, so it is compared as text.
    EXPECT_EQ(at[8], summary["particle0_energy"]["theory_law"]);
    // Equipartition, E/N = 3T/2.
    EXPECT_DOUBLE_EQ(std::stod(at[5]), 2.0 * c.totEnergy / (3.0 * c.particles));
  }
}

} // namespace
