// The one-sample Kolmogorov-Smirnov test of numbers against U(0, 1), as the analysis library
// computes it (uniformityDistance, uniformityPValue), for scripts that judge many p-values:
//
//     ks_uniform < NUMBERS       prints "D p", each with 17 significant digits
//
// NUMBERS are separated by white space, at least one. calibrate.py reads its KS test from here,
// so that the project keeps one implementation of it.
#include "GoodnessOfFit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// strtod rather than std::stod: a p-value below the smallest normal double is a number too.
std::vector<double> readNumbers(std::istream& input) {
  std::vector<double> numbers;
  std::string word;
  while (input >> word) {
    char* end = nullptr;
    numbers.push_back(std::strtod(word.c_str(), &end));
    if (end != word.c_str() + word.size())
      throw std::runtime_error("ks_uniform: not a number: " + word);
  }
  if (numbers.empty())
    throw std::runtime_error("ks_uniform: no numbers on standard input");
  return numbers;
}

} // namespace

int main() {
  try {
    const std::vector<double> values = readNumbers(std::cin);
    std::printf("%.17g %.17g\n", morvath::analysis::uniformityDistance(values),
                morvath::analysis::uniformityPValue(values));
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  return 0;
}
