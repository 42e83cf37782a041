#include "Mt19937.h"

namespace morvath {

std::uint32_t mt19937FirstWord(unsigned long seed) {
  // The test for 0 comes before the truncation: 2^32 seeds with the word 0, not with 4357.
  return static_cast<std::uint32_t>(seed == 0 ? 4357UL : seed);
}

const Mt19937Kernels& mt19937Kernels(VectorPath path) {
  switch (path) {
  case VectorPath::avx512:
    return avx512Mt19937Kernels();
  case VectorPath::avx2:
    return avx2Mt19937Kernels();
  case VectorPath::portable:
    break;
  }
  return portableMt19937Kernels();
}

} // namespace morvath
