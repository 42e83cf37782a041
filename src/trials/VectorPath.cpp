#include "VectorPath.h"

#include <cstdlib>

namespace morvath {

bool pathAvailable(VectorPath path) {
#if defined(__x86_64__) || defined(__i386__)
  // GCC and Clang check the processor and that the system saves the wider registers.
  switch (path) {
  case VectorPath::portable:
    return true;
  case VectorPath::avx2:
    return __builtin_cpu_supports("avx2");
  case VectorPath::avx512:
    // The subsets the AVX-512 unit is compiled for (see CMakeLists.txt).
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
  }
  return false;
#else
  return path == VectorPath::portable;
#endif
}

VectorPath vectorPathInUse() {
  if (std::getenv("MORVATH_NO_AVX2") != nullptr || !pathAvailable(VectorPath::avx2)) {
    return VectorPath::portable;
  }
  if (std::getenv("MORVATH_NO_AVX512") != nullptr || !pathAvailable(VectorPath::avx512)) {
    return VectorPath::avx2;
  }
  return VectorPath::avx512;
}

const char* vectorPathName(VectorPath path) {
  switch (path) {
  case VectorPath::avx512:
    return "avx512";
  case VectorPath::avx2:
    return "avx2";
  case VectorPath::portable:
    break;
  }
  return "sse2";
}

} // namespace morvath
