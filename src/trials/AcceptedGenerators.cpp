/*
 * Holds the accepted GSL type names and the seed periods in two tables and answers queries by
 * searching them in order. The membership test, the message texts and the full list with philox in
 * front all read the one list of types. The period table is separate and matched by name, so a
 * type added to the list alone is reported as having no period.
 */
#include "AcceptedGenerators.h"

#include <algorithm>

namespace morvath {

// The types that validation/generator_scan.cpp (build/bin/generator_scan) accepts, in its order: it
// runs every GSL type at N = 1 and N = 10 against the exact law, and its table is in
// docs/generators.md. A type joins this list only by passing that scan.
const std::vector<std::string>& acceptedGeneratorTypes() {
  // Built once, at the first call, and alive until the program ends, so callers may keep the
  // returned reference.
  static const std::vector<std::string> names = {"knuthran2002",
                                                 "mt19937",
                                                 "mt19937_1998",
                                                 "random128-glibc2",
                                                 "random256-glibc2",
                                                 "random-glibc2",
                                                 "ranlxd1",
                                                 "ranlxd2",
                                                 "ranlxs0",
                                                 "ranlxs1",
                                                 "ranlxs2",
                                                 "ranmar",
                                                 "taus",
                                                 "taus2",
                                                 "taus113"};
  return names;
}

// Compares whole names, case included; philox gives false here, as the list holds GSL types only.
bool isAcceptedGeneratorType(const std::string& name) {
  const std::vector<std::string>& names = acceptedGeneratorTypes();
  return std::find(names.begin(), names.end(), name) != names.end();
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string list;
  // The separator goes before each name but the first: "taus" and "taus2" give "taus, taus2".
  for (const std::string& name : names)
    list += (list.empty() ? "" : ", ") + name;
  return list;
}

} // namespace

std::optional<std::uint64_t> seedPeriod(const std::string& generator) {
  // The shift needs the 64-bit operand: 2^32 is one more than 32 bits can hold.
  constexpr std::uint64_t bits32 = std::uint64_t{1} << 32;
  static const std::vector<std::pair<std::string, std::uint64_t>> periods = {
      {"knuthran2002", std::uint64_t{1} << 30},
      {"mt19937", bits32},
      {"mt19937_1998", bits32},
      {"ranlxd1", bits32},
      {"ranlxd2", bits32},
      {"ranlxs0", std::uint64_t{1} << 31},
      {"ranlxs1", std::uint64_t{1} << 31},
      {"ranlxs2", std::uint64_t{1} << 31},
      {"ranmar", std::uint64_t{30082} * 31329},
      {"taus", bits32},
      {"taus2", bits32},
      {"taus113", bits32}};
  for (const auto& [name, period] : periods)
    if (name == generator)
      return period;
  // An unknown name ends here too, so an empty result does not show that the generator exists.
  return std::nullopt;
}

std::string acceptedGeneratorTypeList() { return joined(acceptedGeneratorTypes()); }

std::vector<std::string> acceptedGenerators() {
  std::vector<std::string> names = {philoxName};
  const std::vector<std::string>& types = acceptedGeneratorTypes();
  names.insert(names.end(), types.begin(), types.end());
  return names;
}

std::string acceptedGeneratorList() { return joined(acceptedGenerators()); }

} // namespace morvath
