// The generator's kernels for processors with AVX-512: this unit alone is compiled for it (see
// CMakeLists.txt), and mt19937Kernels chooses it only where pathAvailable(VectorPath::avx512).
#include "Mt19937Engine.h"

namespace morvath {

const Mt19937Kernels& avx512Mt19937Kernels() {
  static constexpr Mt19937Kernels kernels = unitKernels("avx512");
  return kernels;
}

} // namespace morvath
