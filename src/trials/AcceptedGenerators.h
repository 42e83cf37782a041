// The generator types that stay correct when every sweep takes the next seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvath {

// The GSL generator types that give the exact physics although every sweep seeds them anew with
// the next seed. Many others do not: consecutive seeds give them related first numbers, and a
// run with them is plainly wrong (at N = 1 the mean energy lies dozens of standard errors off).
const std::vector<std::string>& acceptedGeneratorTypes();
bool isAcceptedGeneratorType(const std::string& name);
// The accepted names joined by ", ", for messages.
std::string acceptedGeneratorTypeList();

// How many seeds a generator tells apart: seeds s and s + period give the same numbers (GSL's
// mt19937 keeps a seed's low 32 bits, the ranlxs types 31, knuthran2002 30, ranmar takes it
// modulo 30082 * 31329). Nothing for a generator that tells every seed of a run apart (philox,
// the glibc2 types). tests/system/test_generators.cpp proves each period against GSL itself.
std::optional<std::uint64_t> seedPeriod(const std::string& generator);

// The name of Philox4x32-10 (Philox.h), a generator of the project's own, which @generator
// chooses; GSL_RNG_TYPE names GSL's types only.
inline constexpr const char* philoxName = "philox";
// Every generator a run may choose: philox, then the accepted GSL types.
std::vector<std::string> acceptedGenerators();
// The same joined by ", ", for messages.
std::string acceptedGeneratorList();

} // namespace morvath
