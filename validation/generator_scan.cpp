// The scan behind the list of accepted generator types (src/trials/AcceptedGenerators.cpp):
// every GSL generator type, seeded anew for each sweep as a run seeds it, and Philox4x32-10
// keyed by the seed with its sweeps numbered 1, 2, ... as a run's are, against the exact law
// at N = 1 (TotEnergy 30) and N = 10 (TotEnergy 200). Run it niced; it takes about 10 minutes
// of one core, most of them for gfsr4 and zuf, whose seeding fills thousands of words:
//
//     nice build/bin/generator_scan [TYPE ...]       the scan, as a Markdown table (philox is
//                                                     a TYPE too, scanned after GSL's)
//     nice build/bin/generator_scan --retest TYPE... the re-test alone, on its own seeds
//     nice build/bin/generator_scan --calibrate R    R independent mt19937 checks: how often
//                                                     p < 0.05 and < 0.01, and a KS test of p
//     nice build/bin/generator_scan --calibrate R philox   the same for Philox, keys 1 ... R
//
// The procedure, fixed before the first scan:
// - Each type gets three batch-means tests per gas (see GeneratorCheck.h), six in all; the
//   type's p is the smallest times 6 (Bonferroni).
// - Holm's step-down method over all types keeps the chance of refusing any good type at 1%.
// - A type kept with a p below 5% is borderline: it is checked again with four times the
//   sweeps and fresh seeds, and that re-test alone decides, Bonferroni over the re-tested types
//   at 1%.
#include "AcceptedGenerators.h"
#include "GeneratorCheck.h"
#include "GoodnessOfFit.h"
#include "TrialDraws.h"

#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

using morvath::analysis::checkGenerator;
using morvath::analysis::GeneratorCheck;
using morvath::analysis::GeneratorCheckSetting;
using morvath::analysis::uniformityPValue;

constexpr double familyLevel = 0.01;
constexpr double borderlineLevel = 0.05;
constexpr int retestFactor = 4;

// 500 000 sampled sweeps at N = 1 (the length at which the failures were first seen), 200 000
// at N = 10, in batches of 1000 sweeps: many times the autocorrelation time of either gas.
const GeneratorCheckSetting oneParticle{1, 30, 500, 1000, 1000};
const GeneratorCheckSetting tenParticles{10, 200, 200, 1000, 1000};

// First seeds, far enough apart that no two checks share a seed (a check takes at most
// retestFactor · 501 000 of them). All below 2^32: several types use only the low 32 bits.
// Philox takes them as its keys.
struct SeedOrigins {
  unsigned long one, ten;
};
const SeedOrigins screenSeeds{1, 1000000000};
const SeedOrigins retestSeeds{2000000000, 3000000000};

GeneratorCheckSetting longer(GeneratorCheckSetting setting, int factor) {
  setting.batches *= factor;
  return setting;
}

// A generator under test: a GSL type, or Philox (no type).
struct Candidate {
  std::string name;
  const gsl_rng_type* type;

  GeneratorCheck check(const GeneratorCheckSetting& setting, unsigned long origin) const {
    if (type == nullptr)
      return checkGenerator(morvath::philoxGenerator(origin), setting, 1);
    return checkGenerator(type, setting, origin);
  }
};

struct TypeResult {
  Candidate candidate;
  GeneratorCheck one, ten;
  double pValue() const { return std::min(1.0, 2.0 * std::min(one.pValue(), ten.pValue())); }
};

TypeResult checkType(const Candidate& candidate, int factor, const SeedOrigins& seeds) {
  std::cerr << candidate.name << (factor > 1 ? " (re-test)" : "") << std::endl;
  return {candidate, candidate.check(longer(oneParticle, factor), seeds.one),
          candidate.check(longer(tenParticles, factor), seeds.ten)};
}

// Holm's step-down: the i-th smallest of m p-values is rejected while p_(i) <= level / (m - i).
std::vector<bool> holmRejections(const std::vector<double>& pValues, double level) {
  std::vector<std::size_t> order(pValues.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return pValues[a] < pValues[b]; });
  std::vector<bool> rejected(pValues.size(), false);
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    if (pValues[order[rank]] > level / static_cast<double>(order.size() - rank))
      break;
    rejected[order[rank]] = true;
  }
  return rejected;
}

std::string formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string gasColumns(const GeneratorCheck& check) {
  return formatted("%.1f", check.energy.statistic) + " | " +
         formatted("%.1f", check.acceptance.statistic) + " | " +
         formatted("%.1e", check.histogram.pValue);
}

void printRow(const TypeResult& result, const std::string& verdict) {
  std::cout << "| " << result.candidate.name << " | " << gasColumns(result.one) << " | "
            << gasColumns(result.ten) << " | " << formatted("%.1e", result.pValue()) << " | "
            << verdict << " |" << std::endl;
}

