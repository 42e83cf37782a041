// The generator's kernels for any x86-64 processor (SSE2), and for other processors.
#include "Mt19937Engine.h"

namespace morvath {

const Mt19937Kernels& portableMt19937Kernels() {
  static constexpr Mt19937Kernels kernels = unitKernels("sse2");
  return kernels;
}

} // namespace morvath
