#include "BruteForce.h"

#include <functional>

namespace {

// Calls visit(numbers, sum of squares) for every tuple of `count` numbers >= 1 with a sum of
// squares of at most `limit`.
void forEachTuple(int count, int limit,
                  const std::function<void(const std::vector<int>&, int)>& visit) {
  std::vector<int> numbers(static_cast<std::size_t>(count), 1);
  std::function<void(int, int)> fill = [&](int position, int sum) {
    if (position == count) {
      visit(numbers, sum);
      return;
    }
    const int stillToCome = count - position - 1; // each takes at least 1
    for (int n = 1; sum + n * n + stillToCome <= limit; ++n) {
      numbers[static_cast<std::size_t>(position)] = n;
      fill(position + 1, sum + n * n);
    }
  };
  fill(0, 0);
}

// The trial rule, read straight from its description: a number may not fall to 0, and the
// demon must keep at least 1 after paying. Each number is tried once up, once down.
double acceptedShareOfTrials(const std::vector<int>& numbers, int demon) {
  double accepted = 0.0;
  for (const int n : numbers) {
    accepted += (n - 1 >= 1) ? 1.0 : 0.0;               // down: dE = 1 - 2n < 0
    accepted += (demon - (2 * n + 1) >= 1) ? 1.0 : 0.0; // up: dE = 2n + 1
  }
  return accepted / (2.0 * static_cast<double>(numbers.size()));
}

} // namespace

Enumeration enumerateGas(int particles, int totEnergy) {
  Enumeration result;
  result.particleZeroEnergy.assign(static_cast<std::size_t>(totEnergy) + 1, 0.0);
  result.demonEnergy.assign(static_cast<std::size_t>(totEnergy) + 1, 0.0);
  result.levelOccupation.assign(static_cast<std::size_t>(totEnergy) + 1, 0.0);
  forEachTuple(3 * particles, totEnergy - 1, [&](const std::vector<int>& n, int sum) {
    result.jointStates += 1.0;
    result.particleZeroEnergy[static_cast<std::size_t>(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])] +=
        1.0;
    result.demonEnergy[static_cast<std::size_t>(totEnergy - sum)] += 1.0;
    for (std::size_t p = 0; p < n.size(); p += 3)
      result.levelOccupation[static_cast<std::size_t>(n[p] * n[p] + n[p + 1] * n[p + 1] +
                                                      n[p + 2] * n[p + 2])] += 1.0;
    result.acceptedShare += acceptedShareOfTrials(n, totEnergy - sum);
  });
  result.acceptedShare /= result.jointStates;
  return result;
}

std::vector<std::int64_t> enumerateReservoir(int numbers, int maxEnergy) {
  std::vector<std::int64_t> withSum(static_cast<std::size_t>(maxEnergy) + 1, 0); // index: the sum
  forEachTuple(numbers, maxEnergy,
               [&](const std::vector<int>&, int sum) { ++withSum[static_cast<std::size_t>(sum)]; });
  std::vector<std::int64_t> reservoir(withSum.size(), 0);
  for (std::size_t y = 1; y < reservoir.size(); ++y) // sums up to y - 1
    reservoir[y] = reservoir[y - 1] + withSum[y - 1];
  return reservoir;
}
