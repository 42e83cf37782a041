#include "VectorPath.h"

#include <cstdlib>

namespace morvath {

bool avx2Available() {
#if defined(__x86_64__) || defined(__i386__)
  // GCC and Clang check the processor and that the system saves the 256-bit registers.
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

VectorPath vectorPathInUse() {
  return avx2Available() && std::getenv("MORVATH_NO_AVX2") == nullptr ? VectorPath::avx2
                                                                      : VectorPath::portable;
}

const char* vectorPathName(VectorPath path) { return path == VectorPath::avx2 ? "avx2" : "sse2"; }

} // namespace morvath
