#include "AcceptedGenerators.h"

#include <algorithm>

// The outcome of bench/generator_scan.sh, which runs every GSL type at N = 1 and N = 10 against
// the exact law (its table is in README.md). A type joins this list only after passing that scan.
const std::vector<std::string>& acceptedGeneratorTypes() {
  static const std::vector<std::string> names = {"mt19937", "taus", "taus2", "taus113"};
  return names;
}

bool isAcceptedGeneratorType(const std::string& name) {
  const std::vector<std::string>& names = acceptedGeneratorTypes();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string acceptedGeneratorTypeList() {
  std::string list;
  for (const std::string& name : acceptedGeneratorTypes())
    list += (list.empty() ? "" : ", ") + name;
  return list;
}
