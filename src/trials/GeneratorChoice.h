// A run's generator chosen by name, for users of the gas that see no GSL header.
#pragma once

#include "TrialStreamSlot.h"

#include <cstdint>
#include <string>

namespace morvath {

// The generator of a run, chosen by name, for users of the gas that see no GSL header: GSL's
// types are looked up here, and the gas is handed a GeneratorType.

// Whether GSL has a generator type of this name, accepted (AcceptedGenerators.h) or not.
bool isGslGeneratorType(const std::string& name);

// The generator of a name that isGslGeneratorType knows, or of philoxName: Philox keyed by
// `philoxKey` (Philox.h). Throws std::invalid_argument for any other name.
GeneratorType generatorNamed(const std::string& name, std::uint64_t philoxKey);

// GSL's own reading of GSL_RNG_TYPE, the type it names, mt19937 when it is unset; GSL reports a
// variable that is set on standard error. GSL aborts the process on a name it does not know:
// check the variable with isGslGeneratorType first.
GeneratorType generatorFromEnvironment();

// The GSL type drawn from when neither @generator nor GSL_RNG_TYPE names one: "mt19937".
std::string defaultGeneratorTypeName();

} // namespace morvath