bool chosen(const std::vector<std::string>& names, const std::string& name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// The GSL types named, in GSL's order, then philox if named; all of them when none is named.
std::vector<Candidate> chosenTypes(const std::vector<std::string>& names) {
  std::vector<Candidate> types;
  for (const gsl_rng_type** type = gsl_rng_types_setup(); *type != nullptr; ++type)
    if (chosen(names, (*type)->name))
      types.push_back({(*type)->name, *type});
  if (chosen(names, morvath::philoxName))
    types.push_back({morvath::philoxName, nullptr});
  return types;
}

void printTableHead() {
  std::cout << "| type | N=1 z(E) | N=1 z(acc) | N=1 p(hist) | N=10 z(E) | N=10 z(acc) | "
               "N=10 p(hist) | p | verdict |\n|---|---|---|---|---|---|---|---|---|"
            << std::endl;
}

// The re-test of one of `retested` types, printed; true when the type passes.
bool passesRetest(const Candidate& type, std::size_t retested) {
  const TypeResult again = checkType(type, retestFactor, retestSeeds);
  const bool fails = again.pValue() <= familyLevel / static_cast<double>(retested);
  printRow(again, fails ? "refused after re-test" : "accepted after re-test");
  return !fails;
}

void scan(const std::vector<Candidate>& types) {
  std::vector<TypeResult> screened;
  std::vector<double> pValues;
  for (const Candidate& type : types) {
    screened.push_back(checkType(type, 1, screenSeeds));
    pValues.push_back(screened.back().pValue());
  }
  const std::vector<bool> refused = holmRejections(pValues, familyLevel);
  std::vector<bool> borderline(screened.size());
  for (std::size_t i = 0; i < screened.size(); ++i)
    borderline[i] = !refused[i] && pValues[i] < borderlineLevel;
  const auto retested =
      static_cast<std::size_t>(std::count(borderline.begin(), borderline.end(), true));

  printTableHead();
  std::vector<std::string> accepted;
  for (std::size_t i = 0; i < screened.size(); ++i) {
    printRow(screened[i], refused[i] ? "refused" : borderline[i] ? "borderline" : "accepted");
    if (!refused[i] && (!borderline[i] || passesRetest(screened[i].candidate, retested)))
      accepted.push_back(screened[i].candidate.name);
  }
  std::cout << "\naccepted:";
  for (const std::string& name : accepted)
    std::cout << " " << name;
  std::cout << std::endl;
}

// The re-test alone, for a second look at types: independent of the screen's seeds.
void retestOnly(const std::vector<Candidate>& types) {
  printTableHead();
  for (const Candidate& type : types)
    passesRetest(type, types.size());
}

void printCalibration(const std::string& name, const std::vector<double>& pValues) {
  const auto share = [&](double level) {
    return static_cast<double>(
               std::count_if(pValues.begin(), pValues.end(), [&](double p) { return p < level; })) /
           static_cast<double>(pValues.size());
  };
  std::cout << "| " << name << " | " << pValues.size() << " | " << formatted("%.3f", share(0.05))
            << " | " << formatted("%.3f", share(0.01)) << " | "
            << formatted("%.2f", uniformityPValue(pValues)) << " |" << std::endl;
}

// Independent repeats of the screen with mt19937, or with Philox on consecutive seeds: each
// test's p must be uniform.
void calibrate(int repeats, bool philox) {
  std::cout << "| test | runs | p < 0.05 | p < 0.01 | KS p |\n|---|---|---|---|---|" << std::endl;
  for (const GeneratorCheckSetting& setting : {oneParticle, tenParticles}) {
    std::vector<double> energy, acceptance, histogram;
    for (int r = 0; r < repeats; ++r) {
      // mt19937's repeats 10^7 seeds apart, so that no two share a seed; Philox's keyed 1, 2, ...
      const auto repeat = static_cast<unsigned long>(r + 1);
      const GeneratorCheck check =
          philox ? checkGenerator(morvath::philoxGenerator(repeat), setting, 1)
                 : checkGenerator(gsl_rng_mt19937, setting, 10000000UL * repeat);
      energy.push_back(check.energy.pValue);
      acceptance.push_back(check.acceptance.pValue);
      histogram.push_back(check.histogram.pValue);
    }
    const std::string gas = "N=" + std::to_string(setting.particles) + " ";
    printCalibration(gas + "energy", energy);
    printCalibration(gas + "acceptance", acceptance);
    printCalibration(gas + "histogram", histogram);
  }
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  try {
    if ((words.size() == 2 || (words.size() == 3 && words[2] == morvath::philoxName)) &&
        words[0] == "--calibrate")
      calibrate(std::stoi(words[1]), words.size() == 3);
    else if (!words.empty() && words[0] == "--retest")
      retestOnly(chosenTypes({words.begin() + 1, words.end()}));
    else
      scan(chosenTypes(words));
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  return 0;
}
