// The generator's kernels for processors with AVX2: this unit alone is compiled with -mavx2
// (see CMakeLists.txt), and mt19937Kernels chooses it only where pathAvailable(VectorPath::avx2).
#include "Mt19937Engine.h"

namespace morvath {

const Mt19937Kernels& avx2Mt19937Kernels() {
  static constexpr Mt19937Kernels kernels = unitKernels("avx2");
  return kernels;
}

} // namespace morvath
