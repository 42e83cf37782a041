/*
 * Splits block, sweep and key into 32-bit words for Random123's reference function, and picks the
 * kernels for a path.
 */
#include "Philox.h"

#include <Random123/philox.h>

namespace morvath {

// A mismatch stops the build, as the kernels would then differ from philoxBlock.
static_assert(philoxMultiplier0 == PHILOX_M4x32_0 && philoxMultiplier1 == PHILOX_M4x32_1);
static_assert(philoxIncrement0 == PHILOX_W32_0 && philoxIncrement1 == PHILOX_W32_1);
static_assert(philoxRounds == philox4x32_rounds);

PhiloxWords philoxCounter(std::uint64_t block, std::uint64_t sweep) {
  // Block 2^32 + 5 of sweep 3 gives {5, 1, 3, 0}.
  return {static_cast<std::uint32_t>(block), static_cast<std::uint32_t>(block >> 32),
          static_cast<std::uint32_t>(sweep), static_cast<std::uint32_t>(sweep >> 32)};
}

PhiloxWords philoxBlock(const PhiloxWords& counter, std::uint64_t key) {
  const philox4x32_ctr_t in = {{counter[0], counter[1], counter[2], counter[3]}};
  const philox4x32_key_t keyWords = {
      {static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)}};
  const philox4x32_ctr_t out = philox4x32(in, keyWords);
  return {out.v[0], out.v[1], out.v[2], out.v[3]};
}

const PhiloxKernels& philoxKernels(VectorPath path) {
  // The processor is not checked here: pass a path that pathAvailable accepts.
  switch (path) {
  case VectorPath::avx512:
    return avx512PhiloxKernels();
  case VectorPath::avx2:
    return avx2PhiloxKernels();
  case VectorPath::portable:
    break;
  }
  return portablePhiloxKernels();
}

} // namespace morvath
