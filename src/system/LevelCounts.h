// A count per energy level, for the demon's and the gas's level files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace morvath {

// A count per energy level (energy >= 0). The levels a gas occupies lie low and close together,
// so they are held in a vector indexed by energy; the rare level beyond a few megabytes of it,
// which only a hot gas of few particles or a state set by hand reaches, in a map.
class LevelCounts {
public:
  // The levels held in the vector: 0 ... denseLevels - 1, 8 MB of counts at most.
  static constexpr std::int64_t denseLevels = std::int64_t{1} << 20;

  void add(std::int64_t level, std::int64_t amount) {
    if (level < denseLevels) {
      const auto at = static_cast<std::size_t>(level);
      if (at >= touched) {
        touchThrough(at);
      }
      dense[at] += amount;
    } else {
      sparse[level] += amount;
    }
  }
  // The counts of levels 0 to top held in the vector, for additions without checks; nullptr when
  // top lies beyond it.
  std::int64_t* denseThrough(std::int64_t top) {
    if (top >= denseLevels) {
      return nullptr;
    }
    if (static_cast<std::size_t>(top) >= touched) {
      touchThrough(static_cast<std::size_t>(top));
    }
    return dense.data();
  }
  std::int64_t at(std::int64_t level) const {
    if (level < denseLevels) {
      const auto index = static_cast<std::size_t>(level);
      return index < touched ? dense[index] : 0;
    }
    const auto found = sparse.find(level);
    return found == sparse.end() ? 0 : found->second;
  }
  // Calls visit(level, count) for every level held, ascending, also those counted 0.
  template <class Visit> void forEachLevel(Visit&& visit) const {
    for (std::size_t level = 0; level < touched; ++level) {
      visit(static_cast<std::int64_t>(level), dense[level]);
    }
    for (const auto& [level, count] : sparse) {
      visit(level, count);
    }
  }
  // The levels of nonzero count, ascending, as (level, count).
  std::vector<std::pair<std::int64_t, std::int64_t>> nonzero() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    forEachLevel([&counts](std::int64_t level, std::int64_t count) {
      if (count != 0) {
        counts.emplace_back(level, count);
      }
    });
    return counts;
  }
  // Keeps the vector's memory, so that the next block's counts need not zero it again: only the
  // levels touched are.
  void clear() {
    std::fill(dense.begin(), dense.begin() + static_cast<std::ptrdiff_t>(touched), 0);
    touched = 0;
    sparse.clear();
  }

private:
  void touchThrough(std::size_t top) {
    if (top >= dense.size()) {
      dense.resize(top + 1, 0);
    }
    touched = top + 1;
  }

  // Counts of levels 0 ... touched - 1; beyond them the vector holds zeros.
  std::vector<std::int64_t> dense;
  std::size_t touched = 0;
  std::map<std::int64_t, std::int64_t> sparse;
};

} // namespace morvath
