// Philox4x32-10's kernels for any x86-64 processor (SSE2), and for other processors (see
// CMakeLists.txt for the unit's instruction set).
#include "PhiloxEngine.h"

namespace morvath {

const PhiloxKernels& portablePhiloxKernels() {
  static constexpr PhiloxKernels kernels = unitKernels("sse2");
  return kernels;
}

} // namespace morvath
