// The one reader of a run's parameters, in process: what the two programs share (the order in
// which the five whole numbers are read, the faults of a gas) and what only the analysis does
// with them. The programs' own messages, end to end, are in test_refusals.cpp and
// tests/analysis/test_run_record_analysis.cpp.
#include "Exception.h"
#include "RunWords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace morvath;

const char* const recordFile = "run/run.json";
const char* const program = "morvath-analyse";

// The words of morvath-analyse's command line, as the argument library reads them: the folder's
// word and then the given ones.
class Words {
public:
  explicit Words(std::vector<std::string> given) : words(std::move(given)) {
    words.insert(words.begin(), {"morvath-analyse", "@RunDir", "run"});
    for (std::string& word : words)
      pointers.push_back(word.data());
  }
  args::Arguments read() {
    args::Argument_List names = declareRunParameters();
    names << "RunDir";
    return {static_cast<int>(pointers.size()), pointers.data(), names, "# usage\n"};
  }

private:
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

RunRecord recordOf(int particles, int cycles, int maxEnergy, int totEnergy) {
  RunRecord record;
  record.run = {particles, cycles, maxEnergy, 0, totEnergy, 1, ""};
  record.generator = "mt19937";
  return record;
}

// What analysisParameters gives: the parameters, or the refusal's text.
struct Outcome {
  std::optional<RunParameters> run;
  std::string refusal;
};

Outcome analysisOutcome(const std::vector<std::string>& given,
                        const std::optional<RunRecord>& record) {
  Words words(given);
  try {
    return {analysisParameters(words.read(), record, recordFile, program), ""};
  } catch (const velda::Exception& error) {
    return {std::nullopt, error.what()};
  }
}

std::string analysisLine(const std::string& message) {
  return std::string(program) + ": " + message;
}

const std::string notAnalysable =
    analysisLine("@particles and @cycles must be at least 1, @MaxEnergy at least 0");

struct AnalysisCase {
  const char* name;
  std::vector<std::string> words;
  std::optional<RunRecord> record;
  std::string refusal; // empty: the parameters are read
};

const std::vector<AnalysisCase> analysisCases = {
    {"RecordAlone", {}, recordOf(4, 3, 5, 30), ""},
    {"WordWithoutValueIsNotCompared", {"@particles", "@cycles", "3"}, recordOf(4, 3, 5, 30), ""},
    {"FirstDisagreementInReadingOrder",
     {"@TotEnergy", "31", "@MaxEnergy", "6", "@equilibration", "1", "@cycles", "9"},
     recordOf(4, 3, 5, 30),
     analysisLine("@cycles 9 disagrees with 3 in run/run.json")},
    {"NumbersComparedBeforeTheGenerator",
     {"@particles", "5", "@generator", "philox"},
     recordOf(4, 3, 5, 30),
     analysisLine("@particles 5 disagrees with 4 in run/run.json")},
    {"RecordWithoutBlockRefused", {}, recordOf(4, 0, 5, 30), notAnalysable},
    {"RecordWithNothingForTheDemonRead", {}, recordOf(4, 3, 5, 12), ""},
    {"FirstMissingWordInReadingOrder",
     {"@particles", "4", "@MaxEnergy", "5", "@TotEnergy", "30"},
     std::nullopt,
     analysisLine("no value for @cycles (give the run's parameters, e.g. @f file)")},
    {"EquilibrationReadBeforeMaxEnergy",
     {"@particles", "4", "@cycles", "3", "@TotEnergy", "30"},
     std::nullopt,
     analysisLine("no value for @equilibration (give the run's parameters, e.g. @f file)")},
    {"ValueConvertedBeforeNextNameIsLookedAt",
     {"@particles", "4", "@cycles", "x"},
     std::nullopt,
     "# Usage: Argument 'cycles' has an invalid value 'x': expected a whole number from "
     "-2147483648 to 2147483647"},
    {"NoParticleRefused",
     {"@particles", "0", "@cycles", "3", "@equilibration", "0", "@MaxEnergy", "5", "@TotEnergy",
      "30"},
     std::nullopt,
     notAnalysable},
    {"NegativeEdgeRefused",
     {"@particles", "4", "@cycles", "3", "@equilibration", "0", "@MaxEnergy", "-1", "@TotEnergy",
      "30"},
     std::nullopt,
     notAnalysable},
    {"NothingForTheDemonRead",
     {"@particles", "4", "@cycles", "3", "@equilibration", "0", "@MaxEnergy", "5", "@TotEnergy",
      "12"},
     std::nullopt,
     ""},
};

TEST(RunWords, AnalysisParameters) {
  for (const AnalysisCase& c : analysisCases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = analysisOutcome(c.words, c.record);
    EXPECT_EQ(outcome.refusal, c.refusal);
    EXPECT_EQ(outcome.run.has_value(), c.refusal.empty());
  }
}

// The record's parameters as they stand: the words only check them.
TEST(RunWords, AnalysisTakesTheRecordsParameters) {
  const RunRecord record = recordOf(4, 3, 5, 30);
  const Outcome outcome = analysisOutcome({"@particles", "4", "@RandomSeed", "1"}, record);
  ASSERT_TRUE(outcome.run.has_value()) << outcome.refusal;
  EXPECT_EQ(outcome.run->particles, 4);
  EXPECT_EQ(outcome.run->cycles, 3);
  EXPECT_EQ(outcome.run->maxEnergy, 5);
  EXPECT_EQ(outcome.run->totEnergy, 30);
  EXPECT_EQ(outcome.run->seed, 1);
}

// Without a record the words give the five numbers; a seed or generator word is not read.
TEST(RunWords, AnalysisWithoutRecordReadsTheFiveNumbers) {
  const Outcome outcome =
      analysisOutcome({"@TotEnergy", "30", "@MaxEnergy", "5", "@equilibration", "2", "@cycles", "3",
                       "@particles", "4", "@RandomSeed", "-4", "@generator", "nonesuch"},
                      std::nullopt);
  ASSERT_TRUE(outcome.run.has_value()) << outcome.refusal;
  EXPECT_EQ(outcome.run->particles, 4);
  EXPECT_EQ(outcome.run->cycles, 3);
  EXPECT_EQ(outcome.run->equilibration, 2);
  EXPECT_EQ(outcome.run->maxEnergy, 5);
  EXPECT_EQ(outcome.run->totEnergy, 30);
  EXPECT_EQ(outcome.run->seed, -1);
  EXPECT_EQ(outcome.run->generator, "");
}

// The checks both programs build on, in the order in which they are made.
TEST(RunWords, FirstFault) {
  const struct {
    const char* name;
    RunParameters run;
    RunFault fault;
  } cases[] = {
      {"Runnable", {4, 3, 5, 0, 13}, RunFault::none},
      {"NoParticleBeforeNoBlock", {0, 0, -1, 0, 0}, RunFault::noParticle},
      {"NoBlockBeforeNegativeEdge", {4, 0, -1, 0, 0}, RunFault::noBlock},
      {"NegativeEdgeBeforeEnergy", {4, 3, -1, 0, 0}, RunFault::negativeEdge},
      {"GroundStateEnergyLeavesNothing", {4, 3, 5, 0, 12}, RunFault::nothingForDemon},
      {"GroundStateBeyondTheIntRange",
       {1000000000, 3, 5, 0, 2000000000},
       RunFault::nothingForDemon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstFault(c.run), c.fault);
  }
}

} // namespace
