// Philox4x32-10's kernels for processors with AVX-512 (see CMakeLists.txt for the unit's
// instruction set).
#include "PhiloxEngine.h"

namespace morvath {

const PhiloxKernels& avx512PhiloxKernels() {
  static constexpr PhiloxKernels kernels = unitKernels("avx512");
  return kernels;
}

} // namespace morvath
