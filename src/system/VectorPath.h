#pragma once

namespace morvath {

// The instruction sets that the generator's kernels are built for. The build targets plain
// x86-64 (SSE2); the AVX2 kernels are compiled apart and chosen at run time.
enum class VectorPath { portable, avx2 };

// Whether this processor (and its operating system) runs AVX2 instructions.
bool avx2Available();
// AVX2 where available, unless the environment variable MORVATH_NO_AVX2 is set (to anything),
// which forces the portable path; read at each call.
VectorPath vectorPathInUse();
// "avx2" or "sse2".
const char* vectorPathName(VectorPath path);

} // namespace morvath
