// Philox4x32-10's kernels for processors with AVX2 (see CMakeLists.txt for the unit's instruction
// set).
#include "PhiloxEngine.h"

namespace morvath {

const PhiloxKernels& avx2PhiloxKernels() {
  static constexpr PhiloxKernels kernels = unitKernels("avx2");
  return kernels;
}

} // namespace morvath
