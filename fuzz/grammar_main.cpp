/*
 * Hands each libFuzzer input to the argument-text target.
 */
#include "FuzzTargets.h"

int debug_level = 0;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzArgumentText(data, size);
  return 0;
}
