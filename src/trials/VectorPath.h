// Which instruction set the generator kernels run on.
#pragma once

namespace morvath {

// The instruction sets that the generator's kernels are built for, narrowest first. The build
// targets plain x86-64 (SSE2); the AVX2 and AVX-512 kernels are compiled apart and chosen at run
// time.
enum class VectorPath { portable, avx2, avx512 };

// Whether this processor (and its operating system) runs the path's instructions.
bool pathAvailable(VectorPath path);
// The widest available path, unless the environment narrows it: MORVATH_NO_AVX2 (set to
// anything) forces the portable path, MORVATH_NO_AVX512 AVX2 at most; read at each call.
VectorPath vectorPathInUse();
// "avx512", "avx2" or "sse2".
const char* vectorPathName(VectorPath path);

} // namespace morvath
